/*
 * Runs a private heap inside one block of address space that is reserved and committed up front.
 * initPool obtains the block and creates the heap, which gets its pages through allocPages and
 * freePages; these keep a map with one character per page. allocBlock and freeBlock use that heap
 * while it exists and malloc and free otherwise, so blocks of both origins can be alive together
 * and are told apart by address. Release tears down heap, pool and map, and fails once destroy has
 * cleared the instance.
 */
#include "MemoryManager.h"

#include <atomic>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Log.h"
#include "MemoryProtector.h"

namespace {

// Printable marks, so that debugDump can show rows of the page map as they are.
constexpr char kFree = '.';
constexpr char kUsed = '#';

std::atomic<MemoryManager*> s_instance{nullptr};
std::atomic<HANDLE> s_heap{nullptr};
std::atomic<unsigned char*> s_poolBase{nullptr};
// The pool given back last: blocks still pointing into it (objects destroyed after the library let go of its
// pool) must not reach free().
std::atomic<unsigned char*> s_releasedPool{nullptr};
char* s_pageMap = nullptr;
DWORD s_pageSize = 0;
DWORD s_totalPages = 0;
DWORD s_usedPages = 0;
DWORD s_peakPages = 0;

// The range is half open: the address just past the pool is outside. A null base contains nothing.
bool inPool(const void* block, const unsigned char* base) {
  auto at = static_cast<const unsigned char*>(block);
  return base && at >= base && at < base + MemoryManager::kPoolSize;
}

uintptr_t addressOf(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// The same text on the standard output and in the diagnostics.
__attribute__((format(printf, 3, 4))) void report(uint32_t line, uint32_t level, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, stdout);
  // The finished text goes through "%s", so a percent sign in it is not taken for a conversion.
  Log(__FILE__, line, level, "%s", text);
}

// A fixed text on the standard output and in the diagnostics.
void announce(uint32_t line, uint32_t level, const char* text) {
  std::puts(text);
  Trace(__FILE__, line, level, text);
}

// Leaves the page map to the caller. A release must be given size 0 and the address the
// reservation returned.
void undoPool() {
  unsigned char* base = s_poolBase.load();
  if (!base) return;
  VirtualFree(base, MemoryManager::kPoolSize, MEM_DECOMMIT);
  VirtualFree(base, 0, MEM_RELEASE);
  // Stored before s_poolBase is cleared, so a pool address is recognised by at least one of the
  // two at every moment.
  s_releasedPool.store(base);
  s_poolBase.store(nullptr);
}

}  // namespace

void MemoryManager::create() {
  if (s_instance.load()) return;
  // The object lives in the pool if the heap already exists, otherwise in malloc memory. Because
  // it is built with placement new, destroy has to run the destructor and freeBlock separately.
  void* marker = allocBlock(sizeof(MemoryManager));
  if (!marker) return;
  s_instance.store(new (marker) MemoryManager());
  announce(__LINE__, LOG_INFO, "[MEM] Memory manager created!");
}

void MemoryManager::destroy() {
  MemoryManager* instance = s_instance.load();
  if (!instance) return;
  announce(__LINE__, LOG_INFO, "[MEM] Memory manager destroyed!");
  // Cleared before the destructor runs, so GetInstance no longer hands out the object while it is
  // going away.
  s_instance.store(nullptr);
  instance->~MemoryManager();
  freeBlock(instance);
}

MemoryManager* MemoryManager::GetInstance() {
  MemoryManager* instance = s_instance.load();
  if (!instance) std::puts("[MEM] ERROR! GetInstance() called before we're created!");
  return instance;
}

// The caller has already made the first attempt and passes its result. Only if that is null are
// other applications asked to close or give up memory; each retry then waits first, to give them
// time to do so. Null comes back when the retries are used up.
template <class Attempt>
void* MemoryManager::obtain(const char* request, void* first, Attempt retry) {
  if (first) return first;
  std::puts(request);
  SHCloseApps(kPoolSize);
  PostMessageW(HWND_BROADCAST, WM_HIBERNATE, 0, 0);
  void* result = nullptr;
  for (int attempt = 0; attempt < kRetries && !result; ++attempt) {
    Sleep(kRetryDelayMs);
    result = retry();
  }
  return result;
}

