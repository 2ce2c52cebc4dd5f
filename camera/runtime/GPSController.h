// Keeps the GPS intermediate driver open while geotagging is on, follows its device-state and position
// notifications, reduces them to one status for the screen's GPS indicator, and hands the latest position to the
// still capture.
//
// A thread of its own opens and closes the device; the notifications are read on the event thread. One mutex
// covers the device handle and the last position, so a position read by the capture path never meets a device
// being closed or a record half written.
#pragma once

#include <windows.h>

#include <atomic>

#include "EventManager.h"
#include "Mutex.h"

class GpsClient {
 public:
  virtual ~GpsClient() = default;
  // The status changed; read it with getStatus.
  virtual void onGpsStatusChanged() = 0;
};

class GPSController : public EventListener {
 public:
  // Status values beyond the driver's service states 0..5.
  static constexpr DWORD kStatusNoDevice = 0;
  static constexpr DWORD kStatusSearching = 6;
  static constexpr DWORD kStatusFix = 7;
  static constexpr DWORD kMaximumAgeMs = 3000;

  static void create();
  static void destroy();
  static GPSController* instance();

  void start();
  void stop();
  void setClient(GpsClient* client) { m_client.store(client); }
  GpsClient* client() const { return m_client.load(); }
  HRESULT getStatus(DWORD* status) const;
  DWORD status() const { return m_status.load(); }
  // The last position read successfully (zeroed if none) is copied out in any case; the result says whether
  // this read succeeded.
  HRESULT GetPosition(GPS_POSITION* position);

  void onEvent(HANDLE handle) override;

 private:
  enum Command { CMD_OPEN = 0, CMD_STATE = 1, CMD_LOCATION = 2, CMD_CLOSE = 3, CMD_QUIT = 4, CMD_COUNT = 5 };

  GPSController();
  ~GPSController() override;
  static DWORD WINAPI threadProc(LPVOID parameter);
  DWORD run();
  HRESULT InitDevice();
  HRESULT UninitDevice();
  void notifyClient();
  void stopThread();

  static GPSController* s_instance;

  std::atomic<DWORD> m_running{0};
  HANDLE m_thread = nullptr;
  HANDLE* m_commands = nullptr;
  HANDLE m_stateEvent = nullptr;
  HANDLE m_positionEvent = nullptr;
  std::atomic<GpsClient*> m_client{nullptr};
  Mutex m_deviceLock;
  HANDLE m_device = nullptr;
  GPS_POSITION m_lastPosition{};
  std::atomic<DWORD> m_status{kStatusNoDevice};
};
