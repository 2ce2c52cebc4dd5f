/*
 * Plays the part of one GPS receiver shared by all open handles, fed by the device state or by a
 * replayed NMEA log. The first open() reads the device state, registers a listener and starts the
 * loop() thread; the last close() takes both down again. Changes are made under m_mutex, then bump
 * m_generation and notify m_changed, so that loop() works out its next deadline afresh. loop()
 * stamps m_lastReportMs and sets the new-location events, and position() turns m_current and that
 * time into a record. Methods ending in Locked need m_mutex held, while takeReplayRequest() must
 * be called without it.
 */
#include "gps/GpsReceiver.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "platform/kernel.h"

namespace platform::gps {

namespace {

constexpr uint64_t kReportIntervalMs = 1000;
constexpr size_t kMaxLogBytes = 8u << 20;
constexpr size_t kMaxRefusalsJournaled = 100;

// Cuts the text to capacity - 1 units and always terminates it, so capacity must be at least 1.
void copyName(WCHAR* out, size_t capacity, const char16_t* text) {
  size_t i = 0;
  for (; text[i] && i + 1 < capacity; ++i) out[i] = text[i];
  out[i] = 0;
}

// std::tm counts years from 1900 and months from 0, hence the two offsets. The milliseconds stay
// zero because time_t is converted in whole seconds.
SYSTEMTIME utcNow() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  SYSTEMTIME utc{};
  utc.wYear = static_cast<WORD>(tm.tm_year + 1900);
  utc.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  utc.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  utc.wDay = static_cast<WORD>(tm.tm_mday);
  utc.wHour = static_cast<WORD>(tm.tm_hour);
  utc.wMinute = static_cast<WORD>(tm.tm_min);
  utc.wSecond = static_cast<WORD>(tm.tm_sec);
  return utc;
}

// The whole text has to be consumed, so "12x" gives nothing. strtod also accepts "nan" and "inf";
// the range checks in readDeviceStateLocked() turn those away.
std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (!end || *end) return std::nullopt;
  return value;
}

}  // namespace

Receiver& Receiver::instance() {
  // Never destroyed: the device state may still call its listener while the process exits.
  static Receiver* receiver = new Receiver;
  return *receiver;
}

HANDLE Receiver::open(HANDLE newLocationData, HANDLE deviceStateChange, DWORD& error) {
  uintptr_t value = 0;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // A handle is just a counter value used as the key in m_clients, not a kernel object, so only
    // close() can end it.
    value = m_nextHandle++;
    m_clients[value] = Client{newLocationData, deviceStateChange};
    // Only the first client starts the machinery. Clearing m_lastReportMs makes position() return
    // no valid fields until a new report, and a zero m_nextTickMs makes loop() report at once if
    // the service is on. m_stop must be false before the thread starts, or loop() would end
    // immediately.
    if (m_clients.size() == 1) {
      bool reportNow = false;
      readDeviceStateLocked(reportNow);
      m_current = m_deviceData;
      m_lastReportMs.reset();
      m_nextTickMs = 0;
      m_stop = false;
      m_listener = DeviceState::instance().addListener([this] { onDeviceChange(); });
      m_thread = std::thread([this] { loop(); });
    }
    platform::journal("gps", {{"device", "open"},
                              platform::journalNumber("clients", static_cast<long long>(m_clients.size()))});
  }
  error = ERROR_SUCCESS;
  // Called after the block above has released m_mutex, because it locks that mutex itself. It
  // picks up a replay that was requested before any handle was open.
  takeReplayRequest();
  return reinterpret_cast<HANDLE>(value);
}

DWORD Receiver::close(HANDLE device) {
  // Receives the thread so that it can be joined after the lock is released: loop() needs m_mutex
  // to wake and see m_stop, so joining under the lock would deadlock.
  std::thread finished;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_clients.find(reinterpret_cast<uintptr_t>(device));
    if (found == m_clients.end()) return ERROR_INVALID_HANDLE;
    m_clients.erase(found);
    if (m_clients.empty()) {
      m_stop = true;
      ++m_generation;
      m_changed.notify_all();
      finished = std::move(m_thread);
      DeviceState::instance().removeListener(m_listener);
      m_listener = -1;
      m_replay.clear();
      m_replayNext = 0;
    }
  }
  if (finished.joinable()) finished.join();
  platform::journal("gps", {{"device", "closed"}});
  return ERROR_SUCCESS;
}