HRESULT MemoryManager::initPool() {
  // A second call fails and leaves the existing pool untouched.
  if (s_poolBase.load()) return E_FAIL;

  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  s_pageSize = system.dwPageSize;
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  std::printf("[MEM]              Page size: 0x%08x\n", static_cast<unsigned>(s_pageSize));
  std::printf("[MEM]    Memory load (0-100): %d\n", static_cast<int>(status.dwMemoryLoad));
  std::printf("[MEM]           Memory total: 0x%08x\n", static_cast<unsigned>(status.dwTotalPhys));
  std::printf("[MEM]       Memory available: 0x%08x\n", static_cast<unsigned>(status.dwAvailPhys));
  std::printf("[MEM]        Total page size: 0x%08x\n", static_cast<unsigned>(status.dwTotalPageFile));
  std::printf("[MEM]    Available page size: 0x%08x\n", static_cast<unsigned>(status.dwAvailPageFile));
  std::printf("[MEM]     Total virtual size: 0x%08x\n", static_cast<unsigned>(status.dwTotalVirtual));
  std::printf("[MEM] Available virtual size: 0x%08x\n", static_cast<unsigned>(status.dwAvailVirtual));
  std::printf("[MEM] Page size is 0x%08x\n", static_cast<unsigned>(s_pageSize));

  s_usedPages = 0;
  s_peakPages = 0;
  // One map entry per page: 20 * 1024 * 1024 bytes in pages of 4096 would give 5120.
  s_totalPages = s_pageSize ? kPoolSize / s_pageSize : 0;

  // The pool holds every object, data read from files included; nothing runs from it, so it is never
  // executable, not even on the retries.
  void* base = obtain("[MEM] Failed to reserve 20MB, calling SHCloseApps() and sending WM_HIBERNATE",
                      VirtualAlloc(nullptr, kPoolSize, MEM_RESERVE, PAGE_NOACCESS),
                      [] { return VirtualAlloc(nullptr, kPoolSize, MEM_RESERVE, PAGE_READWRITE); });
  if (!base) {
    report(__LINE__, LOG_ERROR, "[MEM] VirtualAlloc RESERVE failed, error code %u\n", static_cast<unsigned>(GetLastError()));
    return E_FAIL;
  }
  // allocPages and freePages find the pool through this pointer, so it has to be set before the
  // heap is created.
  s_poolBase.store(static_cast<unsigned char*>(base));

  void* committed = obtain("[MEM] Failed to commit 20MB, calling SHCloseApps() and sending WM_HIBERNATE",
                           VirtualAlloc(base, kPoolSize, MEM_COMMIT, PAGE_READWRITE),
                           [base] { return VirtualAlloc(base, kPoolSize, MEM_COMMIT, PAGE_READWRITE); });
  if (!committed) {
    report(__LINE__, LOG_ERROR, "[MEM] VirtualAlloc COMMIT failed, error code %u\n", static_cast<unsigned>(GetLastError()));
    // The reservation alone is no use; give it back.
    VirtualFree(base, 0, MEM_RELEASE);
    s_poolBase.store(nullptr);
    return E_FAIL;
  }
  report(__LINE__, LOG_INFO, "[MEM] Base address for memory: 0x%08" PRIxPTR "\n", addressOf(base));

  s_pageMap = static_cast<char*>(std::malloc(s_totalPages));
  if (!s_pageMap) {
    report(__LINE__, LOG_ERROR, "[MEM] Unable to alloc housekeeping, error code %u\n", static_cast<unsigned>(GetLastError()));
    undoPool();
    return E_FAIL;
  }
  // The map must be complete before CeHeapCreate, because the heap takes its pages through
  // allocPages, which refuses to work without a map.
  std::memset(s_pageMap, kFree, s_totalPages);

  HANDLE heap = CeHeapCreate(0, 0, 0, &MemoryManager::allocPages, &MemoryManager::freePages);
  if (heap) {
    s_heap.store(heap);
    return S_OK;
  }
  report(__LINE__, LOG_ERROR, "[MEM] HeapCreate failed, error code %u\n", static_cast<unsigned>(GetLastError()));
  undoPool();
  std::free(s_pageMap);
  s_pageMap = nullptr;
  return E_FAIL;
}

