/*
 * Checks heap behaviour on three kinds of heap: one that gets its pages through callbacks, one
 * from HeapCreate and the process heap. FakePages stands behind the callbacks as a single shared
 * instance. It keeps a map of the runs it has handed out and a log of the calls, and the tests
 * compare both with what the heap should have asked for. The CallbackHeap fixture resets it before
 * creating the heap, and after each test destroys the heap and expects no run to be left.
 */
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A page source for CeHeapCreate over one reserved area: runs are handed out first-fit and every call is
// recorded, so the tests can see what the heap asks of its callbacks.
struct PageCall {
  void* address;
  DWORD size;
  DWORD action;
  // The word that ties a run to its later calls: the reservation stores it, and commit, decommit
  // and release have to hand it back.
  DWORD data;
};

class FakePages {
 public:
  static constexpr size_t kArea = 8 * 1024 * 1024;

  // The callbacks are plain functions without a context argument, so they reach their state
  // through this one instance.
  static FakePages& instance() {
    static FakePages pages;
    return pages;
  }

  // Forgets the runs without telling any heap, so call it only while no heap holds pages. Calling
  // it right after CeHeapCreate works because creation asks for none. Numbering restarts, so the
  // first reservation after a reset gets the word 100.
  void reset(size_t limit = kArea) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.clear();
    m_runs.clear();
    m_limit = limit;
    m_nextData = 100;
  }
  std::vector<PageCall> calls() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
  }
  size_t liveRuns() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_runs.size();
  }
  // Needs no lock, because m_base is set only in the constructor.
  bool inArea(const void* p) const {
    auto at = static_cast<const unsigned char*>(p);
    return at >= m_base && at < m_base + kArea;
  }

  static LPVOID allocPages(LPVOID address, DWORD size, DWORD action, LPDWORD data) {
    return instance().alloc(address, size, action, data);
  }
  static BOOL freePages(LPVOID address, DWORD size, DWORD action, DWORD data) {
    return instance().release(address, size, action, data);
  }

 private:
  FakePages() {
    // Committed at once, so a MEM_COMMIT from the heap needs no more than checks and clearing.
    m_base = static_cast<unsigned char*>(VirtualAlloc(nullptr, kArea, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  }

  LPVOID alloc(LPVOID address, DWORD size, DWORD action, LPDWORD data) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.push_back({address, size, action, data ? *data : 0});
    if (action == MEM_COMMIT) {
      auto run = m_runs.find(static_cast<unsigned char*>(address) - m_base);
      // A commit must name the start of a reserved run, carry that run's word and stay within its
      // size.
      if (run == m_runs.end() || *data != run->second.data || size > run->second.size) return nullptr;
      // The area is reused from test to test, so it is cleared here to give zeroed pages, as a
      // real commit would.
      std::memset(address, 0, size);
      return address;
    }
    // Walks the runs in order of offset and stops at the first gap that is large enough. With runs
    // at 0 to 64 KB and from 192 KB on, a request for 128 KB passes the first run, finds 192 - 64
    // = 128 and lands at 64 KB.
    size_t offset = 0;
    for (auto& [start, run] : m_runs) {
      if (start - offset >= size) break;
      offset = start + run.size;
    }
    // A limit of 0 thus refuses every reservation that has a size.
    if (offset + size > m_limit) {
      SetLastError(ERROR_OUTOFMEMORY);
      return nullptr;
    }
    *data = m_nextData++;
    m_runs[offset] = {size, *data};
    return m_base + offset;
  }

  BOOL release(LPVOID address, DWORD size, DWORD action, DWORD data) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.push_back({address, size, action, data});
    auto run = m_runs.find(static_cast<unsigned char*>(address) - m_base);
    if (run == m_runs.end() || run->second.data != data) return FALSE;
    // A decommit leaves the run reserved; only the release removes it.
    if (action == MEM_RELEASE) m_runs.erase(run);
    return TRUE;
  }

  struct Run {
    size_t size;
    DWORD data;
  };
  // Guards the log, the runs, the limit and the next word, as the heap may call from several
  // threads.
  std::mutex m_mutex;
  unsigned char* m_base = nullptr;
  size_t m_limit = kArea;
  DWORD m_nextData = 100;
  // Keyed by offset from m_base. The ordering is what the first-fit walk relies on.
  std::map<size_t, Run> m_runs;
  std::vector<PageCall> m_calls;
};

class CallbackHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    FakePages::instance().reset();
    m_heap = CeHeapCreate(0, 0, 0, &FakePages::allocPages, &FakePages::freePages);
    ASSERT_NE(m_heap, nullptr);
  }
  void TearDown() override {
    // Null when the test has already destroyed the heap itself.
    if (m_heap) {
      EXPECT_TRUE(HeapDestroy(m_heap));
    }
    // A heap that keeps a run after its destruction fails here, whichever test it served.
    EXPECT_EQ(FakePages::instance().liveRuns(), 0u);
  }
  // Keeps the order of the calls. The action must match exactly, so a call with combined flags
  // would not be listed.
  static std::vector<PageCall> callsOf(DWORD action) {
    std::vector<PageCall> out;
    for (const PageCall& call : FakePages::instance().calls()) {
      if (call.action == action) out.push_back(call);
    }
    return out;
  }
  HANDLE m_heap = nullptr;
};

TEST_F(CallbackHeap, FirstBlockReservesAndCommitsARunThroughTheCallbacks) {
  // Creating the heap asks for no pages; the first block does.
  EXPECT_TRUE(FakePages::instance().calls().empty());
  void* block = HeapAlloc(m_heap, 0, 24);
  ASSERT_NE(block, nullptr);
  std::vector<PageCall> calls = FakePages::instance().calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].action, static_cast<DWORD>(MEM_RESERVE));
  EXPECT_EQ(calls[0].address, nullptr);
  EXPECT_GE(calls[0].size, 64u * 1024u);
  EXPECT_EQ(calls[1].action, static_cast<DWORD>(MEM_COMMIT));
  EXPECT_EQ(calls[1].size, calls[0].size);
  // The commit carries the word the reservation stored.
  EXPECT_EQ(calls[1].data, 100u);
  EXPECT_TRUE(FakePages::instance().inArea(block));

  void* second = HeapAlloc(m_heap, 0, 24);
  EXPECT_NE(second, block);
  // The second block comes out of the run already committed, without another call.
  EXPECT_EQ(FakePages::instance().calls().size(), 2u);
}

class BlockSizes : public CallbackHeap, public ::testing::WithParamInterface<size_t> {};