void Receiver::fillPosition(GPS_POSITION& out, bool on, const std::optional<ReceiverData>& data, uint64_t reportMs,
                            uint64_t nowMs, DWORD maximumAgeMs) {
  std::memset(&out, 0, sizeof out);
  out.dwVersion = GPS_VERSION_1;
  out.dwSize = sizeof out;
  if (!on) {
    out.dwFlags = GPS_DATA_FLAGS_HARDWARE_OFF;
    return;
  }
  // Testing nowMs < reportMs first keeps the unsigned subtraction from wrapping. A report made at
  // 5000 and read at 7500 with a maximum age of 2000 is too old, so the record goes out with no
  // valid fields; an age of exactly 2000 still passes.
  if (!data || nowMs < reportMs || nowMs - reportMs > maximumAgeMs) return;
  out.dwValidFields |= GPS_VALID_SATELLITE_COUNT;
  out.dwSatelliteCount = data->satellites;
  if (data->inView) {
    out.dwValidFields |= GPS_VALID_SATELLITES_IN_VIEW;
    out.dwSatellitesInView = *data->inView;
  }
  if (data->utc) {
    out.dwValidFields |= GPS_VALID_UTC_TIME;
    out.stUTCTime = *data->utc;
  }
  // Satellite counts and time are filled in above even without a fix; everything below needs one.
  if (!data->fix) return;
  out.dwValidFields |= GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
  out.dblLatitude = data->latitude;
  out.dblLongitude = data->longitude;
  out.FixQuality = GPS_FIX_QUALITY_GPS;
  // The altitude alone decides between a 3D and a 2D fix.
  out.FixType = data->altitude ? GPS_FIX_3D : GPS_FIX_2D;
  out.SelectionType = GPS_FIX_SELECTION_AUTO;
  if (data->altitude) {
    out.dwValidFields |= GPS_VALID_ALTITUDE_WRT_SEA_LEVEL;
    out.flAltitudeWRTSeaLevel = *data->altitude;
  }
  if (data->speedKnots) {
    out.dwValidFields |= GPS_VALID_SPEED;
    out.flSpeed = *data->speedKnots;
  }
  if (data->heading) {
    out.dwValidFields |= GPS_VALID_HEADING;
    out.flHeading = *data->heading;
  }
}

ReceiverData Receiver::fromEpoch(const nmea::Epoch& epoch) {
  ReceiverData data;
  data.fix = epoch.fix;
  data.latitude = epoch.latitude;
  data.longitude = epoch.longitude;
  data.altitude = epoch.altitude;
  data.speedKnots = epoch.speedKnots;
  data.heading = epoch.heading;
  data.inView = epoch.inView;
  // A fix counts the satellites it used; a receiver that says nothing about them used at least three.
  data.satellites = epoch.satellites ? *epoch.satellites : (epoch.fix ? 3u : 0u);
  // A log may claim a fix with zero satellites; that is raised to three as well.
  if (epoch.fix && data.satellites == 0) data.satellites = 3;
  // The log parser sets day, month and year together, so testing the day is enough to read all
  // three.
  if (epoch.day) {
    SYSTEMTIME utc{};
    utc.wYear = static_cast<WORD>(*epoch.year);
    utc.wMonth = static_cast<WORD>(*epoch.month);
    utc.wDay = static_cast<WORD>(*epoch.day);
    // A time of 45296789 ms splits into 12 hours, 34 minutes, 56 seconds and 789 ms.
    utc.wHour = static_cast<WORD>(epoch.timeOfDayMs / 3600000);
    utc.wMinute = static_cast<WORD>(epoch.timeOfDayMs / 60000 % 60);
    utc.wSecond = static_cast<WORD>(epoch.timeOfDayMs / 1000 % 60);
    utc.wMilliseconds = static_cast<WORD>(epoch.timeOfDayMs % 1000);
    data.utc = utc;
  }
  return data;
}

DWORD Receiver::position(HANDLE device, GPS_POSITION* position, DWORD maximumAgeMs) {
  // The caller must fill in version and size beforehand. They are checked here because
  // fillPosition() wipes the record and writes them anew.
  if (!position || position->dwVersion != GPS_VERSION_1 || position->dwSize != sizeof(GPS_POSITION))
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_clients.find(reinterpret_cast<uintptr_t>(device)) == m_clients.end()) return ERROR_INVALID_HANDLE;
  std::optional<ReceiverData> data;
  // Before the first report `data` stays empty, so m_current is not handed out although open() has
  // already filled it.
  if (m_lastReportMs) data = m_current;
  fillPosition(*position, m_serviceState == SERVICE_STATE_ON, data, m_lastReportMs.value_or(0),
               deviceClock().nowMs(), maximumAgeMs);
  return ERROR_SUCCESS;
}

