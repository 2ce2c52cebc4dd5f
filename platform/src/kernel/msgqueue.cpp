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
  std::map<std::u16string, std::weak_ptr<MsgQueue>> queues;
};

QueueNames& queueNames() {
  static QueueNames* s_names = new QueueNames;
  return *s_names;
}

}  // namespace

void MsgQueue::push(const void* data, DWORD size, DWORD flags) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  m_messages.push_back(Message{std::vector<uint8_t>(bytes, bytes + size), flags});
  wakeEnds();
}

void MsgQueue::pop() {
  m_messages.pop_front();
  wakeEnds();
}

void MsgQueue::detach(MsgQueueEnd* end) { m_ends.erase(std::remove(m_ends.begin(), m_ends.end(), end), m_ends.end()); }

void MsgQueue::wakeEnds() {
  for (MsgQueueEnd* end : m_ends) end->changed();
}

MsgQueueEnd::MsgQueueEnd(std::shared_ptr<MsgQueue> queue, bool readAccess)
    : m_queue(std::move(queue)), m_readAccess(readAccess) {
  std::lock_guard<std::mutex> guard(waitLock());
  m_queue->attach(this);
}

MsgQueueEnd::~MsgQueueEnd() {
  std::lock_guard<std::mutex> guard(waitLock());
  m_queue->detach(this);
}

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
    std::erase_if(names.queues, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<MsgQueue>& known = names.queues[key];
    queue = known.lock();
    if (queue) {
      error = ERROR_ALREADY_EXISTS;
    } else {
      queue = std::make_shared<MsgQueue>(options->dwMaxMessages, options->cbMaxMessage);
      known = queue;
    }
  }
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
  const uint64_t deadline = deadlineFromTimeout(timeout);
  std::shared_ptr<Waitable> reader;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(waitLock());
      MsgQueue& q = end->queue();
      if (!q.empty()) {
        const MsgQueue::Message& message = q.front();
        const DWORD size = static_cast<DWORD>(message.data.size());
        if (size > bufferSize) {
          *bytesRead = size;
          SetLastError(ERROR_INSUFFICIENT_BUFFER);
          return FALSE;
        }
        if (size != 0) std::memcpy(buffer, message.data.data(), size);
        *bytesRead = size;
        if (flags) *flags = message.flags;
        q.pop();
        return TRUE;
      }
    }
    if (timeout == 0 || deviceClock().nowMs() >= deadline) break;
    // A reading end of the same queue, whatever this handle's access, is signalled once a message arrives.
    if (!reader) reader = std::make_shared<MsgQueueEnd>(end->sharedQueue(), true);
    if (waitForAny({reader}, deadline) < 0) break;
  }
  SetLastError(ERROR_TIMEOUT);
  return FALSE;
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
  if (dataSize > end->queue().maxMessageSize()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const uint64_t deadline = deadlineFromTimeout(timeout);
  std::shared_ptr<Waitable> writer;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(waitLock());
      MsgQueue& q = end->queue();
      if (!q.full()) {
        q.push(buffer, dataSize, flags);
        return TRUE;
      }
    }
    if (timeout == 0 || deviceClock().nowMs() >= deadline) break;
    if (!writer) writer = std::make_shared<MsgQueueEnd>(end->sharedQueue(), false);
    if (waitForAny({writer}, deadline) < 0) break;
  }
  SetLastError(ERROR_TIMEOUT);
  return FALSE;
}

BOOL CloseMsgQueue(HANDLE queue) {
  if (!lookupHandleAs<MsgQueueEnd>(queue) || !removeHandle(queue)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
