// Internal: the platform's heap allocator.
//
// Blocks of up to 32 KB live in runs: a run is one piece of pages from the page source holding slots of a single
// size class (16-byte steps to 128, then four classes per doubling). Larger blocks get a run of their own. Empty runs (a
// freed large block's, a slot run whose blocks are all free) are kept for reuse, as many as the page source
// allows, until compaction, or a page source that runs dry, gives them back. Every block carries a 16-byte header naming its run, so freeing and sizing are
// constant time and a pointer that is not a live block of this heap is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "PageSource.h"

namespace platform {

class Heap {
 public:
  Heap(std::unique_ptr<PageSource> source, size_t maximumBytes);
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // The heap a handle names, or null.
  static Heap* fromHandle(HANDLE handle);
  HANDLE handle() { return this; }

  void* allocate(size_t bytes, bool zero);
  bool free(void* block);
  // The size asked for a live block; SIZE_MAX for anything else.
  size_t sizeOf(const void* block);
  // Grows or shrinks a block, in place when it fits its slot; null (the block unchanged) when that fails.
  void* reallocate(void* block, size_t bytes, bool zero, bool inPlaceOnly);
  // Gives empty runs back; answers the largest block that fits without new pages.
  size_t compact();
  bool validate(const void* block);

  static constexpr size_t kLargestSmallBlock = 32 * 1024;
  static constexpr size_t kClassCount = 40;
  static size_t classOf(size_t bytes);
  static size_t classSize(size_t index);

  struct Run;

 private:
  Run* newRun(size_t classIndex, size_t bytes);
  void releaseRun(Run* run);
  void unlinkPartial(Run* run);
  Run* takeCachedRun(size_t bytes);
  bool keep(Run* run);
  void unkeep(Run* run);
  struct Block* liveBlock(const void* block);
  void* allocateLocked(size_t bytes);
  size_t compactLocked();
  void freeLocked(struct Block* header);

  uint32_t m_magic;
  std::mutex m_mutex;
  std::unique_ptr<PageSource> m_source;
  size_t m_maximumBytes;
  size_t m_takenBytes = 0;
  Run* m_runs = nullptr;
  Run* m_partial[kClassCount] = {};
  // Freed large runs kept for reuse; given back by compaction.
  Run* m_cachedLarge = nullptr;
  // Bytes of empty runs kept (cached large runs and emptied slot runs).
  size_t m_keptBytes = 0;
};

}  // namespace platform