DWORD Receiver::deviceState(GPS_DEVICE* device) {
  if (!device || device->dwVersion != GPS_VERSION_1 || device->dwSize != sizeof(GPS_DEVICE))
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(m_mutex);
  // With no handle open there is no listener keeping m_serviceState up to date, so it is read on
  // demand.
  if (m_clients.empty()) {
    bool reportNow = false;
    readDeviceStateLocked(reportNow);
  }
  std::memset(device, 0, sizeof *device);
  device->dwVersion = GPS_VERSION_1;
  device->dwSize = sizeof *device;
  device->dwServiceState = m_serviceState;
  device->dwDeviceState = m_serviceState;
  copyName(device->szGPSDriverPrefix, GPS_MAX_PREFIX_NAME, u"GPD0:");
  copyName(device->szGPSMultiplexPrefix, GPS_MAX_PREFIX_NAME, u"GPD1:");
  copyName(device->szGPSFriendlyName, GPS_MAX_FRIENDLY_NAME, u"Built-in GPS receiver");
  return ERROR_SUCCESS;
}

bool Receiver::readDeviceStateLocked(bool& reportNow) {
  DeviceState& state = DeviceState::instance();
  DWORD service = SERVICE_STATE_ON;
  // Anything that is not a number from 0 to 5 leaves the service on; a fraction is cut off, so
  // "2.9" becomes 2.
  if (auto value = number(state.value("gps.state", "1")); value && *value >= 0 && *value <= 5)
    service = static_cast<DWORD>(*value);
  const bool serviceChanged = service != m_serviceState;
  m_serviceState = service;

  const std::string fix = state.value("gps.fix", "0");
  const std::string latitude = state.value("gps.latitude"), longitude = state.value("gps.longitude");
  const std::string satellites = state.value("gps.satellites", "8");
  // The raw texts are compared, not the numbers, so going from "8" to "8.0" counts as a new fix.
  // The separator keeps neighbouring values from running together.
  const std::string key = fix + "|" + latitude + "|" + longitude + "|" + satellites;
  reportNow = key != m_fixKey;
  m_fixKey = key;
  ReceiverData data;
  auto lat = number(latitude), lon = number(longitude), count = number(satellites);
  // The control channel checks what it stores; a value edited by hand that no receiver could report is no fix.
  if (fix == "1" && lat && lon && std::abs(*lat) <= 90.0 && std::abs(*lon) <= 180.0) {
    data.fix = true;
    data.latitude = *lat;
    data.longitude = *lon;
    // A missing or out-of-range satellite count falls back to 8 and does not cost the fix.
    data.satellites = (count && *count >= 0 && *count <= 64) ? static_cast<uint32_t>(*count) : 8;
    data.inView = data.satellites;
  } else {
    data.satellites = 0;
  }
  m_deviceData = data;
  return serviceChanged;
}

void Receiver::onDeviceChange() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_clients.empty()) return;
    bool reportNow = false;
    const bool serviceChanged = readDeviceStateLocked(reportNow);
    if (serviceChanged) {
      platform::journal("gps", {{"service", std::to_string(m_serviceState)}});
      setAll(eventsLocked(false));
    }
    if (reportNow) {
      // A new fix from the device state replaces whatever a replay left, and is reported at once.
      m_replay.clear();
      m_replayNext = 0;
      m_current = m_deviceData;
      m_nextTickMs = 0;
    }
    // Bumped even when neither the service nor the fix changed; loop() then merely recalculates
    // its deadline and waits again.
    ++m_generation;
    m_changed.notify_all();
  }
  // Must stay outside the locked block: it takes m_mutex itself, and clearing the request changes
  // the device state, which can call this listener again.
  takeReplayRequest();
}

void Receiver::takeReplayRequest() {
  DeviceState& state = DeviceState::instance();
  const std::string path = state.value("gps.replay");
  if (path.empty()) return;
  // Cleared first, so the change this makes finds nothing to take.
  state.setValue("gps.replay", "");
  std::lock_guard<std::mutex> guard(m_mutex);
  // The last handle may have closed since the request was read; the request is already cleared by
  // then and is dropped.
  if (m_clients.empty()) return;
  startReplayLocked(path);
}

