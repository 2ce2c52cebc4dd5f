/*
 * Carries chunks from a pushing thread to a sink through slots allocated up front. push chooses a
 * pool by size, fills a free slot and signals the data event; flush, on the writer's thread or the
 * caller's, offers the used slots to the sink and goes round again for those refused. The write
 * positions are unguarded, so only one thread may push at a time. The destructor still empties the
 * ring into the sink, so the sink must outlive the writer, and pushing must have ended before the
 * buffers are freed.
 */
#include "AsyncDataWriter.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "runtime/Log.h"
#include "runtime/MemoryManager.h"

AsyncDataWriter::AsyncDataWriter(DataSink* sink, Thread thread) : m_ownThread(thread == Thread::Own), m_sink(sink) {
  // The data event resets itself on each wake-up; the slot-free event stays set until flush resets
  // it, and starts set because every slot is free.
  m_dataEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_slotFreeEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  Log(__FILE__, __LINE__, LOG_INFO, "[ASYNC] Number of buffers %d, total buffersize %d\n", static_cast<int>(kSlotCount),
      static_cast<int>(kTotalBufferSize));
  DWORD first = 0;
  for (int i = 0; i < kPoolCount; ++i) {
    m_pools[i].slotCount = kPools[i].slots;
    m_pools[i].firstSlot = first;
    m_pools[i].maxChunk = kPools[i].chunkCapacity;
    m_pools[i].limit = kPools[i].limit;
    first += kPools[i].slots;
  }
  void* table = MemoryManager::allocBlock(sizeof(ChunkSlot) * kSlotCount);
  // On failure m_slots stays null, which makes push answer false and flush answer 0, and no thread
  // is started.
  if (!table || !m_dataEvent || !m_slotFreeEvent) {
    if (table) MemoryManager::freeBlock(table);
    puts("[ASYNC] Cannot allocate buffer memory! Aborting!");
    return;
  }
  m_slots = static_cast<ChunkSlot*>(table);
  // The block is raw memory, so each slot is constructed in place; the destructor has to destroy
  // them by hand before freeing it.
  for (DWORD i = 0; i < kSlotCount; ++i) new (&m_slots[i]) ChunkSlot();
  m_memory = static_cast<BYTE*>(MemoryManager::allocBlock(kTotalBufferSize));
  if (m_memory) {
    BYTE* next = m_memory;
    // The pools share one block back to back: 448 * 8192 + 29 * 65536 + 32 * 153600 = 10485760,
    // exactly kTotalBufferSize.
    for (const SlotPool& pool : m_pools) {
      for (DWORD i = 0; i < pool.slotCount; ++i) {
        m_slots[pool.firstSlot + i].buffer = next;
        m_slots[pool.firstSlot + i].capacity = pool.maxChunk;
        next += pool.maxChunk;
      }
    }
  }
  if (!m_ownThread) return;
  m_thread = CreateThread(nullptr, 0, threadProc, this, 0, &m_threadId);
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] AsyncDataWriter created (0x%08x)\n", static_cast<unsigned>(m_threadId));
}

AsyncDataWriter::~AsyncDataWriter() {
  m_running.store(false);
  // Wakes a writer that is waiting for data, which would otherwise never see that m_running is
  // false.
  if (m_dataEvent) SetEvent(m_dataEvent);
  if (m_thread) {
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
  } else {
    // Without a thread of its own the writer empties the ring here, on the destroying thread.
    while (flush() != 0) {
    }
  }
  if (m_dataEvent) CloseHandle(m_dataEvent);
  if (m_slotFreeEvent) CloseHandle(m_slotFreeEvent);
  if (m_slots) {
    for (DWORD i = 0; i < kSlotCount; ++i) m_slots[i].~ChunkSlot();
    MemoryManager::freeBlock(m_slots);
  }
  if (m_memory) MemoryManager::freeBlock(m_memory);
  printf("[ASYNC] Max buffer usage: %d\n", static_cast<int>(m_maxUsage.load()));
  if (m_dataLost.load()) puts("[ASYNC] Data was lost during this run!");
}

DWORD WINAPI AsyncDataWriter::threadProc(LPVOID self) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const DWORD code = static_cast<AsyncDataWriter*>(self)->run();
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] AsyncDataWriter quit with %d\n", static_cast<int>(code));
  CoUninitialize();
  return code;
}

DWORD AsyncDataWriter::run() {
  while (m_running.load()) {
    // Several pushes may merge into one wake-up. Nothing is left behind, since flush looks at the
    // pending counts, not at the number of signals.
    WaitForSingleObject(m_dataEvent, INFINITE);
    flush();
  }
  // Whatever is still in the ring goes to the sink before the writer goes away; push takes nothing new by now.
  while (flush() != 0) {
  }
  return 0;
}

// The flag is never cleared; from then on flush drops every chunk the sink refuses instead of
// keeping it for another pass.
void AsyncDataWriter::markLost() {
  m_dataLost.store(true);
  m_lostChunks.fetch_add(1);
}

