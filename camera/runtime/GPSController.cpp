/*
 * Follows the GPS driver and tells one client when the status changes. A thread of its own opens
 * and closes the device and waits on command events, two of which are handed to the driver as its
 * state and location signals. That thread only passes those signals on by setting events
 * registered with EventManager; the driver is then queried in onEvent, on the event thread.
 * m_deviceLock guards the device handle and the last position, while status and client are atomic.
 * EventManager has to exist before this object is constructed, or no status reaches the client.
 */
#include "GPSController.h"

#include <cstring>
#include <new>

#include "Log.h"
#include "MutexLock.h"

GPSController* GPSController::s_instance = nullptr;

namespace {

HRESULT fromError(DWORD error) {
  if (error == 0) return S_OK;
  // Packs a system error code into a failure HRESULT: ERROR_INVALID_HANDLE, 6, becomes 0x80070006.
  return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

void zeroPosition(GPS_POSITION& position) {
  std::memset(&position, 0, sizeof position);
}

}  // namespace

void GPSController::create() {
  if (!s_instance) s_instance = new (std::nothrow) GPSController();
}

void GPSController::destroy() {
  delete s_instance;
  s_instance = nullptr;
}

GPSController* GPSController::instance() { return s_instance; }

GPSController::GPSController() {
  zeroPosition(m_lastPosition);
  if (EventManager* events = EventManager::instance()) {
    m_stateEvent = events->registerListener(this);
    m_positionEvent = events->registerListener(this);
  }
  m_commands = new (std::nothrow) HANDLE[CMD_COUNT];
  if (m_commands) {
    // Auto-reset events: the wait in run() consumes a command as it returns, so nothing has to
    // reset them.
    for (int i = 0; i < CMD_COUNT; ++i) m_commands[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
}

GPSController::~GPSController() {
  // The thread's last act sets the state event: it ends before the registrations go.
  stopThread();
  // Waits for a callback in progress, so onEvent no longer runs when the members below are
  // cleared.
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  m_client.store(nullptr);
  {
    MutexLock lock(m_deviceLock);
    zeroPosition(m_lastPosition);
  }
  if (m_commands) {
    for (int i = 0; i < CMD_COUNT; ++i) {
      if (m_commands[i]) CloseHandle(m_commands[i]);
    }
    delete[] m_commands;
    m_commands = nullptr;
  }
}

void GPSController::start() {
  if (!m_commands) return;
  if (!m_thread) {
    DWORD threadId = 0;
    m_thread = CreateThread(nullptr, 0, threadProc, this, 0, &threadId);
    if (!m_thread) return;
    Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] GPSController created (0x%08x)\n", threadId);
  }
  // Also sent when the thread is already running. With the device open, InitDevice then changes
  // nothing, but the state event still follows and the state is read again.
  SetEvent(m_commands[CMD_OPEN]);
}

void GPSController::stop() { stopThread(); }

void GPSController::stopThread() {
  if (!m_thread) return;
  // The caller must not hold m_deviceLock: the thread takes it in UninitDevice before it ends, and
  // the wait below has no limit.
  SetEvent(m_commands[CMD_QUIT]);
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  m_thread = nullptr;
}

HRESULT GPSController::getStatus(DWORD* status) const {
  if (status) *status = m_status.load();
  return S_OK;
}

DWORD WINAPI GPSController::threadProc(LPVOID parameter) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD result = static_cast<GPSController*>(parameter)->run();
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] GPSController quit with %d\n", result);
  CoUninitialize();
  return result;
}

DWORD GPSController::run() {
  m_running.store(1);
  while (m_running.load()) {
    // The CMD_ values are the positions in m_commands, so the wait result selects the case
    // directly. If several are signalled, the lowest comes first and the others stay set for the
    // next turn.
    DWORD which = WaitForMultipleObjects(CMD_COUNT, m_commands, FALSE, INFINITE) - WAIT_OBJECT_0;
    switch (which) {
      case CMD_OPEN:
        InitDevice();
        if (m_stateEvent) SetEvent(m_stateEvent);
        break;
      case CMD_STATE:
        if (m_stateEvent) SetEvent(m_stateEvent);
        break;
      case CMD_LOCATION:
        if (m_positionEvent) SetEvent(m_positionEvent);
        break;
      case CMD_CLOSE:
        UninitDevice();
        if (m_stateEvent) SetEvent(m_stateEvent);
        break;
      case CMD_QUIT:
        m_running.store(0);
        break;
      default:
        Log(__FILE__, __LINE__, LOG_WARNING, "[WARN]GPSController::Unknown EVENT ID!! -- %d\n", static_cast<int>(which));
        // A failed wait would come straight back: the loop ends instead of spinning.
        m_running.store(0);
        break;
    }
  }
  UninitDevice();
  // With the device closed, this makes onEvent report the lost device to the client.
  if (m_stateEvent) SetEvent(m_stateEvent);
  return 0;
}

