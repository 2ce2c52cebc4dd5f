/*
 * Tests the pool allocator on two levels: runs of pages through allocPages() and freePages(), the
 * callbacks under the heap, and ordinary blocks through allocBlock() and freeBlock(). The fixture
 * creates a manager for each test, and startPool() then gives it an empty pool, so page positions
 * can be worked out by hand. What the manager prints to standard output counts as part of its
 * result and is captured around the calls under test. Further tests cover blocks taken without a
 * pool, a watched block, and threads.
 */
#include "runtime/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/Device.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "runtime/MemoryProtector.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

DWORD pageSize() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize;
}

std::string capturedOutput() {
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

class MemoryManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "memory-manager-device-XXXXXX").string();
    platform::setDeviceRootForTesting(mkdtemp(pattern.data()));
  }
  void SetUp() override {
    MemoryManager::create();
    ASSERT_NE(MemoryManager::GetInstance(), nullptr);
  }
  void TearDown() override {
    // Release() must come before destroy(): without an instance it answers E_FAIL.
    if (MemoryManager* instance = MemoryManager::GetInstance()) instance->Release();
    MemoryManager::destroy();
    // Undone here rather than in the test, so that a failed assertion cannot leave later tests
    // without a pool.
    platform::DeviceState::instance().setRefuseLargeReservations(false);
  }
  void startPool() {
    ::testing::internal::CaptureStdout();
    HRESULT result = MemoryManager::GetInstance()->initPool();
    m_initOutput = capturedOutput();
    ASSERT_EQ(result, S_OK) << m_initOutput;
    ASSERT_TRUE(MemoryManager::isPoolReady());
    m_pages = MemoryManager::kPoolSize / pageSize();
  }
  // Reserves `pages` pool pages straight through the heap callback; null when refused.
  static unsigned char* reservePages(DWORD pages, DWORD* count = nullptr) {
    DWORD slot = 0;
    // A null address with MEM_RESERVE lets the callback choose the run. The slot gets the number
    // of pages reserved, and the later calls for the run take that number back as their data.
    void* run = MemoryManager::allocPages(nullptr, pages * pageSize(), MEM_RESERVE, &slot);
    if (count) *count = slot;
    return static_cast<unsigned char*>(run);
  }
  static BOOL releasePages(void* run, DWORD pages) {
    return MemoryManager::freePages(run, pages * pageSize(), MEM_RELEASE, pages);
  }

  std::string m_initOutput;
  DWORD m_pages = 0;
};

TEST_F(MemoryManagerTest, PoolStartsWithTheFiguresAndItsBase) {
  startPool();
  EXPECT_THAT(m_initOutput, HasSubstr("[MEM]              Page size: 0x"));
  EXPECT_THAT(m_initOutput, HasSubstr("[MEM]    Memory load (0-100): "));
  EXPECT_THAT(m_initOutput, HasSubstr("[MEM] Available virtual size: 0x"));
  EXPECT_THAT(m_initOutput, HasSubstr("[MEM] Base address for memory: 0x"));
  EXPECT_EQ(MemoryManager::GetInstance()->initPool(), E_FAIL);
}

TEST_F(MemoryManagerTest, BlocksComeFromThePoolAndGoBack) {
  startPool();
  std::vector<unsigned char*> blocks;
  for (size_t size : {1, 16, 100, 4000, 40000, 160 * 1024}) {
    auto* block = static_cast<unsigned char*>(MemoryManager::allocBlock(size));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(MemoryManager::isInPool(block));
    EXPECT_TRUE(MemoryManager::isInPool(block + size - 1));
    std::memset(block, 0x11, size);
    blocks.push_back(block);
  }
  ::testing::internal::CaptureStdout();
  for (unsigned char* block : blocks) MemoryManager::freeBlock(block);
  EXPECT_THAT(capturedOutput(), Not(HasSubstr("HeapFree failed")));
}

