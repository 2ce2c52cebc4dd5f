// The writer's ring: which pool takes a chunk, when push asks for the recording to stop, what is lost, and the
// order in which the slots reach the sink.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/AsyncDataWriter.h"

namespace {

// Takes a chunk only once everything before its offset has been taken, like the clip file.
class OrderedSink : public DataSink {
 public:
  uint32_t onData(const ChunkSlot& slot, uint32_t) override {
    std::lock_guard lock(m_mutex);
    ++m_offers;
    if (slot.offset > m_written) return 0;
    m_offsets.push_back(slot.offset);
    m_firstBytes.push_back(slot.buffer[0]);
    const uint64_t end = static_cast<uint64_t>(slot.offset) + slot.used.load();
    if (end > m_written) m_written = static_cast<DWORD>(end);
    return 1;
  }
  std::vector<DWORD> offsets() {
    std::lock_guard lock(m_mutex);
    return m_offsets;
  }
  std::vector<BYTE> firstBytes() {
    std::lock_guard lock(m_mutex);
    return m_firstBytes;
  }
  DWORD written() {
    std::lock_guard lock(m_mutex);
    return m_written;
  }
  int offers() {
    std::lock_guard lock(m_mutex);
    return m_offers;
  }

 private:
  std::mutex m_mutex;
  std::vector<DWORD> m_offsets;
  std::vector<BYTE> m_firstBytes;
  DWORD m_written = 0;
  int m_offers = 0;
};

std::vector<BYTE> chunk(size_t size, BYTE fill) {
  return std::vector<BYTE>(size, fill);
}

class ManualWriter : public ::testing::Test {
 protected:
  OrderedSink sink;
  AsyncDataWriter writer{&sink, AsyncDataWriter::Thread::Caller};
};

TEST_F(ManualWriter, ChunksOutOfOrderAreWrittenInOffsetOrderAfterOneRerun) {
  auto a = chunk(8192, 1), b = chunk(8192, 3), c = chunk(8192, 2);
  ASSERT_TRUE(writer.push(a.data(), 0, 8192));
  ASSERT_TRUE(writer.push(b.data(), 16384, 8192));
  ASSERT_TRUE(writer.push(c.data(), 8192, 8192));
  EXPECT_EQ(writer.flush(), 3u);
  EXPECT_EQ(sink.offsets(), (std::vector<DWORD>{0, 8192, 16384}));
  EXPECT_EQ(sink.firstBytes(), (std::vector<BYTE>{1, 2, 3}));
  // The chunk at 16384 was offered once too early, then again in the rerun.
  EXPECT_EQ(sink.offers(), 4);
  EXPECT_FALSE(writer.dataLost());
}

struct PoolCase {
  const char* name;
  DWORD size;
  int pool;
};

class PoolChoice : public ManualWriter, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(PoolChoice, AChunkGoesToTheFirstPoolThatHoldsIt) {
  auto data = chunk(GetParam().size, 7);
  ASSERT_TRUE(writer.push(data.data(), 0, GetParam().size));
  for (int pool = 0; pool < AsyncDataWriter::kPoolCount; ++pool)
    EXPECT_EQ(writer.pendingCount(pool), pool == GetParam().pool ? 1 : 0) << "pool " << pool;
  EXPECT_EQ(writer.flush(), 1u);
  EXPECT_EQ(sink.written(), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PoolChoice,
                         ::testing::Values(PoolCase{"OneByte", 1, 0}, PoolCase{"Exactly8K", 0x2000, 0},
                                           PoolCase{"Nine_K", 9 * 1024, 1}, PoolCase{"Exactly64K", 0x10000, 1},
                                           PoolCase{"Above64K", 0x10001, 2}, PoolCase{"Exactly150K", 0x25800, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualWriter, AChunkBiggerThanAnySlotIsLostAndStopsTheRecording) {
  auto big = chunk(160 * 1024, 9);
  EXPECT_FALSE(writer.push(big.data(), 0, static_cast<DWORD>(big.size())));
  EXPECT_TRUE(writer.dataLost());
  EXPECT_EQ(writer.lostChunks(), 1u);
  for (int pool = 0; pool < AsyncDataWriter::kPoolCount; ++pool) EXPECT_EQ(writer.pendingCount(pool), 0);
}

TEST_F(ManualWriter, AChunkBiggerThanAnySlotIsRefusedAlsoWhileWaitingForSlots) {
  writer.setAsync(false);
  auto big = chunk(0x25801, 9);
  // Refused at once: no slot could ever take it, so waiting would never end.
  EXPECT_FALSE(writer.push(big.data(), 0, static_cast<DWORD>(big.size())));
  EXPECT_TRUE(writer.dataLost());
}

TEST_F(ManualWriter, The400thPendingSmallChunkAsksToStopButIsKept) {
  auto data = chunk(8192, 5);
  for (DWORD i = 0; i < 399; ++i) ASSERT_TRUE(writer.push(data.data(), i * 8192, 8192)) << i;
  EXPECT_FALSE(writer.push(data.data(), 399 * 8192, 8192));
  EXPECT_EQ(writer.pendingCount(0), 400);
  EXPECT_EQ(writer.flush(), 400u);
  EXPECT_EQ(sink.written(), 400u * 8192);
  EXPECT_FALSE(writer.dataLost());
}

TEST_F(ManualWriter, AFullPoolLosesTheChunkWithoutWaiting) {
  auto data = chunk(0x10000, 5);
  // Pool 1 has 29 slots and a limit of 20: from the 20th on push asks to stop, from the 30th the chunk is lost.
  for (DWORD i = 0; i < 29; ++i) writer.push(data.data(), i * 0x10000, 0x10000);
  EXPECT_FALSE(writer.dataLost());
  EXPECT_FALSE(writer.push(data.data(), 29 * 0x10000, 0x10000));
  EXPECT_TRUE(writer.dataLost());
  EXPECT_EQ(writer.lostChunks(), 1u);
  EXPECT_EQ(writer.flush(), 29u);
  EXPECT_EQ(sink.written(), 29u * 0x10000);
}

TEST_F(ManualWriter, AChunkTheSinkNeverTakesIsDroppedAndTheRestWritten) {
  auto data = chunk(100, 5);
  ASSERT_TRUE(writer.push(data.data(), 0, 100));
  ASSERT_TRUE(writer.push(data.data(), 5000, 100));  // a gap that never fills
  EXPECT_EQ(writer.flush(), 2u);
  EXPECT_TRUE(writer.dataLost());
  EXPECT_EQ(sink.offsets(), (std::vector<DWORD>{0}));
}

TEST_F(ManualWriter, NothingIsTakenWithoutDataOrSize) {
  auto data = chunk(10, 1);
  EXPECT_FALSE(writer.push(nullptr, 0, 10));
  EXPECT_FALSE(writer.push(data.data(), 0, 0));
  EXPECT_EQ(writer.flush(), 0u);
}

TEST(ThreadedWriter, EveryChunkReachesTheSinkInOrderAndTheDestructorDrainsTheRest) {
  OrderedSink sink;
  std::vector<BYTE> data(4096);
  const DWORD chunks = 2000;  // 8 MB through a ring of 448 small slots: the writer must keep up
  {
    AsyncDataWriter writer(&sink);
    ASSERT_TRUE(writer.isRunning());
    writer.setAsync(false);  // waits for a slot instead of losing: every chunk must arrive
    for (DWORD i = 0; i < chunks; ++i) {
      data[0] = static_cast<BYTE>(i);
      writer.push(data.data(), i * 4096, 4096);
    }
    EXPECT_FALSE(writer.dataLost());
  }
  auto offsets = sink.offsets();
  ASSERT_EQ(offsets.size(), chunks);
  for (DWORD i = 0; i < chunks; ++i) ASSERT_EQ(offsets[i], i * 4096) << i;
  auto first = sink.firstBytes();
  for (DWORD i = 0; i < chunks; ++i) ASSERT_EQ(first[i], static_cast<BYTE>(i)) << i;
}

}  // namespace
