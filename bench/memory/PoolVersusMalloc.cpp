// allocBlock/freeBlock against malloc/free. Each round takes a batch of blocks of one size, writes to each and
// gives them all back (in the order taken, then every other one first, to exercise reuse), the way a screen
// creates and drops its objects. Prints nanoseconds per allocate-and-free pair and the ratio pool / malloc.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/MemoryManager.h"

namespace {

constexpr size_t kBatch = 64;

template <class Allocate, class Free>
double nanosecondsPerPair(size_t size, size_t rounds, Allocate allocate, Free release) {
  std::vector<void*> blocks(kBatch);
  // Round 0 is not timed: it takes the pages from the system (the first touch of each page is a fault for both
  // allocators).
  auto start = std::chrono::steady_clock::now();
  for (size_t round = 0; round <= rounds; ++round) {
    if (round == 1) start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kBatch; ++i) {
      blocks[i] = allocate(size);
      if (blocks[i]) static_cast<volatile unsigned char*>(blocks[i])[0] = static_cast<unsigned char>(i);
    }
    for (size_t i = 0; i < kBatch; i += 2) release(blocks[i]);
    for (size_t i = 1; i < kBatch; i += 2) release(blocks[i]);
  }
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(rounds * kBatch);
}

}  // namespace

int main() {
  MemoryManager::create();
  MemoryManager* manager = MemoryManager::GetInstance();
  if (!manager || manager->initPool() != S_OK) {
    std::fprintf(stderr, "bench_memory: no pool\n");
    return 1;
  }
  const size_t sizes[] = {16, 64, 256, 1024, 4096, 16384, 65536, 163840};
  std::printf("\n%10s %14s %14s %8s\n", "bytes", "pool ns/pair", "malloc ns/pair", "ratio");
  for (size_t size : sizes) {
    // Large blocks are slower per pair; fewer rounds keep each size near the same total time. The batch of 64
    // blocks of 160 KB (10 MB) fits the 20 MB pool.
    size_t rounds = std::max<size_t>(20, 400000 / (kBatch * (1 + size / 256)));
    double pool = nanosecondsPerPair(size, rounds, MemoryManager::allocBlock, MemoryManager::freeBlock);
    double heap = nanosecondsPerPair(size, rounds, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
    std::printf("%10zu %14.1f %14.1f %8.2f\n", size, pool, heap, pool / heap);
  }
  manager->Release();
  MemoryManager::destroy();
  return 0;
}