void Receiver::startReplayLocked(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A file that could not be opened leaves the stream neither good nor at its end, so it is
  // journaled as unreadable, as is an empty file.
  if (!in.good() && !in.eof()) text.clear();
  if (text.empty() || text.size() > kMaxLogBytes) {
    platform::journal("gps", {{"replay", "failed"}, {"file", path},
                              {"why", text.empty() ? "cannot read" : "too large"}});
    // Leaving here keeps a replay already in progress, since m_replay has not been touched yet.
    return;
  }
  nmea::Log log = nmea::parseLog(text);
  platform::journal("gps", {{"replay", "start"}, {"file", path},
                            platform::journalNumber("moments", static_cast<long long>(log.epochs.size())),
                            platform::journalNumber("refused", static_cast<long long>(log.refused.size()))});
  // The journal gets at most the first kMaxRefusalsJournaled refusals; the entry above carries the
  // full number.
  for (size_t i = 0; i < log.refused.size() && i < kMaxRefusalsJournaled; ++i) {
    platform::journal("gps", {{"replay", "refused"}, platform::journalNumber("line", log.refused[i].line),
                              {"why", log.refused[i].why}});
  }
  m_replay = std::move(log.epochs);
  m_replayNext = 0;
  // The first moment is due immediately, whatever time of day it carries.
  m_replayDueMs = deviceClock().nowMs();
  // loop() journals the end only after playing a moment, so a log without any has to be closed
  // here.
  if (m_replay.empty()) platform::journal("gps", {{"replay", "end"}});
  ++m_generation;
  m_changed.notify_all();
}

std::vector<HANDLE> Receiver::eventsLocked(bool location) const {
  std::vector<HANDLE> events;
  for (const auto& [value, client] : m_clients) {
    HANDLE event = location ? client.newLocationData : client.deviceStateChange;
    if (event) events.push_back(event);
  }
  return events;
}

void Receiver::setAll(const std::vector<HANDLE>& events) {
  for (HANDLE event : events) SetEvent(event);
}

void Receiver::reportLocked(uint64_t nowMs) {
  m_lastReportMs = nowMs;
  // The age of a report runs on the device clock, but the time it shows is the system's. This also
  // replaces the time left over from a finished replay.
  m_current.utc = utcNow();
  setAll(eventsLocked(true));
}

// Holds m_mutex throughout except while waiting. Each pass either performs one due action and
// starts over, re-reading the clock and m_stop, or waits for the next deadline.
void Receiver::loop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    const uint64_t now = deviceClock().nowMs();
    // Stays at the maximum when the service is off and no replay runs; a stop or a new generation
    // is then what ends the wait.
    uint64_t due = UINT64_MAX;
    if (m_replayNext < m_replay.size()) {
      if (now >= m_replayDueMs) {
        const nmea::Epoch& epoch = m_replay[m_replayNext];
        m_current = fromEpoch(epoch);
        // A replay keeps advancing while the service is off, but without stamping a report or
        // setting events.
        if (m_serviceState == SERVICE_STATE_ON) {
          m_lastReportMs = now;
          setAll(eventsLocked(true));
        }
        // The delay is added to the due time, not to `now`, so lateness does not build up: a
        // moment due at 5000 but played at 5030 still puts one 1000 ms later at 6000.
        if (m_replayNext + 1 < m_replay.size()) m_replayDueMs += nmea::delayBetween(epoch, m_replay[m_replayNext + 1]);
        ++m_replayNext;
        if (m_replayNext == m_replay.size()) {
          // After the log the receiver stays where the log left it, reporting once a second.
          m_replay.clear();
          m_replayNext = 0;
          m_nextTickMs = now + kReportIntervalMs;
          platform::journal("gps", {{"replay", "end"}});
        }
        continue;
      }
      due = m_replayDueMs;
    } else if (m_serviceState == SERVICE_STATE_ON) {
      if (now >= m_nextTickMs) {
        reportLocked(now);
        m_nextTickMs = now + kReportIntervalMs;
        continue;
      }
      due = m_nextTickMs;
    }
    // Read under the same hold of the lock that worked out `due`, so no change can slip in between
    // unnoticed. Comparing it in the predicate also filters spurious wake-ups.
    const uint64_t generation = m_generation;
    waitUntilMs(m_changed, lock, due, [&] { return m_stop || m_generation != generation; });
  }
}

}  // namespace platform::gps
