/*
 * Puts the heap and local-memory calls on top of Heap objects. A handle is turned back into its
 * Heap by Heap::fromHandle, the work goes to that object, and a refusal becomes a last-error code
 * plus the return value that call uses for failure. The Local calls take no handle and share one
 * process heap, the same one GetProcessHeap hands out, so a LocalAlloc block can also be reached
 * through that handle.
 */
#include <memory>

#include "Heap.h"
#include "platform/kernel.h"
#include "platform/memory.h"

using platform::Heap;

namespace {

Heap* processHeap() {
  // Never destroyed: blocks of the process heap may be freed by destructors that run at exit.
  static Heap* s_heap = new Heap(std::make_unique<platform::VirtualPageSource>(), 0);
  return s_heap;
}

// Only the request for exceptions is refused, because failures here are reported by return value;
// other option bits pass without effect.
bool checkOptions(DWORD options) {
  if (options & HEAP_GENERATE_EXCEPTIONS) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

}  // namespace

PLATFORM_API HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize) {
  if (!checkOptions(options)) return nullptr;
  return (new Heap(std::make_unique<platform::VirtualPageSource>(), maximumSize))->handle();
}

PLATFORM_API HANDLE CeHeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize, PFN_AllocHeapMem allocPages,
                                 PFN_FreeHeapMem freePages) {
  // Checked before the options, so a missing callback is reported as a bad parameter even when the
  // options are unsupported too.
  if (!allocPages || !freePages) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!checkOptions(options)) return nullptr;
  return (new Heap(std::make_unique<platform::CallbackPageSource>(allocPages, freePages), maximumSize))->handle();
}

PLATFORM_API BOOL HeapDestroy(HANDLE handle) {
  Heap* heap = Heap::fromHandle(handle);
  // The process heap must survive this call: processHeap() would go on returning the deleted
  // object to the Local calls.
  if (!heap || heap == processHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete heap;
  return TRUE;
}

PLATFORM_API HANDLE GetProcessHeap(void) { return processHeap()->handle(); }

PLATFORM_API LPVOID HeapAlloc(HANDLE handle, DWORD flags, SIZE_T bytes) {
  Heap* heap = Heap::fromHandle(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return heap->allocate(bytes, flags & HEAP_ZERO_MEMORY);
}

PLATFORM_API LPVOID HeapReAlloc(HANDLE handle, DWORD flags, LPVOID block, SIZE_T bytes) {
  Heap* heap = Heap::fromHandle(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return heap->reallocate(block, bytes, flags & HEAP_ZERO_MEMORY, flags & HEAP_REALLOC_IN_PLACE_ONLY);
}

PLATFORM_API BOOL HeapFree(HANDLE handle, DWORD flags, LPVOID block) {
  Heap* heap = Heap::fromHandle(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Freeing null succeeds, but only after the handle check, so a bad handle fails even with a null
  // block.
  if (!block) return TRUE;
  if (!heap->free(block)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API SIZE_T HeapSize(HANDLE handle, DWORD flags, LPCVOID block) {
  Heap* heap = Heap::fromHandle(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    // Failure is -1 rather than 0, which could be read as the size of an empty block.
    return static_cast<SIZE_T>(-1);
  }
  SIZE_T size = heap->sizeOf(block);
  if (size == static_cast<SIZE_T>(-1)) SetLastError(ERROR_INVALID_PARAMETER);
  return size;
}

PLATFORM_API UINT HeapCompact(HANDLE handle, DWORD flags) {
  Heap* heap = Heap::fromHandle(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<UINT>(heap->compact());
}

PLATFORM_API BOOL HeapValidate(HANDLE handle, DWORD flags, LPCVOID block) {
  Heap* heap = Heap::fromHandle(handle);
  return heap && heap->validate(block);
}

PLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // LMEM_ZEROINIT is the one flag accepted, so LMEM_MOVEABLE fails: the HLOCAL returned is the
  // block's address itself.
  if (flags & ~static_cast<UINT>(LMEM_ZEROINIT)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  void* block = processHeap()->allocate(bytes, flags & LMEM_ZEROINIT);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

PLATFORM_API HLOCAL LocalFree(HLOCAL block) {
  if (!block) return nullptr;
  if (!processHeap()->free(block)) {
    SetLastError(ERROR_INVALID_HANDLE);
    // A failed LocalFree hands the block back; null means success.
    return block;
  }
  return nullptr;
}

PLATFORM_API SIZE_T LocalSize(HLOCAL block) {
  SIZE_T size = processHeap()->sizeOf(block);
  if (size == static_cast<SIZE_T>(-1)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return size;
}