// Called by the heap to reserve a run of pages and later to commit parts of it. A reservation
// stores the run's page count in *data; the heap keeps that value with the run and passes it back
// when committing and freeing.
LPVOID MemoryManager::allocPages(LPVOID address, DWORD size, DWORD action, LPDWORD data) {
  unsigned char* base = s_poolBase.load();
  void* result = nullptr;
  // Rounds up to whole pages: 5000 bytes with 4096-byte pages give 9095 / 4096 = 2.
  DWORD pages = s_pageSize ? (size + s_pageSize - 1) / s_pageSize : 0;
  if (base && s_pageMap && data && pages > 0) {
    if (action == MEM_COMMIT) {
      // The pool is committed whole; a run's pages only need to be zeroed. The run must lie in the pool.
      auto* at = static_cast<unsigned char*>(address);
      // The product is taken in 64 bits so that it cannot wrap. The size must fit the reserved
      // run, and both ends must lie in the pool.
      if (size <= static_cast<uint64_t>(*data) * s_pageSize && inPool(at, base) && at + size <= base + kPoolSize) {
        // Pages from an earlier run still hold old data, while newly committed memory is expected
        // to read as zero.
        std::memset(at, 0, size);
        result = at;
      } else {
        SetLastError(ERROR_OUTOFMEMORY);
      }
    } else if (action == MEM_RESERVE) {
      // Checks the total only. Enough free pages may still be scattered, in which case the search
      // below finds no run and fails too.
      if (pages > s_totalPages - s_usedPages) {
        SetLastError(ERROR_OUTOFMEMORY);
        report(__LINE__, LOG_ERROR, "[MEM] Out of memory, requested pages = %d, available = %d\n",
               static_cast<int>(pages), static_cast<int>(s_totalPages - s_usedPages));
      } else {
        // First fit: the first run of free pages long enough wins, used from its start.
        DWORD runStart = 0;
        DWORD runLength = 0;
        // With the map "#..#...." and three pages wanted, the run at page 1 ends after two, the
        // count falls back to 0 at page 3, and pages 4 to 6 are taken. The loop stops as soon as
        // the run is long enough.
        for (DWORD page = 0; page < s_totalPages && runLength < pages; ++page) {
          if (s_pageMap[page] == kFree) {
            if (runLength++ == 0) runStart = page;
          } else {
            runLength = 0;
          }
        }
        if (runLength == pages) {
          std::memset(s_pageMap + runStart, kUsed, pages);
          s_usedPages += pages;
          *data = pages;
          result = base + static_cast<size_t>(runStart) * s_pageSize;
        } else {
          SetLastError(ERROR_OUTOFMEMORY);
        }
      }
    }
  }
  if (s_usedPages > s_peakPages) s_peakPages = s_usedPages;
  if (!result) {
    std::printf("[MEM] Alloc failed, pAddr = 0x%08" PRIxPTR ", cbSize = 0x%08x, Action = %s, dwData = 0x%08x, result = 0x%08x\n",
                addressOf(address), static_cast<unsigned>(size), action == MEM_COMMIT ? "Commit" : "Reserve",
                static_cast<unsigned>(data ? *data : 0), 0u);
  }
  return result;
}

// Counterpart of allocPages; data is the page count stored when the run was reserved.
BOOL MemoryManager::freePages(LPVOID address, DWORD size, DWORD action, DWORD data) {
  unsigned char* base = s_poolBase.load();
  auto* at = static_cast<unsigned char*>(address);
  bool ok = false;
  // A run outside the pool is not ours to mark; refusing it keeps the page map's index in range.
  if (base && s_pageMap && inPool(at, base)) {
    DWORD page = static_cast<DWORD>((at - base) / s_pageSize);
    // Nothing is given back on a decommit: the pool stays committed as a whole, and the pages stay
    // marked as used until the run is released.
    if (action == MEM_DECOMMIT) {
      if (s_pageMap[page] != kUsed) {
        report(__LINE__, LOG_WARNING, "[MEM] WARNING! Potential double free of 0x%08" PRIxPTR "!\n", addressOf(address));
      }
      return TRUE;
    }
    if (action == MEM_RELEASE) {
      if (s_pageMap[page] != kUsed) {
        announce(__LINE__, LOG_ERROR, "[MEM] Corrupt, Page wasn't in use! (2)");
      } else {
        ok = true;
        for (DWORD i = 0; i < data; ++i) {
          // The bound is tested first, so the map is not read past its end.
          if (page + i >= s_totalPages || s_pageMap[page + i] != kUsed) {
            announce(__LINE__, LOG_ERROR, "[MEM] Corrupt, Page wasn't in use! (1)");
            ok = false;
            break;
          }
          s_pageMap[page + i] = kFree;
        }
        if (ok) s_usedPages -= data;
      }
    }
  }
  if (!ok) {
    std::printf("[MEM] Free failed, pAddr = 0x%08" PRIxPTR ", cbSize = 0x%08x, Action = %s, dwData = 0x%08x, result = %s\n",
                addressOf(address), static_cast<unsigned>(size), "Release", static_cast<unsigned>(data), "False");
  }
  return ok ? TRUE : FALSE;
}

