// Gets a recording's chunks from the driver's callback thread into the clip file without holding that thread up:
// push copies each chunk into a free slot of a 10 MB ring and returns; the writer's own thread empties the slots
// in file-offset order through the sink.
//
// The ring has three pools of slots by chunk size (8 KB, 64 KB, 150 KB), so small chunks do not take up large
// slots. A pool holding its limit of unwritten chunks asks for the recording to stop (push answers false, the
// chunk is kept). A chunk that fits no slot, or finds its pool full while the writer is asynchronous, is lost
// and counted; push never waits then. Only after setAsync(false) (the stream is being ended and every chunk
// matters) does push wait for a slot to come free.
//
// Each slot is filled by push only while its used size is 0 and emptied by the writer only while it is not; the
// two events carry the wake-ups.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

struct ChunkSlot {
  BYTE* buffer = nullptr;
  DWORD capacity = 0;
  std::atomic<DWORD> used{0};
  DWORD offset = 0;
};

// Where the writer hands each buffered chunk.
class DataSink {
 public:
  virtual ~DataSink() = default;
  // 1: taken (written, or dropped for good); 0: not writable yet (its offset lies beyond what is written).
  // pendingBytes: what the ring still holds, this chunk included.
  virtual uint32_t onData(const ChunkSlot& slot, uint32_t pendingBytes) = 0;
};

struct SlotPool {
  DWORD writeIndex = 0;  // push's own
  DWORD readIndex = 0;   // the writer's own
  std::atomic<int32_t> pendingCount{0};
  std::atomic<int64_t> pendingBytes{0};
  DWORD slotCount = 0;
  DWORD firstSlot = 0;
  DWORD maxChunk = 0;
  int32_t limit = 0;
};

class AsyncDataWriter {
 public:
  static constexpr DWORD kSlotCount = 509;
  static constexpr DWORD kTotalBufferSize = 0xA00000;
  static constexpr int kPoolCount = 3;
  struct PoolLayout {
    DWORD slots;
    DWORD chunkCapacity;
    int32_t limit;
  };
  static constexpr PoolLayout kPools[kPoolCount] = {{448, 0x2000, 400}, {29, 0x10000, 20}, {32, 0x25800, 20}};

  // Thread::Own starts the writer's thread; with Thread::Caller nothing runs on its own and whoever owns the
  // writer calls flush (tests that script the order of pushes and flushes).
  enum class Thread { Own, Caller };
  explicit AsyncDataWriter(DataSink* sink, Thread thread = Thread::Own);
  ~AsyncDataWriter();
  AsyncDataWriter(const AsyncDataWriter&) = delete;
  AsyncDataWriter& operator=(const AsyncDataWriter&) = delete;

  // The writer's thread runs (false: the slot table could not be had).
  bool isRunning() const { return m_thread != nullptr || (m_slots && m_ownThread == false); }
  // The driver's callback thread. False: the recording must stop (pool at its limit, chunk lost, no memory).
  bool push(const BYTE* data, DWORD offset, DWORD size);
  void setAsync(bool flag);
  // The writer's thread (also called directly by tests): writes what is pending; answers the slots emptied.
  DWORD flush();

  bool dataLost() const { return m_dataLost.load(); }
  DWORD lostChunks() const { return m_lostChunks.load(); }
  DWORD maxUsage() const { return m_maxUsage.load(); }
  int32_t pendingCount(int pool) const { return m_pools[pool].pendingCount.load(); }

 private:
  static DWORD WINAPI threadProc(LPVOID self);
  DWORD run();
  void markLost();

  bool m_ownThread = true;
  HANDLE m_dataEvent = nullptr;
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  std::atomic<bool> m_running{true};
  BYTE* m_memory = nullptr;
  DataSink* m_sink;
  HANDLE m_slotFreeEvent = nullptr;
  ChunkSlot* m_slots = nullptr;
  SlotPool m_pools[kPoolCount];
  std::atomic<DWORD> m_maxUsage{0};
  std::atomic<bool> m_dataLost{false};
  std::atomic<bool> m_async{true};
  std::atomic<DWORD> m_lostChunks{0};
};
