// The GPS controller over the device's receiver: open and close, the status from state changes and positions,
// the position handed to the capture path. The receiver reports on the manual clock of the fixture.
#include "runtime/GPSController.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/journal.h"
#include "testsupport/EventThreadFixture.h"
#include "testsupport/TestDevice.h"

namespace {

// Registered during static initialisation, before the tests run; GoogleTest owns the environment
// and deletes it, so the pointer must not be deleted here.
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("gps-controller"));

// Reads the status back through the controller from inside the notification, as a real client
// would. The status is stored before the count goes up, so whoever sees the new count also sees
// its status. 99 remains when there was no controller to ask.
class CountingClient : public GpsClient {
 public:
  void onGpsStatusChanged() override {
    GPSController* gps = GPSController::instance();
    DWORD status = 99;
    if (gps) gps->getStatus(&status);
    last.store(status);
    calls.fetch_add(1);
  }
  std::atomic<int> calls{0};
  std::atomic<DWORD> last{99};
};

// Counts the journal lines that report the opening of a GPS device. The journal may already hold
// earlier openings, so callers compare with a count taken beforehand.
int gpsOpens() {
  int opens = 0;
  std::ifstream in(platform::journalPath());
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"kind\":\"gps\"") != std::string::npos && line.find("\"device\":\"open\"") != std::string::npos)
      ++opens;
  }
  return opens;
}

class GPSControllerTest : public EventThreadFixture {
 protected:
  // The receiver's state is set before the controller exists, so each test begins with state 1 and
  // no fix, whatever the previous test left behind.
  void SetUp() override {
    EventThreadFixture::SetUp();
    platform::DeviceState& state = platform::DeviceState::instance();
    state.setValue("gps.state", "1");
    state.setValue("gps.fix", "0");
    GPSController::create();
    ASSERT_NE(GPSController::instance(), nullptr);
    GPSController::instance()->setClient(&m_client);
  }
  void TearDown() override {
    // The controller holds a pointer to m_client, so it is destroyed first, while the client and
    // the base fixture are still there.
    GPSController::destroy();
    EventThreadFixture::TearDown();
  }
  static void fix(const char* latitude, const char* longitude, const char* satellites) {
    platform::DeviceState& state = platform::DeviceState::instance();
    state.setValue("gps.latitude", latitude);
    state.setValue("gps.longitude", longitude);
    state.setValue("gps.satellites", satellites);
    // Set last, so that a receiver without a fix does not report one before the new coordinates
    // are in place.
    state.setValue("gps.fix", "1");
  }
  bool statusBecomes(DWORD status) {
    // Both sides must agree: the controller's own status and the one the client read when
    // notified. A change the client was never told about therefore fails the wait.
    return eventually([&] { return GPSController::instance()->status() == status && m_client.last.load() == status; });
  }
  GPSController* gps() { return GPSController::instance(); }

  CountingClient m_client;
};

}  // namespace

TEST_F(GPSControllerTest, StatusGoesFromSearchingToFixAndBack) {
  gps()->start();
  EXPECT_TRUE(statusBecomes(GPSController::kStatusSearching));
  fix("48.8584", "2.2945", "7");
  EXPECT_TRUE(statusBecomes(GPSController::kStatusFix));
  // Only the fix flag is cleared; coordinates and satellites keep their values, so the flag alone
  // must bring the status back to searching.
  platform::DeviceState::instance().setValue("gps.fix", "0");
  EXPECT_TRUE(statusBecomes(GPSController::kStatusSearching));
}

TEST_F(GPSControllerTest, AFixWithoutSatellitesIsStillSearching) {
  fix("48.8584", "2.2945", "0");
  gps()->start();
  EXPECT_TRUE(statusBecomes(GPSController::kStatusSearching));
  // Leaves device time for further reports, so that a status wrongly raised to a fix would show.
  advance(3000);
  EXPECT_EQ(gps()->status(), GPSController::kStatusSearching);
}

TEST_F(GPSControllerTest, ServiceStateIsTheStatusUntilAPositionIsJudged) {
  platform::DeviceState::instance().setValue("gps.state", "2");
  gps()->start();
  EXPECT_TRUE(statusBecomes(SERVICE_STATE_STARTING_UP));
  // Starting up, the receiver reports nothing: the status stays the service state.
  advance(5000);
  EXPECT_EQ(gps()->status(), static_cast<DWORD>(SERVICE_STATE_STARTING_UP));
  platform::DeviceState::instance().setValue("gps.state", "1");
  EXPECT_TRUE(statusBecomes(GPSController::kStatusSearching));
}

TEST_F(GPSControllerTest, StoppingClosesTheDeviceAndTellsTheClient) {
  fix("48.8584", "2.2945", "7");
  gps()->start();
  ASSERT_TRUE(statusBecomes(GPSController::kStatusFix));
  GPS_POSITION position{};
  ASSERT_EQ(gps()->GetPosition(&position), S_OK);
  EXPECT_DOUBLE_EQ(position.dblLatitude, 48.8584);
  gps()->stop();
  EXPECT_TRUE(statusBecomes(GPSController::kStatusNoDevice));
  // Without a device the read fails and the stored position has been cleared with the close.
  std::memset(&position, 0xAB, sizeof position);
  EXPECT_NE(gps()->GetPosition(&position), S_OK);
  // The record was filled with 0xAB, so zeros here show that GetPosition clears the caller's
  // record even when it fails.
  EXPECT_EQ(position.dwValidFields, 0u);
  EXPECT_EQ(position.dblLatitude, 0.0);
}

TEST_F(GPSControllerTest, StartingTwiceOpensTheDeviceOnce) {
  const int before = gpsOpens();
  gps()->start();
  ASSERT_TRUE(statusBecomes(GPSController::kStatusSearching));
  gps()->start();
  // Gives a second opening time to show up before the journal is counted.
  settle();
  gps()->stop();
  EXPECT_EQ(gpsOpens() - before, 1);
  // And it may be started again after a stop.
  gps()->start();
  EXPECT_TRUE(statusBecomes(GPSController::kStatusSearching));
  EXPECT_EQ(gpsOpens() - before, 2);
}

TEST_F(GPSControllerTest, AStalePositionIsNoPosition) {
  fix("48.8584", "2.2945", "7");
  gps()->start();
  ASSERT_TRUE(statusBecomes(GPSController::kStatusFix));
  // The receiver stops reporting; after the maximum age the read succeeds without a position.
  platform::DeviceState::instance().setValue("gps.state", "3");
  advance(3001);
  GPS_POSITION position{};
  // Success does not mean there is a position: the caller has to look at the latitude and
  // longitude bits in dwValidFields.
  EXPECT_EQ(gps()->GetPosition(&position), S_OK);
  EXPECT_EQ(position.dwValidFields & (GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE), 0u);
}

TEST_F(GPSControllerTest, GetPositionWithoutDeviceReturnsTheZeroedRecordAndAnError) {
  GPS_POSITION position;
  std::memset(&position, 0xCD, sizeof position);
  HRESULT result = gps()->GetPosition(&position);
  // The Win32 error as an HRESULT: ERROR_INVALID_HANDLE is 6, which gives 0x80070006. The cast
  // avoids comparing a negative signed value with an unsigned one.
  EXPECT_EQ(static_cast<uint32_t>(result), 0x80070000u | ERROR_INVALID_HANDLE);
  // The record held 0xCD bytes before the call, so a zero version proves it was overwritten.
  EXPECT_EQ(position.dwVersion, 0u);
  EXPECT_EQ(position.dblLongitude, 0.0);
}
