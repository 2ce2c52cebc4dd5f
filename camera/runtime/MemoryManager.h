// The camera library's memory: a 20 MB pool taken from the system when the library is loaded, committed at once,
// with a private heap inside it. Everything the library allocates comes from allocBlock; without the pool it is
// the C allocator's. The state is process-wide; create, initPool, Release and destroy run only from the
// library's entry point.
#pragma once

#include <windows.h>

#include <cstddef>

class MemoryManager {
 public:
  static constexpr DWORD kPoolSize = 0x01400000;
  static constexpr int kRetries = 20;
  static constexpr DWORD kRetryDelayMs = 100;

  static void create();
  static void destroy();
  static MemoryManager* GetInstance();

  // Reserves and commits the pool and creates its heap. E_FAIL when the pool exists already or cannot be had
  // (after asking the shell to close other programs and retrying).
  HRESULT initPool();
  // Destroys the heap and gives the pool back.
  HRESULT Release();
  static bool isPoolReady();
  // True for an address inside the pool (freeBlock sends those to the heap).
  static bool isInPool(const void* block);

  // From the heap when there is one, else malloc; null when the heap is exhausted even after compaction.
  static void* allocBlock(size_t size);
  // To the heap when the block lies in the pool, else free.
  static void freeBlock(void* block);

  void debugDump(bool detailed);

  // The heap's page callbacks: hand out and take back runs of pool pages, kept in the page map.
  static LPVOID allocPages(LPVOID address, DWORD size, DWORD action, LPDWORD data);
  static BOOL freePages(LPVOID address, DWORD size, DWORD action, DWORD data);

 private:
  MemoryManager() = default;
  // `first` when it is an address; otherwise asks the shell to close other programs, broadcasts WM_HIBERNATE and
  // retries up to kRetries times, kRetryDelayMs apart.
  template <class Attempt>
  static void* obtain(const char* request, void* first, Attempt retry);
};
