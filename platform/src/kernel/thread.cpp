// Threads: CreateThread and the calls on thread handles, the calling thread's id and last error, and the
// thread hooks the module loader uses.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "internal/ThreadHooks.h"
#include "kernel/KernelErrors.h"
#include "kernel/ThreadObject.h"
#include "kernel/Trace.h"
#include "platform/kernel.h"

namespace platform {
namespace {

constexpr DWORD kStackSizeIsReservation = 0x00010000;
constexpr size_t kSmallestStack = 1024 * 1024;
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
const HANDLE kCurrentProcessPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

std::atomic<DWORD> s_nextThreadId{1};
std::atomic<ThreadHook> s_onStart{nullptr};
std::atomic<ThreadHook> s_onExit{nullptr};

void runHook(const std::atomic<ThreadHook>& hook) {
  if (ThreadHook call = hook.load(std::memory_order_acquire)) call();
}

// Per-thread state of the kernel. For a thread the platform did not start, its end (the destruction of this
// record) is what signals its thread object.
struct ThreadState {
  std::shared_ptr<ThreadObject> object;
  DWORD id = 0;
  DWORD lastError = 0;
  bool attached = false;  // the start hook ran for a thread the platform did not start
  bool exitRequested = false;
  DWORD requestedExitCode = 0;

  ~ThreadState() {
    // A thread the platform started has ended already, in its ExitGuard.
    if (object && object->created()) return;
    if (attached) runHook(s_onExit);
    std::lock_guard<std::mutex> guard(waitLock());
    if (id != 0) abandonMutexesOf(id);
    if (object) object->markExited(exitRequested ? requestedExitCode : 0);
  }
};

thread_local ThreadState t_state;

// Lower priorities raise the host thread's nice value above the one it started with. Raising a thread above
// its starting value needs privileges the device does not have, so higher priorities keep the start value;
// a refused change is of no consequence.
void applyPriority(pid_t hostThreadId, int baseNice, int priority) {
  static constexpr int kNiceOffset[8] = {0, 0, 0, 0, 5, 10, 15, 19};
  const int nice = std::min(19, baseNice + kNiceOffset[priority]);
  setpriority(PRIO_PROCESS, static_cast<id_t>(hostThreadId), nice);
}

int niceOf(pid_t hostThreadId) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(hostThreadId));
  return errno == 0 ? nice : 0;
}

struct StartBlock {
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  void* parameter;
};

// Runs when the start routine returns and also while ExitThread unwinds the thread's stack.
struct ExitGuard {
  ThreadObject& object;
  DWORD exitCode = 0;
  ~ExitGuard() {
    runHook(s_onExit);
    std::lock_guard<std::mutex> guard(waitLock());
    abandonMutexesOf(object.id());
    object.markExited(t_state.exitRequested ? t_state.requestedExitCode : exitCode);
  }
};

void* threadMain(void* raw) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(raw));
  ThreadObject& object = *block->object;
  t_state.object = block->object;
  t_state.id = object.id();
  {
    std::unique_lock<std::mutex> lock(waitLock());
    object.m_hostThreadId = gettid();
    object.m_baseNice = niceOf(object.m_hostThreadId);
    if (object.m_priority != THREAD_PRIORITY_NORMAL)
      applyPriority(object.m_hostThreadId, object.m_baseNice, object.m_priority);
    object.m_resumed.wait(lock, [&] { return object.m_suspendCount == 0; });
  }
  ExitGuard exit{object};
  runHook(s_onStart);
  exit.exitCode = block->start(block->parameter);
  return nullptr;
}

std::shared_ptr<ThreadObject> threadFromHandle(HANDLE handle) {
  if (handle == kCurrentThreadPseudoHandle) return currentThreadObject();
  return lookupHandleAs<ThreadObject>(handle);
}

}  // namespace

ThreadObject::ThreadObject(DWORD id, bool created) : m_id(id), m_created(created) {}

void ThreadObject::markExited(DWORD exitCode) {
  if (m_exited) return;
  m_exited = true;
  m_exitCode = exitCode;
  wakeWaiters();
}

DWORD currentThreadId() {
  if (t_state.id == 0) t_state.id = s_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return t_state.id;
}

std::shared_ptr<ThreadObject> currentThreadObject() {
  if (!t_state.object) {
    auto object = std::make_shared<ThreadObject>(currentThreadId(), false);
    std::lock_guard<std::mutex> guard(waitLock());
    object->m_hostThreadId = gettid();
    object->m_baseNice = niceOf(object->m_hostThreadId);
    t_state.object = std::move(object);
  }
  return t_state.object;
}

void attachCurrentThread() {
  auto object = currentThreadObject();
  if (object->created() || t_state.attached) return;
  t_state.attached = true;
  runHook(s_onStart);
}

void setThreadHooks(ThreadHook onStart, ThreadHook onExit) {
  s_onStart.store(onStart, std::memory_order_release);
  s_onExit.store(onExit, std::memory_order_release);
}

}  // namespace platform

using namespace platform;

DWORD GetLastError(void) { return t_state.lastError; }

void SetLastError(DWORD error) { t_state.lastError = error; }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & ~static_cast<DWORD>(CREATE_SUSPENDED | kStackSizeIsReservation)) {
    traceUnsupported("CreateThread", "flags");
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>(s_nextThreadId.fetch_add(1, std::memory_order_relaxed), true);
  object->m_suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  HANDLE handle = insertHandle(object);
  // The id is stored before the thread runs, so the new thread may read it from where the caller put it.
  if (threadId) *threadId = object->id();

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = std::max(kSmallestStack, (stackSize + page - 1) / page * page);
    pthread_attr_setstacksize(&attr, size);
  }
  auto* block = new StartBlock{object, start, parameter};
  pthread_t thread;
  const int result = pthread_create(&thread, &attr, threadMain, block);
  pthread_attr_destroy(&attr);
  if (result != 0) {
    delete block;
    removeHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return handle;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = threadFromHandle(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(waitLock());
  *exitCode = object->exitCode();
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto object = threadFromHandle(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(waitLock());
  object->m_priority = priority;
  if (object->m_hostThreadId != 0 && !object->exited())
    applyPriority(object->m_hostThreadId, object->m_baseNice, priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto object = threadFromHandle(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> guard(waitLock());
  return object->m_priority;
}

DWORD ResumeThread(HANDLE thread) {
  auto object = threadFromHandle(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  std::lock_guard<std::mutex> guard(waitLock());
  const DWORD previous = object->m_suspendCount;
  if (previous > 0 && --object->m_suspendCount == 0) object->m_resumed.notify_all();
  return previous;
}

DWORD GetCurrentThreadId(void) { return currentThreadId(); }

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentThread(void) { return kCurrentThreadPseudoHandle; }

HANDLE GetCurrentProcess(void) { return kCurrentProcessPseudoHandle; }

void ExitThread(DWORD exitCode) {
  currentThreadObject();
  t_state.exitRequested = true;
  t_state.requestedExitCode = exitCode;
  pthread_exit(nullptr);
}
