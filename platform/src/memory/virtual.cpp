/*
 * Exports the virtual memory calls by passing them to VirtualMemory and turning the error in its
 * result into the thread's last error, which is left untouched on success.
 */
#include "VirtualMemory.h"
#include "platform/kernel.h"
#include "platform/memory.h"

using platform::VirtualMemory;

PLATFORM_API LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  platform::MemoryResult<void*> result = VirtualMemory::allocate(address, size, type, protect);
  if (result.error != ERROR_SUCCESS) SetLastError(result.error);
  return result.value;
}

PLATFORM_API BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  platform::MemoryResult<BOOL> result = VirtualMemory::free(address, size, type);
  if (result.error != ERROR_SUCCESS) SetLastError(result.error);
  return result.value;
}

PLATFORM_API BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, PDWORD oldProtect) {
  // Tested before the pages are touched, so a call without a place for the old protection changes
  // nothing.
  if (!oldProtect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::MemoryResult<DWORD> result = VirtualMemory::protect(address, size, newProtect);
  if (result.error != ERROR_SUCCESS) {
    SetLastError(result.error);
    return FALSE;
  }
  *oldProtect = result.value;
  return TRUE;
}
