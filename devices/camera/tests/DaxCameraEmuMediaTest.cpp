// The driver loaded by name as the camera loads it, and its media module: not loaded by the viewfinder or a
// still, loaded by the first recording, and a recording that cannot have it ends with a clear error.
//
// The module stays loaded once it was, so each test expects a process of its own (as ctest runs them) and says
// so when it does not have one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "DriverRecords.h"
#include "platform/cameradriver.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/module.h"

namespace {

using namespace cameradriver;

struct Received {
  std::mutex mutex;
  std::condition_variable arrived;
  int stills = 0;
  size_t bytes = 0;
  int stopRequests = 0;
};
Received g_received;

void receiveStill(BYTE*, DWORD, DWORD) {
  std::lock_guard lock(g_received.mutex);
  ++g_received.stills;
  g_received.arrived.notify_all();
}

void receiveChunk(BYTE* data, DWORD size, DWORD position) {
  std::lock_guard lock(g_received.mutex);
  if (!data && !size && !position) {
    ++g_received.stopRequests;
  } else {
    g_received.bytes += size;
  }
  g_received.arrived.notify_all();
}

// Waits (in real time, as the driver's thread does the work) until `ready` holds.
template <class Ready>
bool waitForDriver(Ready ready) {
  std::unique_lock lock(g_received.mutex);
  return g_received.arrived.wait_for(lock, std::chrono::seconds(20), ready);
}

// Whether a library whose path holds `name` is mapped into this process.
bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// Whether a library of FFmpeg's is mapped; the test program itself links none.
bool codecLibrariesMapped() {
  return mapped("libavcodec.so");
}

std::string journalText() {
  std::ifstream journal(platform::journalPath());
  std::stringstream text;
  text << journal.rdbuf();
  return text.str();
}

class DaxCameraEmuMedia : public testing::Test {
 protected:
  void SetUp() override {
    if (mapped("libDaxCameraEmuMedia.so") || codecLibrariesMapped())
      GTEST_SKIP() << "a media module was loaded by an earlier test of this process; run each test alone";
    platform::setDeviceClock(&m_clock);
    m_module = LoadLibraryW(u"DaxCameraEmu.dll");
    ASSERT_NE(m_module, nullptr);
    m_init = reinterpret_cast<PFN_Camera_Init>(GetProcAddressW(m_module, u"Camera_Init"));
    m_begin = reinterpret_cast<PFN_Camera_Begin>(GetProcAddressW(m_module, u"Camera_Begin"));
    m_end = reinterpret_cast<PFN_Camera_End>(GetProcAddressW(m_module, u"Camera_End"));
    m_deinit = reinterpret_cast<PFN_Camera_Deinit>(GetProcAddressW(m_module, u"Camera_Deinit"));
    m_setRecordParams =
        reinterpret_cast<PFN_Camera_SetRecordParams>(GetProcAddressW(m_module, u"Camera_SetRecordParams"));
    ASSERT_TRUE(m_init && m_begin && m_end && m_deinit && m_setRecordParams);
    ASSERT_TRUE(m_init(kSensorMain, nullptr));
  }
  void TearDown() override {
    if (m_deinit) m_deinit();
    if (m_module) FreeLibrary(m_module);
    platform::setDeviceClock(nullptr);
    platform::DeviceState::instance().setValue("modules.hidden", "");
  }