TEST_P(BlockSizes, AreAlignedSizedAndUsableToTheEnd) {
  size_t size = GetParam();
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 3; ++i) {
    auto* block = static_cast<unsigned char*>(HeapAlloc(m_heap, 0, size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_TRUE(FakePages::instance().inArea(block));
    EXPECT_TRUE(FakePages::instance().inArea(block + size - 1));
    EXPECT_EQ(HeapSize(m_heap, 0, block), size);
    // Each block gets its own byte and is checked only after all three are filled, so blocks that
    // overlap would show.
    std::memset(block, 0x40 + i, size);
    blocks.push_back(block);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(blocks[i][0], 0x40 + i);
    EXPECT_EQ(blocks[i][size - 1], 0x40 + i);
    EXPECT_TRUE(HeapFree(m_heap, 0, blocks[i]));
  }
}

// 16 and 17, 128 and 129, and 32 KB with and without one more byte stand on either side of a step,
// where rounding errors would appear.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockSizes,
                         ::testing::Values(1, 16, 17, 128, 129, 1000, 4096, 32 * 1024, 32 * 1024 + 1, 160 * 1024),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

TEST_F(CallbackHeap, FreedLargeRunServesTheNextLargeBlockAndGoesBackOnCompaction) {
  void* block = HeapAlloc(m_heap, 0, 100 * 1024);
  ASSERT_NE(block, nullptr);
  PageCall reserve = callsOf(MEM_RESERVE).back();
  EXPECT_GE(reserve.size, 100u * 1024u);
  EXPECT_TRUE(HeapFree(m_heap, 0, block));
  // The freed run stays with the heap instead of going back at once.
  EXPECT_TRUE(callsOf(MEM_RELEASE).empty());

  // 95 KB fits into the kept run of at least 100 KB, so the address is the same and no second
  // reservation is made.
  void* again = HeapAlloc(m_heap, 0, 95 * 1024);
  EXPECT_EQ(again, block);
  EXPECT_EQ(callsOf(MEM_RESERVE).size(), 1u);
  EXPECT_TRUE(HeapFree(m_heap, 0, again));

  HeapCompact(m_heap, 0);
  std::vector<PageCall> calls = FakePages::instance().calls();
  ASSERT_GE(calls.size(), 2u);
  // The last two calls must be the decommit and then the release, in that order.
  const PageCall& decommit = calls[calls.size() - 2];
  const PageCall& release = calls.back();
  EXPECT_EQ(decommit.action, static_cast<DWORD>(MEM_DECOMMIT));
  EXPECT_EQ(release.action, static_cast<DWORD>(MEM_RELEASE));
  EXPECT_EQ(release.size, reserve.size);
  EXPECT_EQ(release.data, 100u);
  EXPECT_EQ(FakePages::instance().liveRuns(), 0u);
}

TEST_F(CallbackHeap, NoPagesGiveNullAndKeepTheCallbacksError) {
  // The heap holds no run yet, so the reset takes nothing from it.
  FakePages::instance().reset(0);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(HeapAlloc(m_heap, 0, 64), nullptr);
  // The code set by the callback has to pass through HeapAlloc unchanged.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
}

TEST_F(CallbackHeap, FreeingTwiceOrAForeignBlockFails) {
  void* block = HeapAlloc(m_heap, 0, 40);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(HeapFree(m_heap, 0, block));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(HeapFree(m_heap, 0, block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(HeapSize(m_heap, 0, block), static_cast<SIZE_T>(-1));

  void* foreign = HeapAlloc(GetProcessHeap(), 0, 40);
  ASSERT_NE(foreign, nullptr);
  EXPECT_FALSE(HeapFree(m_heap, 0, foreign));
  // The refusal left the block alone, so its own heap can still free it.
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, foreign));
  EXPECT_TRUE(HeapFree(m_heap, 0, nullptr));
}

TEST_F(CallbackHeap, CompactGivesEmptyRunsBack) {
  void* block = HeapAlloc(m_heap, 0, 48);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(HeapFree(m_heap, 0, block));
  // One empty run stays for the next block of its size.
  EXPECT_EQ(FakePages::instance().liveRuns(), 1u);
  EXPECT_TRUE(callsOf(MEM_RELEASE).empty());
  HeapCompact(m_heap, 0);
  EXPECT_EQ(FakePages::instance().liveRuns(), 0u);
  EXPECT_EQ(callsOf(MEM_RELEASE).size(), 1u);
}

TEST_F(CallbackHeap, ExhaustedPagesAreFoundAgainInEmptyRuns) {
  FakePages::instance().reset(256 * 1024);
  std::vector<void*> small;
  // Ends when the 256 KB are used up and the heap answers null.
  for (void* block; (block = HeapAlloc(m_heap, 0, 64)) != nullptr;) small.push_back(block);
  ASSERT_FALSE(small.empty());
  for (void* block : small) EXPECT_TRUE(HeapFree(m_heap, 0, block));
  // The 64-byte runs hold the pages; a block of another size needs them back.
  void* other = HeapAlloc(m_heap, 0, 2000);
  // No HeapCompact is called here, so the heap must give back its empty runs by itself before it
  // gives up.
  EXPECT_NE(other, nullptr);
}

TEST_F(CallbackHeap, DestroyGivesEveryRunBack) {
  // The blocks are left allocated on purpose, as destroying the heap must return their runs too.
  for (size_t size : {8, 300, 5000, 70000}) ASSERT_NE(HeapAlloc(m_heap, 0, size), nullptr);
  EXPECT_GT(FakePages::instance().liveRuns(), 0u);
  EXPECT_TRUE(HeapDestroy(m_heap));
  // Keeps TearDown from destroying the heap a second time.
  m_heap = nullptr;
  EXPECT_EQ(callsOf(MEM_RESERVE).size(), callsOf(MEM_RELEASE).size());
  EXPECT_EQ(callsOf(MEM_DECOMMIT).size(), callsOf(MEM_RELEASE).size());
}

TEST_F(CallbackHeap, ReallocKeepsTheContents) {
  auto* block = static_cast<unsigned char*>(HeapAlloc(m_heap, 0, 20));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "0123456789abcdefghij", 20);
  // The growth from 20 to 30 bytes fits into the slot, so the block must not move.
  auto* same = static_cast<unsigned char*>(HeapReAlloc(m_heap, 0, block, 30));
  EXPECT_EQ(same, block);
  auto* grown = static_cast<unsigned char*>(HeapReAlloc(m_heap, HEAP_ZERO_MEMORY, same, 5000));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "0123456789abcdefghij", 20), 0);
  EXPECT_EQ(grown[4999], 0);
  EXPECT_EQ(HeapSize(m_heap, 0, grown), 5000u);
  // A refused growth returns null and leaves the old block valid at its old size.
  EXPECT_EQ(HeapReAlloc(m_heap, HEAP_REALLOC_IN_PLACE_ONLY, grown, 100000), nullptr);
  EXPECT_EQ(HeapSize(m_heap, 0, grown), 5000u);
  EXPECT_TRUE(HeapFree(m_heap, 0, grown));
}

