/*
 * Reserves, commits, protects and frees pages with the host's mmap and mprotect. The host does not
 * tell reserved pages from committed ones, so s_regions records each reservation by its start
 * address with one protection value per page, 0 for reserved only. The public calls check their
 * arguments first, then take s_mutex, look the range up in the table, change the host mapping and
 * only then update the table. Failures come back as an error beside an empty value; the last error
 * is not set here.
 */
#include "VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/device.h"

namespace platform {
namespace {

struct Region {
  size_t size = 0;
  // Per page: the protection while committed, 0 while only reserved.
  std::vector<DWORD> pages;
};

// Never destroyed: heaps may give pages back from destructors that run at exit.
std::mutex& s_mutex = *new std::mutex();
std::map<uintptr_t, Region>& s_regions = *new std::map<uintptr_t, Region>();

uintptr_t roundDown(uintptr_t value, size_t unit) { return value - value % unit; }
uintptr_t roundUp(uintptr_t value, size_t unit) { return roundDown(value + unit - 1, unit); }

// The host protection for a page protection, or -1 when the value is not one the platform knows.
int hostProtection(DWORD protect) {
  switch (protect) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE:
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return -1;
  }
}

// The region holding all of [start, end), with s_mutex held.
std::map<uintptr_t, Region>::iterator regionOf(uintptr_t start, uintptr_t end) {
  // upper_bound finds the first region after start, so the one before it is the only one that can
  // hold start. A range running over into a neighbouring region is not found, even when the two
  // touch.
  auto it = s_regions.upper_bound(start);
  if (it == s_regions.begin()) return s_regions.end();
  --it;
  if (start < it->first || end > it->first + it->second.size) return s_regions.end();
  return it;
}

void* mapFresh(void* at, size_t size, bool fixed) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  // MAP_FIXED replaces what is mapped there, which decommitting needs; MAP_FIXED_NOREPLACE fails
  // instead when the place is taken, so a reservation cannot wipe out other memory.
  if (at) flags |= fixed ? MAP_FIXED : MAP_FIXED_NOREPLACE;
  void* mapped = mmap(at, size, PROT_NONE, flags, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

MemoryResult<void*> reserve(void* address, size_t size) {
  size_t page = VirtualMemory::pageSize();
  // The start goes down to the granularity and the end up to a page: with 64 KB and 4 KB, address
  // 0x12345 and size 0x1000 give 0x10000 to 0x14000.
  uintptr_t base = roundDown(reinterpret_cast<uintptr_t>(address), VirtualMemory::kGranularity);
  uintptr_t end = roundUp(reinterpret_cast<uintptr_t>(address) + size, page);
  size_t length = end - base;
  if (address) {
    void* mapped = mapFresh(reinterpret_cast<void*>(base), length, false);
    if (mapped != reinterpret_cast<void*>(base)) {
      // A host kernel too old for MAP_FIXED_NOREPLACE takes the address as a hint and may map
      // elsewhere; that mapping is dropped.
      if (mapped) munmap(mapped, length);
      return {nullptr, ERROR_INVALID_ADDRESS};
    }
  } else {
    // Reserve a little more and trim, so the region starts on the allocation granularity as on the phone.
    length = roundUp(size, page);
    size_t padded = length + VirtualMemory::kGranularity;
    void* mapped = mapFresh(nullptr, padded, false);
    if (!mapped) return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
    uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    // With 64 KB granularity a mapping at 0x7003000 gives a base of 0x7010000; 0xD000 bytes are
    // cut off in front and 0x3000 behind.
    base = roundUp(start, VirtualMemory::kGranularity);
    if (base > start) munmap(mapped, base - start);
    uintptr_t paddedEnd = start + padded;
    if (paddedEnd > base + length) munmap(reinterpret_cast<void*>(base + length), paddedEnd - (base + length));
  }
  Region region;
  region.size = length;
  region.pages.assign(length / page, 0);
  s_regions[base] = std::move(region);
  return {reinterpret_cast<void*>(base)};
}

}  // namespace

size_t VirtualMemory::pageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

MemoryResult<void*> VirtualMemory::allocate(void* address, size_t size, DWORD type, DWORD protect) {
  if (protect & (PAGE_GUARD | PAGE_NOCACHE)) return {nullptr, ERROR_NOT_SUPPORTED};
  int prot = hostProtection(protect);
  // MEM_TOP_DOWN is accepted but changes nothing.
  DWORD kind = type & ~static_cast<DWORD>(MEM_TOP_DOWN);
  if (prot < 0 || size == 0 || (kind & ~static_cast<DWORD>(MEM_RESERVE | MEM_COMMIT)) || !kind)
    return {nullptr, ERROR_INVALID_PARAMETER};
  if ((kind & MEM_RESERVE) && size >= kLargeReservation && DeviceState::instance().refuseLargeReservations())
    return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
  if (!(kind & MEM_RESERVE) && !address) return {nullptr, ERROR_INVALID_PARAMETER};

  size_t page = pageSize();
  std::lock_guard<std::mutex> guard(s_mutex);
  uintptr_t start = 0;
  uintptr_t end = 0;
  if (kind & MEM_RESERVE) {
    MemoryResult<void*> reserved = reserve(address, size);
    if (!reserved.value || !(kind & MEM_COMMIT)) return reserved;
    start = reinterpret_cast<uintptr_t>(reserved.value);
    // The region's own size, since reserving may have rounded it up; all its pages get committed.
    end = start + s_regions[start].size;
  } else {
    start = roundDown(reinterpret_cast<uintptr_t>(address), page);
    end = roundUp(reinterpret_cast<uintptr_t>(address) + size, page);
  }
  auto region = regionOf(start, end);
  if (region == s_regions.end()) return {nullptr, ERROR_INVALID_ADDRESS};
  // Pages already committed keep their contents; only their protection changes.
  if (mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0) return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
  for (uintptr_t at = start; at < end; at += page) region->second.pages[(at - region->first) / page] = protect;
  return {reinterpret_cast<void*>(start)};
}

MemoryResult<BOOL> VirtualMemory::free(void* address, size_t size, DWORD type) {
  if (!address || (type != MEM_DECOMMIT && type != MEM_RELEASE)) return {FALSE, ERROR_INVALID_PARAMETER};
  size_t page = pageSize();
  std::lock_guard<std::mutex> guard(s_mutex);
  uintptr_t start = reinterpret_cast<uintptr_t>(address);
  if (type == MEM_RELEASE) {
    auto region = s_regions.find(start);
    // A release takes the whole region: the address must be its start and the size 0.
    if (size != 0 || region == s_regions.end()) return {FALSE, ERROR_INVALID_PARAMETER};
    munmap(address, region->second.size);
    s_regions.erase(region);
    return {TRUE};
  }
  uintptr_t end = 0;
  if (size == 0) {
    // With size 0 the whole region is decommitted, so the address must be its start.
    auto region = s_regions.find(start);
    if (region == s_regions.end()) return {FALSE, ERROR_INVALID_PARAMETER};
    end = start + region->second.size;
  } else {
    end = roundUp(start + size, page);
    start = roundDown(start, page);
  }
  auto region = regionOf(start, end);
  if (region == s_regions.end()) return {FALSE, ERROR_INVALID_ADDRESS};
  // A fresh mapping over the range drops the pages' contents at once; committing them again gives zeros.
  if (!mapFresh(reinterpret_cast<void*>(start), end - start, true)) return {FALSE, ERROR_NOT_ENOUGH_MEMORY};
  for (uintptr_t at = start; at < end; at += page) region->second.pages[(at - region->first) / page] = 0;
  return {TRUE};
}

MemoryResult<DWORD> VirtualMemory::protect(void* address, size_t size, DWORD protect) {
  if (protect & (PAGE_GUARD | PAGE_NOCACHE)) return {0, ERROR_NOT_SUPPORTED};
  int prot = hostProtection(protect);
  if (!address || size == 0 || prot < 0) return {0, ERROR_INVALID_PARAMETER};
  size_t page = pageSize();
  std::lock_guard<std::mutex> guard(s_mutex);
  uintptr_t start = roundDown(reinterpret_cast<uintptr_t>(address), page);
  uintptr_t end = roundUp(reinterpret_cast<uintptr_t>(address) + size, page);
  auto region = regionOf(start, end);
  if (region == s_regions.end()) return {0, ERROR_INVALID_ADDRESS};
  std::vector<DWORD>& pages = region->second.pages;
  // All pages are checked before the first is changed, so a range with an uncommitted page fails
  // untouched.
  for (uintptr_t at = start; at < end; at += page) {
    if (pages[(at - region->first) / page] == 0) return {0, ERROR_INVALID_ADDRESS};
  }
  // The answer is the old protection of the first page, even if the others differed.
  DWORD old = pages[(start - region->first) / page];
  if (mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0) return {0, ERROR_INVALID_PARAMETER};
  for (uintptr_t at = start; at < end; at += page) pages[(at - region->first) / page] = protect;
  return {old};
}

}  // namespace platform
