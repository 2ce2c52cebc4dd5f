// The GPS intermediate driver's calls: the records, the receiver's state and fixes from the device state, the
// maximum age, the once-a-second reports and NMEA replays, all on the manual clock.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gps/GpsReceiver.h"
#include "internal/Device.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/journal.h"

namespace {

// Drives the GPS calls from start to finish against a device directory in a temporary folder,
// created before the first test and removed after the last. A test writes gps values into the
// shared DeviceState, opens the device with two events, and then changes a value or moves the
// manual clock. Reports arrive on their own, so it waits in real time for an event and then reads
// the position. Receiver time moves only when a test advances the clock, which makes ages and
// intervals exact.
class GpsDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "gps-device-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    s_root = pattern;
    platform::setDeviceRootForTesting(s_root);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(s_root, ignored);
  }
  static std::filesystem::path s_root;
};
std::filesystem::path GpsDevice::s_root;
// Registers the environment while statics are initialised, before the tests run. The framework
// takes ownership of the object, so nothing here deletes it.
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new GpsDevice);

// Frames a body as an NMEA sentence. The checksum is the exclusive or of the characters between
// the dollar sign and the asterisk, as two hex digits: for "AB", 0x41 ^ 0x42 = 0x03, giving
// "$AB*03" and the line end.
std::string sentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail + "\r\n";
}

// Polls for up to ten seconds of real time, independent of the manual clock. It returns at the
// first success without asking again, which matters because a condition such as isSet uses up the
// signal it finds.
bool eventually(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Reads the whole journal anew at each call; a file that cannot be opened gives an empty list.
// Callers remember the earlier size to find the lines added since.
std::vector<std::string> journalLines() {
  std::vector<std::string> lines;
  std::ifstream in(platform::journalPath());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Does not wait. The events of the fixture reset themselves, so a true answer also clears the
// signal, and the next true means a new report.
bool isSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Version and size must be filled in before the call, or the record is refused.
GPS_POSITION emptyPosition() {
  GPS_POSITION position{};
  position.dwVersion = GPS_VERSION_1;
  position.dwSize = sizeof position;
  return position;
}

class GpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any test opens the device, so the receiver runs on manual time from its start.
    platform::setDeviceClock(&m_clock);
    platform::DeviceState& state = platform::DeviceState::instance();
    // The device state is one instance shared by all tests, so what an earlier test left behind is
    // overwritten here.
    state.setValue("gps.state", "1");
    state.setValue("gps.fix", "0");
    state.setValue("gps.replay", "");
    m_location = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_state = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  void TearDown() override {
    // The device closes first, while its events and the manual clock still exist. The clock is a
    // member of the fixture, so it is also taken out of use before it is destroyed. Tests that
    // never open a device skip the call.
    if (m_device) {
      EXPECT_EQ(GPSCloseDevice(m_device), static_cast<DWORD>(ERROR_SUCCESS));
    }
    CloseHandle(m_location);
    CloseHandle(m_state);
    platform::setDeviceClock(nullptr);
  }
  void open() {
    m_device = GPSOpenDevice(m_location, m_state, nullptr, 0);
    ASSERT_NE(m_device, nullptr);
  }
  // Uses EXPECT because a fatal assertion is not allowed in a function that returns a value. After
  // a failure the caller gets the record as the call left it.
  GPS_POSITION read(DWORD maximumAge = 3000) {
    GPS_POSITION position = emptyPosition();
    EXPECT_EQ(GPSGetPosition(m_device, &position, maximumAge, 0), static_cast<DWORD>(ERROR_SUCCESS));
    return position;
  }
  static void fix(const char* latitude, const char* longitude, const char* satellites) {
    platform::DeviceState& state = platform::DeviceState::instance();
    state.setValue("gps.latitude", latitude);
    state.setValue("gps.longitude", longitude);
    state.setValue("gps.satellites", satellites);
    // Set last, so the coordinates and the count are already in place when the fix becomes valid.
    state.setValue("gps.fix", "1");
  }

  platform::ManualClock m_clock{500000};
  HANDLE m_location = nullptr;
  HANDLE m_state = nullptr;
  HANDLE m_device = nullptr;
};

}  // namespace