bool AsyncDataWriter::push(const BYTE* data, DWORD offset, DWORD size) {
  if (!data || size == 0 || !m_sink || !m_memory || !m_slots) return false;
  if (!m_running.load()) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "Got data during shutdown, ignoring!");
    return false;
  }
  int index = -1;
  for (int i = 0; i < kPoolCount; ++i) {
    // Capacities rise from pool to pool, so the first fit is the smallest: 8192 bytes go to pool
    // 0, 8193 to pool 1, and 153601 fit none. A full pool does not spill over into a larger one.
    if (size <= m_pools[i].maxChunk) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    // No slot can ever hold it, whether or not the writer waits: it is lost, and the recording must stop.
    puts("[ASYNC] WARNING! Chunk larger than any buffer, data lost!");
    markLost();
    return false;
  }
  SlotPool& pool = m_pools[index];
  for (;;) {
    for (DWORD tried = 0; tried < pool.slotCount; ++tried) {
      ChunkSlot& slot = m_slots[pool.firstSlot + pool.writeIndex];
      pool.writeIndex = (pool.writeIndex + 1) % pool.slotCount;
      // Pairs with the release store in flush, so the sink has finished with the buffer before it
      // is overwritten.
      if (slot.used.load(std::memory_order_acquire) != 0) continue;
      std::memcpy(slot.buffer, data, size);
      slot.offset = offset;
      // Counted before the slot shows as used, so the writer never empties a slot it has not counted.
      const int32_t pending = pool.pendingCount.fetch_add(1) + 1;
      pool.pendingBytes.fetch_add(size);
      slot.used.store(size, std::memory_order_release);
      SetEvent(m_dataEvent);
      printf("[ASYNC] Used buffer %d (%d of %d, limit %d)\n", index, static_cast<int>(pending),
             static_cast<int>(pool.slotCount), static_cast<int>(pool.limit));
      // With a limit of 20, the chunk that makes 20 pending is stored and still answers false.
      return pending < pool.limit;
    }
    if (m_async.load()) {
      puts("[ASYNC] WARNING! Ringbuffer overflow, data lost!");
      markLost();
      return false;
    }
    puts("[ASYNC] WARNING! Ringbuffer was full, waiting for available slot...");
    // The writer is woken before the wait, as only flush empties slots; it must run on another
    // thread. After the wait the whole pool is searched again, and m_async is read afresh.
    SetEvent(m_dataEvent);
    WaitForSingleObject(m_slotFreeEvent, INFINITE);
  }
}

void AsyncDataWriter::setAsync(bool flag) {
  puts(flag ? "[ASYNC] Asynchronous operation enabled!" : "[ASYNC] Asynchronous operation disabled!");
  printf("[ASYNC] Max buffer usage up to this point: %d\n", static_cast<int>(m_maxUsage.load()));
  m_async.store(flag);
}

// Chunks can be refused because pools are walked by size, not offset. Say 60000 bytes at offset 0
// lie in pool 1 and 4000 at offset 60000 in pool 0: pass one refuses the 4000 and takes the 60000,
// less than the 64000 pending, so pass two runs and takes the rest.
DWORD AsyncDataWriter::flush() {
  if (!m_slots || !m_sink) return 0;
  ResetEvent(m_slotFreeEvent);
  puts("[ASYNC] Flushing data -->");
  const DWORD start = GetTickCount();
  DWORD emptied = 0;
  for (;;) {
    int64_t pendingBytes = 0;
    int32_t pendingCount = 0;
    for (SlotPool& pool : m_pools) {
      if (pool.pendingBytes.load() < 0) pool.pendingBytes.store(0);
      pendingBytes += pool.pendingBytes.load();
      pendingCount += pool.pendingCount.load();
    }
    if (pendingCount <= 0) break;
    printf("[ASYNC] %d slots with total of %d bytes pending for this run...\n", static_cast<int>(pendingCount),
           static_cast<int>(pendingBytes));
    DWORD passEmptied = 0;
    DWORD passOffered = 0;
    int64_t passBytes = 0;
    const uint32_t offered = pendingBytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(pendingBytes);
    for (SlotPool& pool : m_pools) {
      // At most one tour of the pool, so a refused slot is not offered twice in the same pass.
      for (DWORD step = 0; step < pool.slotCount && pool.pendingCount.load() > 0; ++step) {
        ChunkSlot& slot = m_slots[pool.firstSlot + pool.readIndex];
        pool.readIndex = (pool.readIndex + 1) % pool.slotCount;
        const DWORD used = slot.used.load(std::memory_order_acquire);
        if (used == 0) continue;
        ++passOffered;
        const bool accepted = m_sink->onData(slot, offered) != 0;
        // A refused slot stays used and counted, so the next pass finds it again.
        if (!accepted && !m_dataLost.load()) continue;
        if (!accepted) m_lostChunks.fetch_add(1);
        pool.pendingCount.fetch_sub(1);
        pool.pendingBytes.fetch_sub(used);
        slot.used.store(0, std::memory_order_release);
        ++passEmptied;
        passBytes += used;
      }
    }
    emptied += passEmptied;
    // A chunk counted but not yet in its slot is being pushed right now; its push wakes the writer again.
    if (passOffered == 0) break;
    // A whole pass without progress would repeat for ever. Setting the flag makes the next pass
    // drop and count whatever is refused again.
    if (passEmptied == 0) {
      m_dataLost.store(true);
      puts("[ASYNC] Data lost! onData() wouldn't accept any input");
      continue;
    }
    if (passBytes >= pendingBytes) break;
    puts("[ASYNC] Data out of order, rerunning loop!");
  }
  SetEvent(m_slotFreeEvent);
  puts("[ASYNC] Flushing data <--");
  printf("[ASYNC] %d buffers emptied, took %d ms\n", static_cast<int>(emptied),
         static_cast<int>(GetTickCount() - start));
  // The peak is the most slots emptied by a single flush, not the most in use at one moment.
  if (emptied > m_maxUsage.load()) m_maxUsage.store(emptied);
  return emptied;
}
