/*
 * Answers whether a block may be freed, from two fixed tables of 50 entries: ranges and watched
 * addresses. A size of 0 or a null owner marks a slot as free, so adding fills the first free slot
 * and removing clears it. One recursive mutex guards both tables; the counts are atomic so that
 * hasEntries can be asked without taking it.
 */
#include "MemoryProtector.h"

#include <cstdint>
#include <new>

std::atomic<MemoryProtector*> MemoryProtector::s_instance{nullptr};

MemoryProtector* MemoryProtector::create() {
  if (!s_instance.load()) s_instance.store(new (std::nothrow) MemoryProtector());
  return s_instance.load();
}

// The pointer is cleared before the object is deleted, so GetInstance already answers null while
// the destructor runs.
void MemoryProtector::destroy() { delete s_instance.exchange(nullptr); }

MemoryProtector* MemoryProtector::GetInstance() { return s_instance.load(); }

bool MemoryProtector::addProtectedRange(void* start, size_t size) {
  if (size == 0) return false;
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  for (Range& range : m_ranges) {
    if (range.size == 0) {
      range = {start, size};
      ++m_rangeCount;
      return true;
    }
  }
  return false;
}

void MemoryProtector::removeProtectedRange(void* start) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  // The scan goes on after a match, so a start registered twice loses both entries.
  for (Range& range : m_ranges) {
    if (range.size != 0 && range.start == start) {
      range = {};
      --m_rangeCount;
    }
  }
}

bool MemoryProtector::addWatchedAddress(void* address, MemoryOwner* owner) {
  if (!owner) return false;
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  for (Watch& watch : m_watches) {
    if (!watch.owner) {
      watch = {address, owner};
      ++m_watchCount;
      return true;
    }
  }
  return false;
}

void MemoryProtector::removeWatchedAddress(void* address) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  for (Watch& watch : m_watches) {
    if (watch.owner && watch.address == address) {
      watch = {};
      --m_watchCount;
    }
  }
}

bool MemoryProtector::hasEntries() const { return m_rangeCount.load() > 0 || m_watchCount.load() > 0; }

bool MemoryProtector::isDeletable(void* block, size_t size) {
  if (size == 0) return true;
  uintptr_t first = reinterpret_cast<uintptr_t>(block);
  // Inclusive last byte: a block at 0x1000 of size 0x10 ends at 0x100F. Size 0 has to return
  // earlier, or size - 1 would wrap.
  uintptr_t last = first + (size - 1);
  auto within = [&](void* address) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return at >= first && at <= last;
  };
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  for (const Range& range : m_ranges) {
    if (range.size != 0 && within(range.start)) return false;
  }
  for (const Watch& watch : m_watches) {
    // The owner is asked with the mutex held; as it is recursive, the owner may call back into
    // this object on the same thread.
    if (watch.owner && within(watch.address) && watch.owner->onFreeWatched(watch.address) != 0) return false;
  }
  return true;
}
