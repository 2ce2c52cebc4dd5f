/*
 * Hands out memory blocks from runs of pages, behind one mutex per heap. A request up to the small
 * limit takes a slot from the first partial run of its class, a freed slot before an untouched
 * one; a larger one reuses a cached run or gets its own. When a new run is refused by the source
 * or the size limit, empty runs are given back and the request is tried once more. Block pointers
 * handed in are checked through their header by liveBlock before use. The methods ending in
 * Locked, and the run helpers they call, expect m_mutex to be held.
 */
#include "Heap.h"

#include <algorithm>
#include <cstring>

#include "VirtualMemory.h"

namespace platform {
namespace {

constexpr uint32_t kHeapMagic = 0x48454150;  // "HEAP"
constexpr uint32_t kRunMagic = 0x52554E21;
constexpr uint32_t kLiveBlock = 0xB10C4C17;
constexpr uint32_t kFreeBlock = 0xB10CF4EE;
// Stands for runs with one large block; it is no index into m_partial, so code tests for it before
// indexing.
constexpr size_t kLargeClass = SIZE_MAX;
// A run is worth its header only if it holds a few blocks of its class.
constexpr size_t kMinimumSlotsPerRun = 4;
// Beyond this a request is refused outright, so size arithmetic never wraps.
constexpr size_t kLargestRequest = size_t{1} << 30;

size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// Large blocks are rounded up to an eighth of their power of two, so a run freed by one block fits the next of a
// similar size.
size_t roundLarge(size_t bytes) {
  // For 40000 bytes the power is 32768 and the step 4096, which gives 40960. Zero must not get
  // here, as the bit count is undefined for it.
  size_t power = size_t{1} << (63 - static_cast<size_t>(__builtin_clzll(bytes)));
  return roundUp(bytes, std::max<size_t>(power / 8, 16));
}

}  // namespace

// Sits directly before the memory the caller gets. size is what was asked for, not the slot's
// room; once a slot is freed, the first bytes after its header link to the next free slot.
struct Block {
  Heap::Run* run;
  uint32_t size;
  uint32_t state;
};
static_assert(sizeof(Block) == 16, "block headers keep blocks 16-byte aligned");

// Placed at the start of its own pages, with the slots after it. previous and next join all runs
// of the heap; the partial links join either the runs of a class with a slot to spare or the
// cached large runs.
struct Heap::Run {
  uint32_t magic;
  Heap* heap;
  Run* previous;
  Run* next;
  Run* previousPartial;
  Run* nextPartial;
  bool partial;
  // Set while the run's bytes are counted in m_keptBytes, so they are subtracted only once.
  bool kept;
  size_t classIndex;
  size_t bytes;
  DWORD data;
  size_t stride;
  size_t capacity;
  size_t used;
  // Slots handed out at least once, counted from the front; those beyond have no header yet.
  size_t touched;
  Block* freeSlots;