HRESULT GPSController::InitDevice() {
  MutexLock lock(m_deviceLock);
  if (m_device) return E_INVALIDARG;
  m_device = GPSOpenDevice(m_commands[CMD_LOCATION], m_commands[CMD_STATE], nullptr, 0);
  if (!m_device) {
    // Read before the Log call, which could replace the thread's last error.
    DWORD error = GetLastError();
    Log(__FILE__, __LINE__, LOG_ERROR, "[ERROR]GPSController::InitDevice - Open FAILED! %X\n", error);
    // Returns at once, as m_device is null. It takes m_deviceLock a second time on this thread, so
    // the lock has to allow that.
    UninitDevice();
    return fromError(error);
  }
  return S_OK;
}

HRESULT GPSController::UninitDevice() {
  MutexLock lock(m_deviceLock);
  if (!m_device) return E_INVALIDARG;
  DWORD error = GPSCloseDevice(m_device);
  // Cleared even if closing failed, so the old handle is not used again and a later open can go
  // ahead.
  m_device = nullptr;
  m_status.store(kStatusNoDevice);
  zeroPosition(m_lastPosition);
  if (error != 0) {
    Log(__FILE__, __LINE__, LOG_ERROR, "[ERROR]GPSController::UninitDevice - Close FAILED! %X\n", error);
    return fromError(error);
  }
  return S_OK;
}

HRESULT GPSController::GetPosition(GPS_POSITION* position) {
  MutexLock lock(m_deviceLock);
  GPS_POSITION read{};
  read.dwVersion = GPS_VERSION_1;
  read.dwSize = sizeof read;
  DWORD error = m_device ? GPSGetPosition(m_device, &read, kMaximumAgeMs, 0) : ERROR_INVALID_HANDLE;
  if (error == 0) {
    m_lastPosition = read;
  } else {
    Log(__FILE__, __LINE__, LOG_ERROR, "[ERROR]GPSController::GetPosition - Get FAILED! %X\n", error);
  }
  // After a failed read the caller gets the last good position, or zeros if there has been none
  // since the device was closed, together with the error.
  if (position) *position = m_lastPosition;
  return fromError(error);
}

void GPSController::notifyClient() {
  if (GpsClient* client = m_client.load()) client->onGpsStatusChanged();
}

void GPSController::onEvent(HANDLE handle) {
  if (handle == m_stateEvent) {
    DWORD service = 0;
    DWORD error = 0;
    {
      MutexLock lock(m_deviceLock);
      // No device and the status already reset: the driver is not asked, and the client is told
      // below without a comparison.
      if (!m_device && m_status.load() == kStatusNoDevice) {
        error = ERROR_INVALID_HANDLE;
      } else {
        GPS_DEVICE device{};
        device.dwVersion = GPS_VERSION_1;
        device.dwSize = sizeof device;
        error = GPSGetDeviceState(&device);
        if (error != 0) {
          Log(__FILE__, __LINE__, LOG_ERROR, "[ERROR]GPSController::onEvent - GPSGetDeviceState FAILED! %X\n", error);
          return;
        }
        service = device.dwServiceState;
      }
    }
    if (error == ERROR_INVALID_HANDLE) {
      notifyClient();
      return;
    }
    // Without a client the status is left as it was, so the change is still seen at the first
    // state event after one is set.
    if (m_client.load() && m_status.load() != service) {
      m_status.store(service);
      notifyClient();
    }
    return;
  }
  if (handle == m_positionEvent) {
    GPS_POSITION read{};
    read.dwVersion = GPS_VERSION_1;
    read.dwSize = sizeof read;
    DWORD error = 0;
    {
      MutexLock lock(m_deviceLock);
      // The lock covers the read alone; the client is called after its release. m_lastPosition is
      // not touched here, only in GetPosition and on closing.
      error = m_device ? GPSGetPosition(m_device, &read, kMaximumAgeMs, 0) : ERROR_INVALID_HANDLE;
    }
    if (error != 0) {
      Log(__FILE__, __LINE__, LOG_ERROR, "[ERROR]GPSController::onEvent - GPSGetPosition FAILED! %X\n", error);
      return;
    }
    if (!m_client.load()) return;
    const DWORD valid = read.dwValidFields;
    DWORD status = m_status.load();
    const bool countValid = (valid & GPS_VALID_SATELLITE_COUNT) != 0;
    // Five satellites with valid latitude and longitude mean a fix. A valid count of 0, or a valid
    // in-view field without a fix, means searching. Five satellites with neither a position nor
    // that field leave the status unchanged.
    if (countValid && (valid & GPS_VALID_LATITUDE) && (valid & GPS_VALID_LONGITUDE) && read.dwSatelliteCount != 0) {
      status = kStatusFix;
    } else if ((countValid && read.dwSatelliteCount == 0) || (valid & GPS_VALID_SATELLITES_IN_VIEW)) {
      status = kStatusSearching;
    }
    if (status != m_status.load()) {
      m_status.store(status);
      notifyClient();
    }
  }
}
