// Point-to-point message queues: a bounded queue of messages of at most a fixed size, read and written through
// handles. A reading handle is signalled while a message is queued, a writing handle while there is room.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "kernel/Waitable.h"

namespace platform {

class MsgQueueEnd;

class MsgQueue {
 public:
  // maxMessages 0 for no limit.
  MsgQueue(DWORD maxMessages, DWORD maxMessageSize) : m_maxMessages(maxMessages), m_maxMessageSize(maxMessageSize) {}

  DWORD maxMessageSize() const { return m_maxMessageSize; }

  // All below with waitLock() held.
  bool empty() const { return m_messages.empty(); }
  bool full() const { return m_maxMessages != 0 && m_messages.size() >= m_maxMessages; }
  // Appends a message that fits (size checked by the caller) to a queue that is not full.
  void push(const void* data, DWORD size, DWORD flags);
  struct Message {
    std::vector<uint8_t> data;
    DWORD flags;
  };
  const Message& front() const { return m_messages.front(); }
  void pop();

  void attach(MsgQueueEnd* end) { m_ends.push_back(end); }
  void detach(MsgQueueEnd* end);

 private:
  void wakeEnds();

  const DWORD m_maxMessages;
  const DWORD m_maxMessageSize;
  std::deque<Message> m_messages;
  std::vector<MsgQueueEnd*> m_ends;
};

class MsgQueueEnd final : public Waitable {
 public:
  MsgQueueEnd(std::shared_ptr<MsgQueue> queue, bool readAccess);
  ~MsgQueueEnd() override;
  const char* kindName() const override { return "message queue"; }
  bool isSignalled(DWORD) const override { return m_readAccess ? !m_queue->empty() : !m_queue->full(); }

  MsgQueue& queue() const { return *m_queue; }
  const std::shared_ptr<MsgQueue>& sharedQueue() const { return m_queue; }
  // With waitLock() held, after the queue changed.
  void changed() { wakeWaiters(); }

 private:
  const std::shared_ptr<MsgQueue> m_queue;
  const bool m_readAccess;
};

// Writes a message without waiting; false when it does not fit or the queue is full. Used by the platform's
// own writers (power notifications).
bool postToQueue(MsgQueue& queue, const void* data, DWORD size);

}  // namespace platform