  unsigned char* slots() { return reinterpret_cast<unsigned char*>(this) + kHeaderSize; }
  static constexpr size_t kHeaderSize = 128;
};
static_assert(sizeof(Heap::Run) <= Heap::Run::kHeaderSize, "the run header fits before the first slot");

// Above 128 each doubling is cut into four classes. Taking 1 off first keeps an exact size in its
// own class: 160 gives 159, power 7, index 8, and classSize(8) is 160 again, while 161 gives index
// 9.
size_t Heap::classOf(size_t bytes) {
  if (bytes <= 128) return bytes == 0 ? 0 : (bytes + 15) / 16 - 1;
  size_t value = bytes - 1;
  size_t power = 63 - static_cast<size_t>(__builtin_clzll(value));
  size_t base = size_t{1} << power;
  return 8 + (power - 7) * 4 + (value - base) / (base / 4);
}

size_t Heap::classSize(size_t index) {
  if (index < 8) return (index + 1) * 16;
  size_t step = index - 8;
  size_t base = size_t{1} << (7 + step / 4);
  return base + (step % 4 + 1) * (base / 4);
}

Heap::Heap(std::unique_ptr<PageSource> source, size_t maximumBytes)
    : m_magic(kHeapMagic), m_source(std::move(source)), m_maximumBytes(maximumBytes) {}

Heap::~Heap() {
  std::lock_guard<std::mutex> guard(m_mutex);
  while (m_runs) releaseRun(m_runs);
  m_magic = 0;
}

Heap* Heap::fromHandle(HANDLE handle) {
  auto* heap = static_cast<Heap*>(handle);
  return heap && heap->m_magic == kHeapMagic ? heap : nullptr;
}

Heap::Run* Heap::newRun(size_t classIndex, size_t bytes) {
  size_t page = VirtualMemory::pageSize();
  size_t stride = 0;
  size_t runBytes = 0;
  if (classIndex == kLargeClass) {
    runBytes = roundUp(Run::kHeaderSize + sizeof(Block) + roundLarge(bytes), page);
  } else {
    stride = classSize(classIndex) + sizeof(Block);
    runBytes = roundUp(std::max(m_source->minimumRun(), Run::kHeaderSize + kMinimumSlotsPerRun * stride), page);
  }
  // A limit of 0 means none. Whole runs count against it, kept empty ones too.
  if (m_maximumBytes && m_takenBytes + runBytes > m_maximumBytes) return nullptr;
  DWORD data = 0;
  auto* run = static_cast<Run*>(m_source->take(runBytes, data));
  if (!run) return nullptr;
  m_takenBytes += runBytes;
  *run = Run{};
  run->magic = kRunMagic;
  run->heap = this;
  run->classIndex = classIndex;
  run->bytes = runBytes;
  run->data = data;
  run->stride = classIndex == kLargeClass ? runBytes - Run::kHeaderSize : stride;
  run->capacity = classIndex == kLargeClass ? 1 : (runBytes - Run::kHeaderSize) / stride;
  run->next = m_runs;
  if (m_runs) m_runs->previous = run;
  m_runs = run;
  return run;
}

void Heap::unlinkPartial(Run* run) {
  Run*& head = run->classIndex == kLargeClass ? m_cachedLarge : m_partial[run->classIndex];
  if (run->previousPartial) run->previousPartial->nextPartial = run->nextPartial;
  else head = run->nextPartial;
  if (run->nextPartial) run->nextPartial->previousPartial = run->previousPartial;
  run->previousPartial = run->nextPartial = nullptr;
  run->partial = false;
}

bool Heap::keep(Run* run) {
  if (m_keptBytes + run->bytes > m_source->keptBytesLimit()) return false;
  run->kept = true;
  m_keptBytes += run->bytes;
  return true;
}

void Heap::unkeep(Run* run) {
  if (!run->kept) return;
  run->kept = false;
  m_keptBytes -= run->bytes;
}

Heap::Run* Heap::takeCachedRun(size_t bytes) {
  Run* best = nullptr;
  for (Run* run = m_cachedLarge; run; run = run->nextPartial) {
    // For 40000 bytes a run with room for 40000 to 50000 is taken, the smallest of them.
    size_t room = run->stride - sizeof(Block);
    // A run much larger than the block would be wasted on it.
    if (room >= bytes && room <= bytes + bytes / 4 && (!best || run->bytes < best->bytes)) best = run;
  }
  if (best) {
    unlinkPartial(best);
    unkeep(best);
  }
  return best;
}

void Heap::releaseRun(Run* run) {
  // The run leaves the lists and the kept count before its pages go, as its links live in those
  // pages.
  if (run->partial) unlinkPartial(run);
  unkeep(run);
  if (run->previous) run->previous->next = run->next;
  else m_runs = run->next;
  if (run->next) run->next->previous = run->previous;
  size_t bytes = run->bytes;
  DWORD data = run->data;
  run->magic = 0;
  m_takenBytes -= bytes;
  m_source->give(run, bytes, data);
}

void* Heap::allocateLocked(size_t bytes) {
  Block* block = nullptr;
  if (bytes > kLargestSmallBlock) {
    Run* run = takeCachedRun(bytes);
    if (!run) run = newRun(kLargeClass, bytes);
    if (!run) {
      compactLocked();
      run = newRun(kLargeClass, bytes);
    }
    if (!run) return nullptr;
    run->used = run->touched = 1;
    block = reinterpret_cast<Block*>(run->slots());
    block->run = run;
  } else {
    size_t index = classOf(bytes);
    Run* run = m_partial[index];
    if (!run) {
      run = newRun(index, bytes);
      if (!run) {
        // Runs kept empty for reuse may be holding the pages another class needs.
        compactLocked();
        run = newRun(index, bytes);
      }
      if (!run) return nullptr;
      run->partial = true;
      run->nextPartial = nullptr;
      m_partial[index] = run;
    }
    // An empty run that gets a block again no longer counts as kept.
    if (run->used == 0) unkeep(run);
    if (run->freeSlots) {
      block = run->freeSlots;
      run->freeSlots = *reinterpret_cast<Block**>(block + 1);
    } else {
      block = reinterpret_cast<Block*>(run->slots() + run->touched * run->stride);
      ++run->touched;
    }
    block->run = run;
    // A full run leaves the list. It was taken from the head, so moving the head is enough;
    // freeLocked puts it back.
    if (++run->used == run->capacity) {
      m_partial[index] = run->nextPartial;
      if (run->nextPartial) run->nextPartial->previousPartial = nullptr;
      run->partial = false;
      run->nextPartial = run->previousPartial = nullptr;
    }
  }
  block->size = static_cast<uint32_t>(bytes);
  block->state = kLiveBlock;
  return block + 1;
}

void* Heap::allocate(size_t bytes, bool zero) {
  if (bytes > kLargestRequest) return nullptr;
  void* block = nullptr;
  {
    // The lock ends before the zeroing, since the block is already the caller's alone.
    std::lock_guard<std::mutex> guard(m_mutex);
    block = allocateLocked(bytes);
  }
  // Fresh pages are zero already, but a reused slot is not.
  if (block && zero) std::memset(block, 0, bytes);
  return block;
}

Block* Heap::liveBlock(const void* pointer) {
  if (!pointer || reinterpret_cast<uintptr_t>(pointer) % 16 != 0) return nullptr;
  auto* block = const_cast<Block*>(static_cast<const Block*>(pointer) - 1);
  if (block->state != kLiveBlock) return nullptr;
  Run* run = block->run;
  if (!run || run->magic != kRunMagic || run->heap != this) return nullptr;
  auto offset = reinterpret_cast<unsigned char*>(block) - run->slots();
  if (offset < 0 || static_cast<size_t>(offset) >= run->touched * run->stride) return nullptr;
  return block;
}

void Heap::freeLocked(Block* block) {
  Run* run = block->run;
  // Marked free so that liveBlock refuses the pointer until the slot is handed out again.
  block->state = kFreeBlock;
  if (run->classIndex == kLargeClass) {
    if (!keep(run)) {
      releaseRun(run);
      return;
    }
    run->used = 0;
    run->partial = true;
    run->previousPartial = nullptr;
    run->nextPartial = m_cachedLarge;
    if (m_cachedLarge) m_cachedLarge->previousPartial = run;
    m_cachedLarge = run;
    return;
  }
  *reinterpret_cast<Block**>(block + 1) = run->freeSlots;
  run->freeSlots = block;
  // Only a full run is off the list here, so this must be read before the links change.
  bool wasFull = !run->partial;
  --run->used;
  if (wasFull) {
    run->partial = true;
    run->previousPartial = nullptr;
    run->nextPartial = m_partial[run->classIndex];
    if (run->nextPartial) run->nextPartial->previousPartial = run;
    m_partial[run->classIndex] = run;
  }
  // An empty run stays for the next blocks of its class, so blocks freed and allocated again do not cost a run
  // each time; the last run of a class stays even beyond the limit.
  if (run->used == 0 && !keep(run) && (run->previousPartial || run->nextPartial)) releaseRun(run);
}

bool Heap::free(void* pointer) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Block* block = liveBlock(pointer);
  if (!block) return false;
  freeLocked(block);
  return true;
}

