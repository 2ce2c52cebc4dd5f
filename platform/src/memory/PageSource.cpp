/*
 * Takes whole runs of pages from virtual memory or from a caller's two callbacks, and gives them
 * back the same way.
 */
#include "PageSource.h"

#include "VirtualMemory.h"

namespace platform {

void* VirtualPageSource::take(size_t size, DWORD& data) {
  data = 0;
  return VirtualMemory::allocate(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE).value;
}

// Releasing wants a size of 0, as it takes back the whole region.
void VirtualPageSource::give(void* run, size_t size, DWORD data) { VirtualMemory::free(run, 0, MEM_RELEASE); }

size_t VirtualPageSource::minimumRun() const { return VirtualMemory::kGranularity; }

void* CallbackPageSource::take(size_t size, DWORD& data) {
  if (size > 0xFFFFFFFFu) return nullptr;
  DWORD bytes = static_cast<DWORD>(size);
  data = 0;
  void* run = m_allocPages(nullptr, bytes, MEM_RESERVE, &data);
  if (!run) return nullptr;
  // The commit gets a copy, so the word from the reservation stays as it was for giving the run
  // back.
  DWORD slot = data;
  if (m_allocPages(run, bytes, MEM_COMMIT, &slot) != run) {
    m_freePages(run, bytes, MEM_RELEASE, data);
    return nullptr;
  }
  return run;
}

void CallbackPageSource::give(void* run, size_t size, DWORD data) {
  DWORD bytes = static_cast<DWORD>(size);
  m_freePages(run, bytes, MEM_DECOMMIT, data);
  m_freePages(run, bytes, MEM_RELEASE, data);
}

}  // namespace platform