TEST_F(MemoryManagerTest, ReservationOfTheLastFreeRunSucceeds) {
  startPool();
  DWORD first = 0;
  // Leaves exactly three pages. In a pool of 5120 pages, as with 4 KB pages and 20 MB, the next
  // run starts at page 5117 and ends with the pool, so a search that stops one start too early
  // would miss it.
  unsigned char* front = reservePages(m_pages - 3, &first);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(first, m_pages - 3);
  // The first run of an empty pool starts at its base, which belongs to the pool like every other address.
  EXPECT_TRUE(MemoryManager::isInPool(front));
  EXPECT_TRUE(MemoryManager::isInPool(front + MemoryManager::kPoolSize - 1));
  EXPECT_FALSE(MemoryManager::isInPool(front + MemoryManager::kPoolSize));
  EXPECT_FALSE(MemoryManager::isInPool(front - 1));
  DWORD last = 0;
  unsigned char* tail = reservePages(3, &last);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail, front + static_cast<size_t>(m_pages - 3) * pageSize());
  EXPECT_EQ(last, 3u);

  ::testing::internal::CaptureStdout();
  // A marker value, so that ERROR_OUTOFMEMORY can only have been set by the refused call.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(reservePages(1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
  std::string output = capturedOutput();
  EXPECT_THAT(output, HasSubstr("[MEM] Out of memory, requested pages = 1, available = 0\n"));
  EXPECT_THAT(output, HasSubstr(", Action = Reserve, dwData = 0x00000000, result = 0x00000000\n"));

  EXPECT_TRUE(releasePages(tail, 3));
  EXPECT_TRUE(releasePages(front, m_pages - 3));
}

TEST_F(MemoryManagerTest, ReservationIsFirstFit) {
  startPool();
  // a takes pages 0 and 1, b pages 2 to 4. With a released, a single page goes to page 0 and page
  // 1 stays free; a run of three then has to start at page 5, which is b + 3 pages.
  unsigned char* a = reservePages(2);
  unsigned char* b = reservePages(3);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(releasePages(a, 2));
  EXPECT_EQ(reservePages(1), a);
  // The one free page left before b is too short for three.
  EXPECT_EQ(reservePages(3), b + 3 * pageSize());
}