size_t Heap::sizeOf(const void* pointer) {
  std::lock_guard<std::mutex> guard(m_mutex);
  Block* block = liveBlock(pointer);
  return block ? block->size : SIZE_MAX;
}

void* Heap::reallocate(void* pointer, size_t bytes, bool zero, bool inPlaceOnly) {
  if (bytes > kLargestRequest) return nullptr;
  std::unique_lock<std::mutex> guard(m_mutex);
  Block* block = liveBlock(pointer);
  if (!block) return nullptr;
  size_t oldSize = block->size;
  Run* run = block->run;
  size_t room = run->classIndex == kLargeClass ? run->stride - sizeof(Block) : classSize(run->classIndex);
  // A block that crosses the small limit moves, so shrinking 100000 bytes to 100 frees the large
  // run for reuse; an in-place call keeps it where it is.
  bool fits = bytes <= room && (run->classIndex == kLargeClass ? bytes > kLargestSmallBlock : bytes <= kLargestSmallBlock);
  if (fits || (inPlaceOnly && bytes <= room)) {
    block->size = static_cast<uint32_t>(bytes);
    if (zero && bytes > oldSize) std::memset(static_cast<unsigned char*>(pointer) + oldSize, 0, bytes - oldSize);
    return pointer;
  }
  if (inPlaceOnly) return nullptr;
  // The new block comes first, so a failure leaves the old one as it was. Compaction on the way
  // cannot release the old run, which still holds a live block.
  void* moved = allocateLocked(bytes);
  if (!moved) return nullptr;
  std::memcpy(moved, pointer, std::min(oldSize, bytes));
  if (zero && bytes > oldSize) std::memset(static_cast<unsigned char*>(moved) + oldSize, 0, bytes - oldSize);
  freeLocked(block);
  return moved;
}

size_t Heap::compact() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return compactLocked();
}

size_t Heap::compactLocked() {
  size_t largest = 0;
  for (Run* run = m_runs; run;) {
    // Read now, since releasing the run gives back the memory that holds its links.
    Run* next = run->next;
    if (run->used == 0) {
      releaseRun(run);
    } else if (run->classIndex != kLargeClass && run->used < run->capacity) {
      largest = std::max(largest, classSize(run->classIndex));
    }
    run = next;
  }
  return largest;
}

bool Heap::validate(const void* pointer) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (pointer) return liveBlock(pointer) != nullptr;
  for (Run* run = m_runs; run; run = run->next) {
    if (run->magic != kRunMagic || run->heap != this || run->used > run->capacity) return false;
  }
  return true;
}

}  // namespace platform