// Returns null when memory is short, so callers must check.
void* MemoryManager::allocBlock(size_t size) {
  HANDLE heap = s_heap.load();
  // Without a heap, blocks come from malloc. Size 0 is raised to 1 because malloc(0) may return
  // null, which would look like a failure.
  if (!heap) return std::malloc(size ? size : 1);
  void* block = HeapAlloc(heap, 0, size);
  if (block) return block;
  announce(__LINE__, LOG_WARNING, "[MEM] Allocation failed, compacting...");
  // Merges neighbouring free blocks, which can make room for a large request; there is one more
  // attempt after it.
  HeapCompact(heap, 0);
  block = HeapAlloc(heap, 0, size);
  if (!block) {
    announce(__LINE__, LOG_ERROR, "[MEM] Allocation failed, compact didn't help!");
  }
  return block;
}

// Decides by address who owns the block: the live pool's heap, the pool given back last, or
// malloc. Null is ignored.
void MemoryManager::freeBlock(void* block) {
  if (!block) return;
  HANDLE heap = s_heap.load();
  unsigned char* base = s_poolBase.load();
  MemoryProtector* protector = MemoryProtector::GetInstance();
  // This check only writes a log line; the block goes on to be freed below. It is skipped when
  // HeapSize cannot tell the size and returns -1.
  if (protector && protector->hasEntries() && heap && inPool(block, base)) {
    SIZE_T size = HeapSize(heap, 0, block);
    if (size != static_cast<SIZE_T>(-1) && !protector->isDeletable(block, size)) {
      Log(__FILE__, __LINE__, LOG_ERROR, "[MEM] ERROR!! Trying to delete Memory (0x%" PRIxPTR ") that is protected!!!!\n",
          addressOf(block));
    }
  }
  if (heap && inPool(block, base)) {
    if (!HeapFree(heap, 0, block)) {
      report(__LINE__, LOG_ERROR, "[MEM] HeapFree failed, error code %u (p = %p)\n", static_cast<unsigned>(GetLastError()), block);
    }
    // Returns even if HeapFree failed, because a pool address must not be passed to free().
    return;
  }
  // The pool went back with the library's detach; what it held is gone with it.
  if (inPool(block, s_releasedPool.load())) return;
  std::free(block);
}

HRESULT MemoryManager::Release() {
  if (!s_instance.load()) {
    announce(__LINE__, LOG_ERROR, "[MEM] ERROR! Release called without instance!");
    return E_FAIL;
  }
  HRESULT result = S_OK;
  HANDLE heap = s_heap.load();
  if (heap) {
    // Dumped first, while the map still shows what is in use.
    debugDump(true);
    // Destroying the heap hands its pages back through freePages, which needs the pool base and
    // the map, so both are given up only afterwards. If it fails, the teardown continues and the
    // result is E_FAIL.
    if (!HeapDestroy(heap)) {
      report(__LINE__, LOG_ERROR, "[MEM] HeapDestroy failed, error code %u\n", static_cast<unsigned>(GetLastError()));
      result = E_FAIL;
    }
    // From here on allocBlock falls back to malloc.
    s_heap.store(nullptr);
  }
  undoPool();
  std::free(s_pageMap);
  s_pageMap = nullptr;
  s_pageSize = 0;
  s_usedPages = 0;
  return result;
}

// Needs both, since the base is already set while initPool is still preparing the map and the
// heap.
bool MemoryManager::isPoolReady() { return s_poolBase.load() && s_heap.load(); }

bool MemoryManager::isInPool(const void* block) { return inPool(block, s_poolBase.load()); }

void MemoryManager::debugDump(bool detailed) {
  Trace(__FILE__, __LINE__, LOG_INFO, "[MEM] MemoryManager: Debug Start");
  Trace(__FILE__, __LINE__, LOG_INFO, "[MEM] MemoryManager: Debug Start");
  Log(__FILE__, __LINE__, LOG_INFO, "[MEM]   Usage: %d of %d (%d free)\n", static_cast<int>(s_usedPages),
      static_cast<int>(s_totalPages), static_cast<int>(s_totalPages - s_usedPages));
  Log(__FILE__, __LINE__, LOG_INFO, "[MEM]   Peak usage: %d\n", static_cast<int>(s_peakPages));
  Log(__FILE__, __LINE__, LOG_INFO, "[MEM]   Avg. usage: not implemented yet\n");
  if (detailed && s_pageMap) {
    Log(__FILE__, __LINE__, LOG_INFO, "[MEM]   Allocation:\n");
    // Room for 64 marks and the terminator, which the map itself lacks.
    char line[65];
    for (DWORD at = 0; at < s_totalPages; at += 64) {
      // The last row may be shorter: 100 pages print as rows of 64 and 36.
      DWORD count = s_totalPages - at < 64 ? s_totalPages - at : 64;
      std::memcpy(line, s_pageMap + at, count);
      line[count] = 0;
      Log(__FILE__, __LINE__, LOG_INFO, "[MEM]     %s\n", line);
    }
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "[MEM] MemoryManager: Debug End");
}