TEST(GpsRecordTest, LayoutOfVersionOne) {
  // Callers pass this record as raw memory, so its layout is fixed. The 16-byte UTC time at 16
  // puts the latitude at 32, and its eight bytes put the longitude at 40. Inserting or reordering
  // a field would shift everything after it.
  EXPECT_EQ(sizeof(GPS_POSITION), 344u);
  EXPECT_EQ(offsetof(GPS_POSITION, dwValidFields), 8u);
  EXPECT_EQ(offsetof(GPS_POSITION, stUTCTime), 16u);
  EXPECT_EQ(offsetof(GPS_POSITION, dblLatitude), 32u);
  EXPECT_EQ(offsetof(GPS_POSITION, dblLongitude), 40u);
  EXPECT_EQ(offsetof(GPS_POSITION, flAltitudeWRTSeaLevel), 64u);
  EXPECT_EQ(offsetof(GPS_POSITION, dwSatelliteCount), 96u);
  EXPECT_EQ(offsetof(GPS_POSITION, dwSatellitesInView), 148u);
  EXPECT_EQ(sizeof(GPS_DEVICE), 216u);
  EXPECT_EQ(offsetof(GPS_DEVICE, dwServiceState), 8u);
  EXPECT_EQ(offsetof(GPS_DEVICE, ftLastDataReceived), 16u);
  EXPECT_EQ(offsetof(GPS_DEVICE, szGPSFriendlyName), 88u);
}

struct AgeCase {
  const char* name;
  bool on;
  // False passes an empty optional, as before the first report.
  bool reported;
  uint64_t ageMs;
  DWORD maximumAge;
  DWORD validFields;
  DWORD flags;
};

class GpsAgeTest : public ::testing::TestWithParam<AgeCase> {};

TEST_P(GpsAgeTest, OnlyRecentDataIsValid) {
  const AgeCase& c = GetParam();
  platform::gps::ReceiverData data;
  data.fix = true;
  data.latitude = 48.8584;
  data.longitude = 2.2945;
  data.satellites = 7;
  GPS_POSITION out{};
  std::optional<platform::gps::ReceiverData> reported;
  if (c.reported) reported = data;
  // Takes both times as arguments, so no device or clock is needed: the data came at 10000 and is
  // read ageMs later.
  platform::gps::Receiver::fillPosition(out, c.on, reported, 10000, 10000 + c.ageMs, c.maximumAge);
  EXPECT_EQ(out.dwVersion, static_cast<DWORD>(GPS_VERSION_1));
  EXPECT_EQ(out.dwSize, sizeof(GPS_POSITION));
  EXPECT_EQ(out.dwValidFields, c.validFields);
  EXPECT_EQ(out.dwFlags, c.flags);
  if (c.validFields & GPS_VALID_LATITUDE) {
    EXPECT_DOUBLE_EQ(out.dblLatitude, 48.8584);
    EXPECT_EQ(out.dwSatelliteCount, 7u);
  } else {
    // Fields not marked valid stay zero, so old coordinates do not leak through.
    EXPECT_EQ(out.dblLatitude, 0.0);
  }
}

constexpr DWORD kFixFields = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_SATELLITE_COUNT;

// The limit is inclusive: data 3000 ms old passes a maximum of 3000, and 3001 does not. With the
// receiver off even fresh data is withheld, and the flag tells this apart from data that is merely
// too old.
INSTANTIATE_TEST_SUITE_P(
    Ages, GpsAgeTest,
    ::testing::Values(AgeCase{"Fresh", true, true, 0, 3000, kFixFields, 0},
                      AgeCase{"AtTheMaximumAge", true, true, 3000, 3000, kFixFields, 0},
                      AgeCase{"OlderThanTheMaximumAge", true, true, 3001, 3000, 0, 0},
                      AgeCase{"NothingReportedYet", true, false, 0, 3000, 0, 0},
                      AgeCase{"ReceiverOff", false, true, 0, 3000, 0, GPS_DATA_FLAGS_HARDWARE_OFF}),
    [](const ::testing::TestParamInfo<AgeCase>& info) { return info.param.name; });

