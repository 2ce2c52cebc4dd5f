// Internal: reserved regions of the process's address space and the state of their pages, over mmap/mprotect.
#pragma once

#include <cstddef>

#include "platform/memory.h"

namespace platform {

template <class T>
struct MemoryResult {
  T value{};
  DWORD error = ERROR_SUCCESS;
};

class VirtualMemory {
 public:
  static size_t pageSize();
  static constexpr size_t kGranularity = 64 * 1024;
  // The size at and above which a reservation fails while the device refuses large reservations.
  static constexpr size_t kLargeReservation = 16u << 20;

  static MemoryResult<void*> allocate(void* address, size_t size, DWORD type, DWORD protect);
  static MemoryResult<BOOL> free(void* address, size_t size, DWORD type);
  static MemoryResult<DWORD> protect(void* address, size_t size, DWORD protect);
};

}  // namespace platform