TEST_F(CallbackHeap, ZeroFlagClearsAReusedSlot) {
  auto* block = static_cast<unsigned char*>(HeapAlloc(m_heap, 0, 200));
  ASSERT_NE(block, nullptr);
  // Fresh pages are zero anyway; the pattern makes sure that a reused slot has to be cleared.
  std::memset(block, 0xAB, 200);
  EXPECT_TRUE(HeapFree(m_heap, 0, block));
  auto* again = static_cast<unsigned char*>(HeapAlloc(m_heap, HEAP_ZERO_MEMORY, 200));
  ASSERT_NE(again, nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(again[i], 0) << i;
}

TEST_F(CallbackHeap, ManyThreadsAllocateAndFreeAtOnce) {
  constexpr int kThreads = 4;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A fixed seed for each thread gives the same sequence of sizes and choices on every run.
      std::mt19937 random(t + 1);
      std::vector<std::pair<unsigned char*, size_t>> live;
      for (int i = 0; i < 3000; ++i) {
        // Must allocate when it holds nothing and must free at 50 blocks; in between it allocates
        // about two times in three.
        if (live.size() < 50 && (live.empty() || random() % 3 != 0)) {
          // About one size in eight is drawn from up to 50000 bytes, the others from up to 600,
          // which mixes small and large blocks.
          size_t size = 1 + random() % (random() % 8 == 0 ? 50000 : 600);
          auto* block = static_cast<unsigned char*>(HeapAlloc(m_heap, 0, size));
          if (!block) {
            ++failures;
            continue;
          }
          std::memset(block, t + 1, size);
          live.emplace_back(block, size);
        } else {
          size_t pick = random() % live.size();
          auto [block, size] = live[pick];
          // The first and last byte carry the thread's own mark. Any other value means that a
          // block was shared or overrun.
          if (block[0] != t + 1 || block[size - 1] != t + 1) ++failures;
          if (!HeapFree(m_heap, 0, block)) ++failures;
          // Fills the gap with the last entry. The block and size were copied out above, so
          // overwriting the entry does no harm.
          live[pick] = live.back();
          live.pop_back();
        }
      }
      for (auto [block, size] : live) HeapFree(m_heap, 0, block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(HeapValidate(m_heap, 0, nullptr));
}

TEST(CallbackHeapCreation, NeedsBothCallbacks) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CeHeapCreate(0, 0, 0, &FakePages::allocPages, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Both callbacks are given this time, so the refusal is due to the flag, and the error differs
  // from the one before.
  EXPECT_EQ(CeHeapCreate(HEAP_GENERATE_EXCEPTIONS, 0, 0, &FakePages::allocPages, &FakePages::freePages), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(VirtualHeap, MaximumSizeCapsThePages) {
  HANDLE heap = HeapCreate(0, 0, 256 * 1024);
  ASSERT_NE(heap, nullptr);
  void* fits = HeapAlloc(heap, 0, 100 * 1024);
  EXPECT_NE(fits, nullptr);
  // 100 KB and 200 KB together exceed the cap of 256 KB.
  EXPECT_EQ(HeapAlloc(heap, 0, 200 * 1024), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, fits));
  // A freed run of 100 KB still counted against the cap would leave 156 KB at most, so its pages
  // must have become available again.
  EXPECT_NE(HeapAlloc(heap, 0, 200 * 1024), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(VirtualHeap, ProcessHeapCannotBeDestroyed) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(GetProcessHeap(), heap);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(HeapDestroy(heap));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The refused destruction must leave the heap working.
  void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, block));
}

}  // namespace
