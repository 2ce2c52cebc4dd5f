// Virtual memory, heaps and local allocations.
//
// Virtual memory is reserved and committed in pages of the host (GetSystemInfo's dwPageSize). Heaps are the
// platform's own allocator: blocks of up to 32 KB come from runs of equal-sized slots, larger blocks from page
// runs of their own (a freed one is kept for the next large block until HeapCompact), and every page a heap uses
// comes from its page source: VirtualAlloc for HeapCreate and the process heap, the caller's callbacks for
// CeHeapCreate. All heaps are thread-safe.
#pragma once

#include "platform/types.h"

// ---- Virtual memory ----
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define MEM_FREE 0x00010000
#define MEM_PRIVATE 0x00020000
#define MEM_TOP_DOWN 0x00100000

#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487L
#endif

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
#define PAGE_EXECUTE_WRITECOPY 0x80
#define PAGE_GUARD 0x100
#define PAGE_NOCACHE 0x200

// MEM_RESERVE (with or without MEM_COMMIT) reserves a new region at `address` rounded down to the allocation
// granularity, or anywhere when it is null. MEM_COMMIT alone commits pages of a reserved region; committed pages
// read as zero the first time.
// Differs from Win32: while the device refuses large reservations (a test of a phone without the memory), a
// reservation of 16 MB or more fails with ERROR_NOT_ENOUGH_MEMORY. MEM_TOP_DOWN is accepted and ignored;
// PAGE_GUARD and PAGE_NOCACHE answer ERROR_NOT_SUPPORTED.
PLATFORM_API LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
// MEM_DECOMMIT: the pages of [address, address + size) (size 0 from the region's base: all of it) lose their
// contents and become inaccessible. MEM_RELEASE: size 0 and the region's base; the whole region goes.
PLATFORM_API BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type);
// Changes the protection of committed pages; the old protection of the first page goes to *oldProtect.
PLATFORM_API BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, PDWORD oldProtect);

// ---- System figures ----
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;
PLATFORM_API void GetSystemInfo(LPSYSTEM_INFO info);

// The phone's 32-byte record: every figure is a DWORD.
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
};
static_assert(sizeof(MEMORYSTATUS) == 32, "MEMORYSTATUS is the phone's 32-byte record");
using LPMEMORYSTATUS = MEMORYSTATUS*;
// Physical and page-file figures are the host's (/proc/meminfo); the virtual figures are those of a 2 GB address
// space less what the process maps.
// Differs from Win32: a figure above 4 GB - 1 is reported as 0xFFFFFFFF.
PLATFORM_API void GlobalMemoryStatus(LPMEMORYSTATUS status);

// ---- Heaps ----
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

// Page callbacks of a heap created with CeHeapCreate. The heap calls them with its lock held.
//   allocPages(null, size, MEM_RESERVE, &data): hand out `size` bytes of address space (a multiple of the page
//     size) and answer their start, or null; *data is the callback's own word for that run, kept by the heap.
//   allocPages(address, size, MEM_COMMIT, &data): make [address, address + size) of that run usable (zeroed) and
//     answer address, or null; *data holds the run's word.
//   freePages(address, size, MEM_DECOMMIT, data) then freePages(base, size, MEM_RELEASE, data): give the run back.
using PFN_AllocHeapMem = LPVOID (*)(LPVOID address, DWORD size, DWORD action, LPDWORD data);
using PFN_FreeHeapMem = BOOL (*)(LPVOID address, DWORD size, DWORD action, DWORD data);

// Differs from Win32: HEAP_NO_SERIALIZE is accepted but the heap stays serialised; HEAP_GENERATE_EXCEPTIONS
// answers ERROR_NOT_SUPPORTED. initialSize is only a hint; maximumSize, when not 0, caps the bytes of pages the
// heap takes.
PLATFORM_API HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
// A heap whose pages come from the callbacks only. A heap of this kind grows in runs of at least 64 KB.
PLATFORM_API HANDLE CeHeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize, PFN_AllocHeapMem allocPages,
                                 PFN_FreeHeapMem freePages);
// Returns every page to its source, blocks still in use included.
PLATFORM_API BOOL HeapDestroy(HANDLE heap);
PLATFORM_API HANDLE GetProcessHeap(void);
// Blocks are 16-byte aligned. Null when the page source has no more pages; as on the phone, HeapAlloc does not
// set the last error itself (a page callback may have).
PLATFORM_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
PLATFORM_API LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
// FALSE with ERROR_INVALID_PARAMETER for a block that is not a live block of this heap (for example freed twice).
PLATFORM_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
// The size asked for the block; (SIZE_T)-1 for a block that is not a live block of this heap.
PLATFORM_API SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
// Gives pages that no block uses back to the page source; answers the largest block the heap could hand out
// without taking new pages.
PLATFORM_API UINT HeapCompact(HANDLE heap, DWORD flags);
PLATFORM_API BOOL HeapValidate(HANDLE heap, DWORD flags, LPCVOID block);

// ---- Local allocations (from the process heap) ----
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
// Differs from Win32: LMEM_MOVEABLE answers ERROR_NOT_SUPPORTED.
PLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success; the block itself when it is not a local allocation.
PLATFORM_API HLOCAL LocalFree(HLOCAL block);
PLATFORM_API SIZE_T LocalSize(HLOCAL block);
