// Internal: the device's GPS receiver behind the GPS intermediate driver's calls.
//
// It follows the device state ("gps.state", "gps.fix", "gps.latitude", "gps.longitude", "gps.satellites") and
// plays NMEA 0183 logs named by "gps.replay" (taken and cleared as soon as it is seen). While its service state
// is on it reports once a second on the device clock (a replay reports at the log's own pace); every report sets
// the new-location events of the open handles, every change of the service state their state events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gps/Nmea.h"
#include "platform/gps.h"

namespace platform::gps {

// What the receiver reported last.
struct ReceiverData {
  bool fix = false;
  double latitude = 0, longitude = 0;
  std::optional<float> altitude, speedKnots, heading;
  uint32_t satellites = 0;
  std::optional<uint32_t> inView;
  std::optional<SYSTEMTIME> utc;
};

class Receiver {
 public:
  static Receiver& instance();

  HANDLE open(HANDLE newLocationData, HANDLE deviceStateChange, DWORD& error);
  DWORD close(HANDLE device);
  DWORD position(HANDLE device, GPS_POSITION* position, DWORD maximumAgeMs);
  DWORD deviceState(GPS_DEVICE* device);

  // Fills a version-1 record from what was reported at `reportMs`, as seen at `nowMs` (for tests as well).
  static void fillPosition(GPS_POSITION& out, bool on, const std::optional<ReceiverData>& data, uint64_t reportMs,
                           uint64_t nowMs, DWORD maximumAgeMs);
  // What a replayed moment reports.
  static ReceiverData fromEpoch(const nmea::Epoch& epoch);

 private:
  Receiver() = default;
  struct Client {
    HANDLE newLocationData = nullptr;
    HANDLE deviceStateChange = nullptr;
  };

  void onDeviceChange();
  // Reads the device state; true when the service state changed. `reportNow` is set when the fix changed.
  bool readDeviceStateLocked(bool& reportNow);
  void startReplayLocked(const std::string& path);
  void loop();
  void reportLocked(uint64_t nowMs);
  std::vector<HANDLE> eventsLocked(bool location) const;
  static void setAll(const std::vector<HANDLE>& events);
  // Takes a waiting replay request (clearing it) outside the lock.
  void takeReplayRequest();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<uintptr_t, Client> m_clients;
  uintptr_t m_nextHandle = 0x47505301;
  std::thread m_thread;
  bool m_stop = false;
  int m_listener = -1;
  uint64_t m_generation = 0;

  DWORD m_serviceState = SERVICE_STATE_ON;
  // The device state's own fix, as last read.
  std::string m_fixKey;
  ReceiverData m_deviceData;
  // What the receiver reports now, and when it last did (device clock); nullopt before the first report.
  ReceiverData m_current;
  std::optional<uint64_t> m_lastReportMs;
  uint64_t m_nextTickMs = 0;

  // A replay in progress: its moments and the next one to play.
  std::vector<nmea::Epoch> m_replay;
  size_t m_replayNext = 0;
  uint64_t m_replayDueMs = 0;
};

}  // namespace platform::gps