  // Starts a recording and gives the driver's thread a second of device time, a frame interval at a time.
  void record() {
    m_record = {};
    m_record.recordSize = 564;
    m_record.flags = kRecordSoundOff | kRecordNoLimit;
    ASSERT_TRUE(m_setRecordParams(&m_record));
    m_params = camemu::testing_records::videoBegin(176, 144, receiveChunk);
    ASSERT_TRUE(m_begin(&m_params));
    ASSERT_TRUE(waitForDriver([] { return g_received.bytes > 0 || g_received.stopRequests > 0; }));
    for (int step = 0; step < 30; ++step) {
      m_clock.advance(34);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(m_end());
  }

  platform::ManualClock m_clock{5000};
  HMODULE m_module = nullptr;
  PFN_Camera_Init m_init = nullptr;
  PFN_Camera_Begin m_begin = nullptr;
  PFN_Camera_End m_end = nullptr;
  PFN_Camera_Deinit m_deinit = nullptr;
  PFN_Camera_SetRecordParams m_setRecordParams = nullptr;
  RecordParams m_record{};
  BeginParams m_params{};
};

TEST_F(DaxCameraEmuMedia, TheViewfinderAndAStillLeaveItUnloadedAndARecordingLoadsIt) {
  m_params = camemu::testing_records::viewfinderBegin();
  ASSERT_TRUE(m_begin(&m_params));
  m_clock.advance(200);
  m_params = camemu::testing_records::stillBegin(receiveStill);
  ASSERT_TRUE(m_begin(&m_params));
  m_clock.advance(200);
  ASSERT_TRUE(waitForDriver([] { return g_received.stills >= 2; }));
  ASSERT_TRUE(m_end());
  EXPECT_EQ(GetModuleHandleW(u"DaxCameraEmuMedia"), nullptr);
  EXPECT_FALSE(codecLibrariesMapped());
  EXPECT_EQ(journalText().find("camera.media"), std::string::npos);

  record();
  EXPECT_GT(g_received.bytes, 0u);
  EXPECT_EQ(g_received.stopRequests, 0);
  EXPECT_NE(GetModuleHandleW(u"DaxCameraEmuMedia"), nullptr);
  EXPECT_TRUE(codecLibrariesMapped());
  EXPECT_NE(journalText().find(R"("kind":"camera.media","state":"loaded")"), std::string::npos);
}

TEST_F(DaxCameraEmuMedia, WithoutItARecordingAsksTheCameraToEndAndTheJournalSaysWhy) {
  platform::DeviceState::instance().setValue("modules.hidden", "DaxCameraEmuMedia");
  record();
  EXPECT_EQ(g_received.stopRequests, 1);
  EXPECT_EQ(g_received.bytes, 0u);
  EXPECT_NE(journalText().find(R"("kind":"camera.media","state":"failed","error":"the media module )"
                               R"(DaxCameraEmuMedia is not in the module folders")"),
            std::string::npos);
  // Once it can be found again, the next recording loads it.
  platform::DeviceState::instance().setValue("modules.hidden", "");
  record();
  EXPECT_GT(g_received.bytes, 0u);
  EXPECT_NE(GetModuleHandleW(u"DaxCameraEmuMedia"), nullptr);
}

// A module under the media module's name that is not one: the recording ends with the reason in the journal.
struct BrokenModule {
  const char* name;
  const char* file;
  const char* error;
};

class BrokenMediaModule : public DaxCameraEmuMedia, public testing::WithParamInterface<BrokenModule> {};

TEST_P(BrokenMediaModule, IsRefusedAndTheRecordingEnds) {
  // The device's own Windows folder is searched before the image's.
  const std::filesystem::path windows = std::filesystem::path(std::getenv("DEVICE_ROOT")) / "root" / "Windows";
  std::filesystem::create_directories(windows);
  std::filesystem::copy_file(GetParam().file, windows / "libDaxCameraEmuMedia.so");
  record();
  EXPECT_EQ(g_received.stopRequests, 1);
  EXPECT_EQ(g_received.bytes, 0u);
  const std::string expected = std::string(R"("kind":"camera.media","state":"failed","error":")") + GetParam().error;
  EXPECT_NE(journalText().find(expected), std::string::npos) << journalText();
  // Nothing of it stays loaded.
  EXPECT_EQ(GetModuleHandleW(u"DaxCameraEmuMedia"), nullptr);
  std::filesystem::remove(windows / "libDaxCameraEmuMedia.so");
}

INSTANTIATE_TEST_SUITE_P(
    Installed, BrokenMediaModule,
    testing::Values(BrokenModule{"NoEntryPoint", BROKEN_MEDIA_NO_ENTRY,
                                 "the media module DaxCameraEmuMedia has no entry point CameraMedia_Codecs"},
                    BrokenModule{"OtherInterfaceVersion", BROKEN_MEDIA_OTHER_VERSION,
                                 "the media module DaxCameraEmuMedia was built for another interface version"}),
    [](const testing::TestParamInfo<BrokenModule>& info) { return info.param.name; });

}  // namespace
