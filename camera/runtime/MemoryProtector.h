// Ranges and addresses that must not be freed, checked by the memory manager on every free while any exist.
// A process-wide single instance, created and destroyed by the application object.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "MemoryOwner.h"

class MemoryProtector {
 public:
  static constexpr int kEntries = 50;

  static MemoryProtector* create();
  static void destroy();
  static MemoryProtector* GetInstance();

  // False when the table is full or the entry is empty (size 0, null owner).
  bool addProtectedRange(void* start, size_t size);
  void removeProtectedRange(void* start);
  bool addWatchedAddress(void* address, MemoryOwner* owner);
  void removeWatchedAddress(void* address);

  // True while either table has an entry.
  bool hasEntries() const;
  // False when a protected range starts within [block, block + size - 1], or a watched address lies there and its
  // owner forbids the free.
  bool isDeletable(void* block, size_t size);

 private:
  MemoryProtector() = default;

  struct Range {
    void* start;
    size_t size;
  };
  struct Watch {
    void* address;
    MemoryOwner* owner;
  };

  mutable std::recursive_mutex m_mutex;
  Range m_ranges[kEntries] = {};
  Watch m_watches[kEntries] = {};
  std::atomic<int> m_rangeCount{0};
  std::atomic<int> m_watchCount{0};

  static std::atomic<MemoryProtector*> s_instance;
};