TEST_F(GpsTest, RecordsOfAnotherVersionOrSizeAreRefused) {
  open();
  GPS_POSITION position = emptyPosition();
  position.dwVersion = 2;
  EXPECT_EQ(GPSGetPosition(m_device, &position, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  position = emptyPosition();
  // Four bytes short of the real 344, as 212 below is of 216. The size must match exactly.
  position.dwSize = 340;
  EXPECT_EQ(GPSGetPosition(m_device, &position, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  GPS_DEVICE device{};
  device.dwVersion = GPS_VERSION_1;
  device.dwSize = 212;
  EXPECT_EQ(GPSGetDeviceState(&device), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  position = emptyPosition();
  EXPECT_EQ(GPSGetPosition(reinterpret_cast<HANDLE>(0x1234), &position, 3000, 0),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GPSCloseDevice(reinterpret_cast<HANDLE>(0x1234)), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  // The other tests pass null for the device name; naming a device is refused, with the reason in
  // the last error.
  EXPECT_EQ(GPSOpenDevice(m_location, m_state, u"GPD0:", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(GpsTest, FixFromTheDeviceStateIsReportedAtOnceAndOnceASecond) {
  fix("48.8584", "2.2945", "7");
  open();
  // The clock has not moved yet, so this first report comes from opening alone.
  ASSERT_TRUE(eventually([&] { return isSet(m_location); }));
  GPS_POSITION position = read();
  EXPECT_EQ(position.dwValidFields & kFixFields, kFixFields);
  EXPECT_DOUBLE_EQ(position.dblLatitude, 48.8584);
  EXPECT_DOUBLE_EQ(position.dblLongitude, 2.2945);
  EXPECT_EQ(position.dwSatelliteCount, 7u);

  // Gives the receiver real time to settle into its wait before the clock moves. The sleep after
  // the advance gives a report that comes too early the chance to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  m_clock.advance(999);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(isSet(m_location));
  // 999 + 1 completes the 1000 ms between reports.
  m_clock.advance(1);
  EXPECT_TRUE(eventually([&] { return isSet(m_location); }));
}

TEST_F(GpsTest, NoFixReportsZeroSatellitesAndNoPosition) {
  open();
  ASSERT_TRUE(eventually([&] { return isSet(m_location); }));
  GPS_POSITION position = read();
  EXPECT_EQ(position.dwValidFields & (GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE), 0u);
  // Without a fix the count is still valid and says zero, while the coordinates are not valid.
  EXPECT_TRUE(position.dwValidFields & GPS_VALID_SATELLITE_COUNT);
  EXPECT_EQ(position.dwSatelliteCount, 0u);
  // A new fix is reported at once, without waiting for the next second.
  fix("-33.85", "151.21", "5");
  EXPECT_TRUE(eventually([&] { return isSet(m_location); }));
  EXPECT_DOUBLE_EQ(read().dblLatitude, -33.85);
  // Losing the fix is reported at once too; the clock has not moved in this test.
  platform::DeviceState::instance().setValue("gps.fix", "0");
  EXPECT_TRUE(eventually([&] { return isSet(m_location); }));
  EXPECT_EQ(read().dwValidFields & GPS_VALID_LATITUDE, 0u);
}

TEST_F(GpsTest, ServiceStateChangesSetTheStateEventAndStopReports) {
  fix("48.8584", "2.2945", "7");
  open();
  ASSERT_TRUE(eventually([&] { return isSet(m_location); }));
  GPS_DEVICE device{};
  device.dwVersion = GPS_VERSION_1;
  device.dwSize = sizeof device;
  ASSERT_EQ(GPSGetDeviceState(&device), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(device.dwServiceState, static_cast<DWORD>(SERVICE_STATE_ON));
  // Opening the device does not signal the state event; only a change of state does.
  EXPECT_FALSE(isSet(m_state));

  platform::DeviceState::instance().setValue("gps.state", "3");
  // Checked without waiting, so the event must be set by the time setValue returns.
  EXPECT_TRUE(isSet(m_state));
  ASSERT_EQ(GPSGetDeviceState(&device), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(device.dwServiceState, static_cast<DWORD>(SERVICE_STATE_SHUTTING_DOWN));
  // The last report is still fresh in manual time, so it is the state and not the age that empties
  // the record.
  GPS_POSITION position = read();
  EXPECT_EQ(position.dwValidFields, 0u);
  EXPECT_EQ(position.dwFlags, static_cast<DWORD>(GPS_DATA_FLAGS_HARDWARE_OFF));
  // Five report intervals go by, and none may produce a report.
  m_clock.advance(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(isSet(m_location));
  // The same value again changes nothing.
  platform::DeviceState::instance().setValue("gps.state", "3");
  EXPECT_FALSE(isSet(m_state));
}

TEST_F(GpsTest, ReplayPlaysAtTheLogsPaceAndRefusedSentencesChangeNothing) {
  open();
  ASSERT_TRUE(eventually([&] { return isSet(m_location); }));
  const std::filesystem::path log = GpsDevice::s_root / "walk.nmea";
  {
    // The block closes the file, so the whole log is on disk before the replay starts.
    std::ofstream out(log, std::ios::binary);
    // The first two sentences share one time and make up one moment. The next four must be
    // refused: a wrong checksum, a latitude of 91 degrees, a count of 255 satellites, and a
    // sentence cut short. The last one is good again, three seconds after the first.
    out << sentence("GPRMC,101500,A,4851.504,N,00217.670,E,0.0,0.0,181226,,")
        << sentence("GPGGA,101500,4851.504,N,00217.670,E,1,07,0.9,35.0,M,,M,,")
        << "$GPGGA,101501,1000.000,N,01000.000,E,1,07,0.9,35.0,M,,M,,*00\r\n"
        << sentence("GPGGA,101501,9100.000,N,00217.670,E,1,07,0.9,35.0,M,,M,,")
        << sentence("GPGGA,101501,4851.504,N,00217.670,E,1,255,0.9,35.0,M,,M,,")
        << "$GPGGA,101501,4852.000,N,002"
        << "\r\n"
        << sentence("GPGGA,101503,4852.000,N,00218.000,E,1,06,0.9,36.0,M,,M,,");
  }
  const size_t before = journalLines().size();
  platform::DeviceState::instance().setValue("gps.replay", log.string());
  EXPECT_EQ(platform::DeviceState::instance().value("gps.replay"), "");

  ASSERT_TRUE(eventually([&] { return isSet(m_location); }));
  GPS_POSITION first = read();
  // NMEA packs degrees and minutes together: 4851.504 is 48 + 51.504 / 60 = 48.8584.
  EXPECT_NEAR(first.dblLatitude, 48.8584, 1e-9);
  EXPECT_EQ(first.dwSatelliteCount, 7u);
  EXPECT_TRUE(first.dwValidFields & GPS_VALID_ALTITUDE_WRT_SEA_LEVEL);
  EXPECT_TRUE(first.dwValidFields & GPS_VALID_UTC_TIME);
  // The date field is day, month and two-digit year, so 181226 falls in 2026.
  EXPECT_EQ(first.stUTCTime.wYear, 2026);

  // The next good moment is three seconds later in the log; nothing in between moves the position.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  m_clock.advance(2999);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The once-a-second report also pauses in this gap, so the event stays clear for all 2999 ms.
  EXPECT_FALSE(isSet(m_location));
  // The data is 2999 ms old by now; a maximum age of 5000 keeps the read well away from the
  // default limit.
  EXPECT_NEAR(read(5000).dblLatitude, 48.8584, 1e-9);
  m_clock.advance(1);
  ASSERT_TRUE(eventually([&] { return isSet(m_location); }));
  GPS_POSITION second = read();
  EXPECT_NEAR(second.dblLatitude, 48.0 + 52.0 / 60.0, 1e-9);
  EXPECT_NEAR(second.dblLongitude, 2.0 + 18.0 / 60.0, 1e-9);
  EXPECT_EQ(second.dwSatelliteCount, 6u);

  int refused = 0;
  bool ended = false;
  const std::vector<std::string> lines = journalLines();
  // Starts at the old length, so journal lines of earlier tests are not counted.
  for (size_t i = before; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find("\"refused\"") != std::string::npos && line.find("\"why\"") != std::string::npos) ++refused;
    if (line.find("\"end\"") != std::string::npos) ended = true;
  }
  EXPECT_EQ(refused, 4);
  EXPECT_TRUE(ended);
  // After the log the receiver stays there and goes on reporting.
  m_clock.advance(1000);
  EXPECT_TRUE(eventually([&] { return isSet(m_location); }));
  EXPECT_NEAR(read().dblLatitude, 48.0 + 52.0 / 60.0, 1e-9);
}
