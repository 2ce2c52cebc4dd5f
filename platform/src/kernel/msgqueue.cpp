// CreateMsgQueue, ReadMsgQueue, WriteMsgQueue and CloseMsgQueue.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "kernel/DeadlineWait.h"
#include "kernel/MsgQueue.h"
#include "kernel/Trace.h"
#include "platform/kernel.h"
#include "platform/wstring.h"

namespace platform {
namespace {

constexpr DWORD kOptionsSizeOnThePhone = 20;

// Named queues of the process: both ends of a queue are created with its name.
struct QueueNames {
  std::mutex mutex;
  // Weak, so that the table alone never keeps a queue alive; its ends do.
  std::map<std::u16string, std::weak_ptr<MsgQueue>> queues;
};

QueueNames& queueNames() {
  static QueueNames* s_names = new QueueNames;
  return *s_names;
}

enum class QueueSide { Read, Write };

// Calls attempt(queue) with waitLock() held until it answers true, waiting between tries until the queue has
// a message (Read) or room (Write). False when the timeout passes first.
template <class Attempt>
bool retryUntilDone(const MsgQueueEnd& end, QueueSide side, DWORD timeout, Attempt attempt) {
  // Computed once, so that going round the loop again does not restart the timeout.
  const uint64_t deadline = deadlineFromTimeout(timeout);
  // An end of the same queue that is signalled for the side asked for, whatever the caller's handle is.
  std::shared_ptr<Waitable> ready;
  // A wake-up is only a hint: another thread may take the message or the room before this one gets
  // the lock, so each wake-up leads to a new attempt.
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(waitLock());
      // Tried before the timeout is looked at, so a timeout of 0 still gets one attempt.
      if (attempt(end.queue())) return true;
    }
    if (timeout == 0 || deviceClock().nowMs() >= deadline) return false;
    // Made only once an attempt has failed, and outside the guarded block, because the constructor
    // takes waitLock() itself and the lock is not recursive. The new end attaches to the queue, so
    // pushes and pops reach it.
    if (!ready) ready = std::make_shared<MsgQueueEnd>(end.sharedQueue(), side == QueueSide::Read);
    if (waitForAny({ready}, deadline).index < 0) return false;
  }
}

}  // namespace

void MsgQueue::push(const void* data, DWORD size, DWORD flags) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller may reuse its buffer at once. A null pointer is fine when
  // the size is 0.
  m_messages.push_back(Message{std::vector<uint8_t>(bytes, bytes + size), flags});
  wakeEnds();
}

void MsgQueue::pop() {
  m_messages.pop_front();
  wakeEnds();
}

void MsgQueue::detach(MsgQueueEnd* end) { m_ends.erase(std::remove(m_ends.begin(), m_ends.end(), end), m_ends.end()); }

void MsgQueue::wakeEnds() {
  // Every end is told of every change, since a push affects readers and a pop affects writers. The
  // raw pointers stay valid because ends attach and detach under waitLock(), which must be held
  // here too.
  for (MsgQueueEnd* end : m_ends) end->changed();
}

MsgQueueEnd::MsgQueueEnd(std::shared_ptr<MsgQueue> queue, bool readAccess)
    : m_queue(std::move(queue)), m_readAccess(readAccess) {
  std::lock_guard<std::mutex> guard(waitLock());
  m_queue->attach(this);
}

MsgQueueEnd::~MsgQueueEnd() {
  // The last reference to an end must not be dropped while waitLock() is held, or this line
  // deadlocks.
  std::lock_guard<std::mutex> guard(waitLock());
  m_queue->detach(this);
}

// Never waits for room: a message that is too large or meets a full queue is refused with false.
bool postToQueue(MsgQueue& queue, const void* data, DWORD size) {
  if (size > queue.maxMessageSize()) return false;
  std::lock_guard<std::mutex> guard(waitLock());
  if (queue.full()) return false;
  queue.push(data, size, 0);
  return true;
}

}  // namespace platform

using namespace platform;

HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options) {
  if (!options || (options->dwSize != kOptionsSizeOnThePhone && options->dwSize != sizeof(MSGQUEUEOPTIONS)) ||
      options->cbMaxMessage == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (options->dwFlags & ~static_cast<DWORD>(MSGQUEUE_NOPRECOMMIT | MSGQUEUE_ALLOW_BROKEN)) {
    traceUnsupported("CreateMsgQueue", "flags");
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const bool read = options->bReadAccess != FALSE;
  const size_t length = name ? w16len(name) : 0;
  if (length > MAX_PATH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An unnamed queue skips the table, so no other create can find it.
  if (length == 0) {
    SetLastError(ERROR_SUCCESS);
    return insertHandle(std::make_shared<MsgQueueEnd>(
        std::make_shared<MsgQueue>(options->dwMaxMessages, options->cbMaxMessage), read));
  }
  std::u16string key(name, length);
  std::shared_ptr<MsgQueue> queue;
  DWORD error = ERROR_SUCCESS;
  {
    QueueNames& names = queueNames();
    std::lock_guard<std::mutex> guard(names.mutex);
    // Entries whose queue has died are swept on each named create, so old names do not pile up.
    std::erase_if(names.queues, [](const auto& entry) { return entry.second.expired(); });
    // A name not seen before gets an empty entry here, which locks to null and is then filled in
    // below.
    std::weak_ptr<MsgQueue>& known = names.queues[key];
    queue = known.lock();
    // The existing queue keeps its own limits; the message count and size passed in this call are
    // ignored.
    if (queue) {
      error = ERROR_ALREADY_EXISTS;
    } else {
      queue = std::make_shared<MsgQueue>(options->dwMaxMessages, options->cbMaxMessage);
      known = queue;
    }
  }
  // Done after the table's mutex is released, as the end's constructor takes waitLock() and the
  // two locks are thus never nested.
  HANDLE handle = insertHandle(std::make_shared<MsgQueueEnd>(std::move(queue), read));
  SetLastError(error);
  return handle;
}

BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout, DWORD* flags) {
  auto end = lookupHandleAs<MsgQueueEnd>(queue);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!buffer || !bytesRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  const bool done = retryUntilDone(*end, QueueSide::Read, timeout, [&](MsgQueue& q) {
    if (q.empty()) return false;
    const MsgQueue::Message& message = q.front();
    const DWORD size = static_cast<DWORD>(message.data.size());
    *bytesRead = size;
    // The message stays queued and the attempt counts as done, so the caller can retry with more
    // room. A 12-byte message read into 8 bytes sets *bytesRead to 12 and fails; a second read
    // with 12 bytes can then fetch it.
    if (size > bufferSize) {
      error = ERROR_INSUFFICIENT_BUFFER;
      return true;
    }
    // The copy has to come before pop(), which destroys the message that `message` refers to.
    if (size != 0) std::memcpy(buffer, message.data.data(), size);
    if (flags) *flags = message.flags;
    q.pop();
    return true;
  });
  if (!done) error = ERROR_TIMEOUT;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL WriteMsgQueue(HANDLE queue, LPVOID buffer, DWORD dataSize, DWORD timeout, DWORD flags) {
  auto end = lookupHandleAs<MsgQueueEnd>(queue);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((!buffer && dataSize != 0) || (flags & ~static_cast<DWORD>(MSGQUEUE_MSGALERT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Tested before any waiting, because a message over the limit would not fit however empty the
  // queue became.
  if (dataSize > end->queue().maxMessageSize()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const bool done = retryUntilDone(*end, QueueSide::Write, timeout, [&](MsgQueue& q) {
    if (q.full()) return false;
    q.push(buffer, dataSize, flags);
    return true;
  });
  if (!done) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

BOOL CloseMsgQueue(HANDLE queue) {
  // The kind is checked first so that a handle to some other object is not closed by mistake.
  // removeHandle can still fail if another thread closed the handle in between.
  if (!lookupHandleAs<MsgQueueEnd>(queue) || !removeHandle(queue)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
