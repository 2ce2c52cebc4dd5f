// Internal: where a heap gets its pages. Runs are reserved and committed whole, and given back whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace platform {

class PageSource {
 public:
  virtual ~PageSource() = default;
  // A committed, zeroed run of `size` bytes (a multiple of the page size), or null. `data` is the source's own
  // word for the run; the heap hands it back with the run.
  virtual void* take(size_t size, DWORD& data) = 0;
  virtual void give(void* run, size_t size, DWORD data) = 0;
  // The smallest run worth asking for.
  virtual size_t minimumRun() const = 0;
  // How many bytes of empty runs (freed large blocks, emptied slot runs) the heap may keep for reuse instead of
  // giving them back at once.
  virtual size_t keptBytesLimit() const = 0;
};

// Pages from VirtualAlloc: the process heap and HeapCreate.
class VirtualPageSource final : public PageSource {
 public:
  void* take(size_t size, DWORD& data) override;
  void give(void* run, size_t size, DWORD data) override;
  size_t minimumRun() const override;
  size_t keptBytesLimit() const override { return 4u << 20; }
};

// Pages from the callbacks of CeHeapCreate.
class CallbackPageSource final : public PageSource {
 public:
  CallbackPageSource(PFN_AllocHeapMem allocPages, PFN_FreeHeapMem freePages)
      : m_allocPages(allocPages), m_freePages(freePages) {}
  void* take(size_t size, DWORD& data) override;
  void give(void* run, size_t size, DWORD data) override;
  size_t minimumRun() const override { return 64 * 1024; }
  // The callbacks' pages serve this heap alone: keeping freed runs costs nobody anything, and compaction (also
  // done whenever the source runs dry) gives them back.
  size_t keptBytesLimit() const override { return SIZE_MAX; }

 private:
  PFN_AllocHeapMem m_allocPages;
  PFN_FreeHeapMem m_freePages;
};

}  // namespace platform