TEST_F(MemoryManagerTest, CommitZeroesTheRunAndRefusesMoreThanWasReserved) {
  startPool();
  DWORD count = 0;
  unsigned char* run = reservePages(2, &count);
  ASSERT_NE(run, nullptr);
  // Filled first, so that the zeros below can only come from the commit.
  std::memset(run, 0x77, 2 * pageSize());
  EXPECT_EQ(MemoryManager::allocPages(run, 2 * pageSize(), MEM_COMMIT, &count), run);
  EXPECT_EQ(run[0], 0);
  EXPECT_EQ(run[2 * pageSize() - 1], 0);

  ::testing::internal::CaptureStdout();
  SetLastError(0xdeadbeef);
  // One byte over two pages rounds up to three, more than the two reserved; `count` still holds 2
  // and appears as dwData in the message.
  EXPECT_EQ(MemoryManager::allocPages(run, 2 * pageSize() + 1, MEM_COMMIT, &count), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
  EXPECT_THAT(capturedOutput(), HasSubstr(", Action = Commit, dwData = 0x00000002, result = 0x00000000\n"));
}

TEST_F(MemoryManagerTest, ReleaseOfAFreeFirstPageFails) {
  startPool();
  unsigned char* run = reservePages(2);
  ASSERT_NE(run, nullptr);
  ::testing::internal::CaptureStdout();
  // Pages 0 and 1 are in use, so the run to release begins at page 2, which is free.
  EXPECT_FALSE(releasePages(run + 2 * pageSize(), 1));
  std::string output = capturedOutput();
  EXPECT_THAT(output, HasSubstr("[MEM] Corrupt, Page wasn't in use! (2)\n"));
  EXPECT_THAT(output, HasSubstr(", Action = Release, dwData = 0x00000001, result = False\n"));
}

TEST_F(MemoryManagerTest, ReleaseOverAFreePageFailsAfterFreeingThePagesBeforeIt) {
  startPool();
  unsigned char* run = reservePages(2);
  unsigned char* next = reservePages(1);
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(releasePages(next, 1));
  ::testing::internal::CaptureStdout();
  // Pages 0 and 1 are in use and page 2 is free. The release works from the front and does not
  // undo its work when it meets the free page.
  EXPECT_FALSE(releasePages(run, 3));
  EXPECT_THAT(capturedOutput(), HasSubstr("[MEM] Corrupt, Page wasn't in use! (1)\n"));
  // The two pages before the free one were given back.
  EXPECT_EQ(reservePages(2), run);
}

TEST_F(MemoryManagerTest, DecommitOfAFreePageWarnsAndSucceeds) {
  startPool();
  unsigned char* run = reservePages(1);
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(releasePages(run, 1));
  ::testing::internal::CaptureStdout();
  // Unlike a release, a decommit of a free page counts as success, and the page stays free: the
  // next reservation gets it.
  EXPECT_TRUE(MemoryManager::freePages(run, pageSize(), MEM_DECOMMIT, 1));
  EXPECT_THAT(capturedOutput(), HasSubstr("[MEM] WARNING! Potential double free of 0x"));
  EXPECT_EQ(reservePages(1), run);
}

TEST_F(MemoryManagerTest, FullPoolFailsAfterOneCompaction) {
  startPool();
  std::vector<void*> blocks;
  ::testing::internal::CaptureStdout();
  // Fills the pool until the first refusal. 20 MB / 160 KB = 128 is the most that could fit; what
  // the heap needs for itself may lower the count, hence the range below.
  for (void* block; (block = MemoryManager::allocBlock(160 * 1024)) != nullptr;) blocks.push_back(block);
  std::string output = capturedOutput();
  EXPECT_GT(blocks.size(), 100u);
  EXPECT_LE(blocks.size(), 128u);
  size_t compacting = output.find("[MEM] Allocation failed, compacting...\n");
  ASSERT_NE(compacting, std::string::npos) << output;
  EXPECT_NE(output.find("[MEM] Allocation failed, compact didn't help!\n", compacting), std::string::npos);
  EXPECT_THAT(output, HasSubstr("[MEM] Out of memory, requested pages = "));
  for (void* block : blocks) MemoryManager::freeBlock(block);
  // The refused allocation must leave the heap usable: with the blocks back, the same size fits
  // again.
  void* again = MemoryManager::allocBlock(160 * 1024);
  EXPECT_NE(again, nullptr);
  MemoryManager::freeBlock(again);
}

TEST_F(MemoryManagerTest, BlockTakenBeforeThePoolGoesBackToFree) {
  void* early = MemoryManager::allocBlock(64);
  ASSERT_NE(early, nullptr);
  EXPECT_FALSE(MemoryManager::isInPool(early));
  startPool();
  EXPECT_FALSE(MemoryManager::isInPool(early));
  ::testing::internal::CaptureStdout();
  // The pool is ready by now, so freeBlock() has to go by the block's address, not by the pool's
  // state, to pick where it goes back.
  MemoryManager::freeBlock(early);
  EXPECT_THAT(capturedOutput(), Not(HasSubstr("HeapFree failed")));
}

// The clock is moved on by a helper thread while the pool waits between attempts, so the retries pass at once.
class ClockMover {
 public:
  ClockMover() : m_thread([this] {
    while (!m_stop) {
      m_clock.advance(100);
      std::this_thread::yield();
    }
  }) {
    platform::setDeviceClock(&m_clock);
  }
  ~ClockMover() {
    // The thread has to end before its clock goes away, and the device clock is reset while
    // m_clock still exists.
    m_stop = true;
    m_thread.join();
    platform::setDeviceClock(nullptr);
  }
  uint64_t now() const { return m_clock.nowMs(); }

 private:
  platform::ManualClock m_clock;
  std::atomic<bool> m_stop{false};
  // Must stay the last member: it starts running during construction and uses the two above at
  // once.
  std::thread m_thread;
};

TEST_F(MemoryManagerTest, UnobtainablePoolLeavesTheCAllocator) {
  platform::DeviceState::instance().setRefuseLargeReservations(true);
  HRESULT result;
  std::string output;
  {
    ClockMover mover;
    ::testing::internal::CaptureStdout();
    result = MemoryManager::GetInstance()->initPool();
    output = capturedOutput();
  }
  EXPECT_EQ(result, E_FAIL);
  EXPECT_THAT(output, HasSubstr("[MEM] Failed to reserve 20MB, calling SHCloseApps() and sending WM_HIBERNATE\n"));
  EXPECT_THAT(output, HasSubstr("[MEM] VirtualAlloc RESERVE failed, error code 8\n"));
  EXPECT_THAT(output, Not(HasSubstr("Base address")));
  EXPECT_FALSE(MemoryManager::isPoolReady());

  void* block = MemoryManager::allocBlock(48);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(MemoryManager::isInPool(block));
  MemoryManager::freeBlock(block);
}

TEST_F(MemoryManagerTest, ProtectorIsAskedAndTheBlockIsFreedAnyway) {
  startPool();
  struct CountingOwner : MemoryOwner {
    // 1 asks to keep the block; freeBlock() puts the question but does not obey the answer.
    int onFreeWatched(void* address) override {
      asked = address;
      ++calls;
      return 1;
    }
    void* asked = nullptr;
    int calls = 0;
  } owner;
  MemoryProtector* protector = MemoryProtector::create();
  ASSERT_NE(protector, nullptr);
  auto* block = static_cast<unsigned char*>(MemoryManager::allocBlock(64));
  ASSERT_NE(block, nullptr);
  // The block's last byte, 64 - 1 = 63, still counts as inside it.
  ASSERT_TRUE(protector->addWatchedAddress(block + 63, &owner));
  ::testing::internal::CaptureStdout();
  MemoryManager::freeBlock(block);
  EXPECT_THAT(capturedOutput(), Not(HasSubstr("HeapFree failed")));
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(owner.asked, block + 63);
  // Freed: the same slot is handed out again.
  EXPECT_EQ(MemoryManager::allocBlock(64), block);
  MemoryManager::freeBlock(block);
  MemoryProtector::destroy();
}

TEST_F(MemoryManagerTest, ThreadsShareThePool) {
  startPool();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures, t] {
      std::vector<unsigned char*> live;
      for (int i = 0; i < 2000; ++i) {
        // Sizes run from 8 to 3007 bytes and differ between threads for the same i, e.g. 8 for i =
        // 0 in thread 0 and 8 + 37 + 22 = 67 for i = 1 in thread 2.
        size_t size = 8 + (i * 37 + t * 11) % 3000;
        auto* block = static_cast<unsigned char*>(MemoryManager::allocBlock(size));
        if (!block || !MemoryManager::isInPool(block)) {
          ++failures;
          continue;
        }
        // The thread's number marks the block. Once more than 20 are held, the oldest one's mark
        // is read back before it is freed, so a block handed to two threads at once can show as a
        // failure.
        block[0] = static_cast<unsigned char>(t);
        live.push_back(block);
        if (live.size() > 20) {
          if (live.front()[0] != t) ++failures;
          MemoryManager::freeBlock(live.front());
          live.erase(live.begin());
        }
      }
      for (unsigned char* block : live) MemoryManager::freeBlock(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// A plain test, not the fixture, whose SetUp() would already have created an instance.
TEST(MemoryManagerLifecycle, CallsWithoutAnInstanceAreReported) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(MemoryManager::GetInstance(), nullptr);
  std::string output = capturedOutput();
  EXPECT_THAT(output, HasSubstr("[MEM] ERROR! GetInstance() called before we're created!\n"));

  MemoryManager::create();
  MemoryManager* instance = MemoryManager::GetInstance();
  ASSERT_NE(instance, nullptr);
  MemoryManager::destroy();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(instance->Release(), E_FAIL);
  EXPECT_THAT(capturedOutput(), HasSubstr("[MEM] ERROR! Release called without instance!\n"));
}

}  // namespace
