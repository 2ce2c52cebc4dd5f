#include "ApplicationLauncher.h"

#include <cstring>

#include "platform/wstring.h"
#include "runtime/Log.h"
#include "runtime/MemoryManager.h"

ApplicationLauncher::ApplicationLauncher(LaunchClient* client, const HandOverOperations& operations)
    : m_client(client), m_operations(operations) {
  InitializeCriticalSection(&m_endLock);
  if (EventManager* events = EventManager::instance()) m_doneEvent = events->registerListener(this);
}

ApplicationLauncher::~ApplicationLauncher() {
  m_client.store(nullptr);
  // Whenever a thread was made it is waited for: the worker reads the path and this object until it ends, even
  // when the launcher goes away the moment after the job was given.
  if (m_thread) {
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  // An abandoned launcher left the event manager already (and may be ended by its worker after the event
  // manager has gone).
  if (!m_abandoned) {
    if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  }
  if (m_path) MemoryManager::freeBlock(m_path);
  m_path = nullptr;
  DeleteCriticalSection(&m_endLock);
}

void ApplicationLauncher::abandon(ApplicationLauncher* launcher) {
  if (!launcher) return;
  launcher->m_client.store(nullptr);
  if (EventManager* events = EventManager::instance()) events->unregisterAll(launcher);
  EnterCriticalSection(&launcher->m_endLock);
  launcher->m_doneEvent = nullptr;
  bool running = launcher->m_thread && !launcher->m_finished;
  if (running) launcher->m_abandoned = true;
  LeaveCriticalSection(&launcher->m_endLock);
  // A finished worker is only returning: waiting for it is short.
  if (!running) delete launcher;
}

bool ApplicationLauncher::launchMms(const WCHAR* path, LaunchClient* client) { return launch(KIND_MMS, path, client); }

bool ApplicationLauncher::launchMail(const WCHAR* path, LaunchClient* client) {
  return launch(KIND_MAIL, path, client);
}

bool ApplicationLauncher::launch(Kind kind, const WCHAR* path, LaunchClient* client) {
  if (!path || m_thread || m_busy.load()) {
    Log(__FILE__, __LINE__, LOG_WARNING, "[ApplicationLauncher] job refused (%s)\n", path ? "busy" : "no path");
    return false;
  }
  size_t length = w16len(path);
  auto* copy = static_cast<WCHAR*>(MemoryManager::allocBlock((length + 1) * sizeof(WCHAR)));
  if (!copy) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "[ApplicationLauncher] no memory for the path");
    return false;
  }
  memcpy(copy, path, (length + 1) * sizeof(WCHAR));
  if (m_path) MemoryManager::freeBlock(m_path);
  m_path = copy;
  m_kind = kind;
  m_client.store(client);
  m_result.store(0);
  m_busy.store(1);
  DWORD threadId = 0;
  m_thread = CreateThread(nullptr, 0, &ApplicationLauncher::threadProc, this, 0, &threadId);
  if (!m_thread) {
    Log(__FILE__, __LINE__, LOG_ERROR, "[ApplicationLauncher] worker not started (%u)\n",
        static_cast<unsigned>(GetLastError()));
    m_busy.store(0);
    // The client hears of the failure as of any other, on the event thread.
    if (m_client.load() && m_doneEvent) SetEvent(m_doneEvent);
    return true;
  }
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] ApplicationLauncher created (0x%08x)\n", static_cast<unsigned>(threadId));
  return true;
}

DWORD WINAPI ApplicationLauncher::threadProc(LPVOID self) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD exitCode = static_cast<ApplicationLauncher*>(self)->work();
  CoUninitialize();
  return exitCode;
}

DWORD ApplicationLauncher::work() {
  BOOL result = FALSE;
  if (m_kind == KIND_MMS && m_operations.pictureMessage) {
    result = m_operations.pictureMessage(m_path);
  } else if (m_kind == KIND_MAIL && m_operations.email) {
    result = m_operations.email(m_path);
  }
  m_result.store(result ? 1u : 0u);
  EnterCriticalSection(&m_endLock);
  m_finished = true;
  bool abandoned = m_abandoned;
  if (!abandoned && m_client.load() && m_doneEvent) SetEvent(m_doneEvent);
  LeaveCriticalSection(&m_endLock);
  m_busy.store(0);
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] ApplicationLauncher quit with %d\n", 0);
  if (abandoned) {
    // Nobody else holds the launcher now: the worker ends it, without waiting for itself.
    CloseHandle(m_thread);
    m_thread = nullptr;
    delete this;
  }
  return 0;
}

void ApplicationLauncher::clearClient() { m_client.store(nullptr); }

void ApplicationLauncher::onEvent(HANDLE handle) {
  if (handle != m_doneEvent) return;
  // The worker has set the event after storing the result, so the result read here is its own.
  if (LaunchClient* client = m_client.load()) client->onLaunchDone(m_result.load());
}
