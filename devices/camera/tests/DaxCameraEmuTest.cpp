// The emulation as the camera sees it: loaded by name, bound by the ten names, driven through the records.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "DriverRecords.h"
#include "TestScene.h"
#include "platform/cameradriver.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/planes.h"

namespace {

using namespace cameradriver;

// What the driver's thread handed to the frame callback.
struct Received {
  // Guards both vectors: the callbacks fill them on the driver's thread while a test reads them on
  // its own.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<size_t> frameSizes;
  // The clip put together from its chunks, each at the byte position the driver gave for it.
  std::vector<uint8_t> file;
};
// Global because the frame callback has no argument for a context pointer. It outlives a single
// test, so a test clears the vector it is going to use before it starts the driver.
Received g_received;

void receiveFrame(BYTE* data, DWORD size, DWORD position) {
  std::lock_guard lock(g_received.mutex);
  g_received.frameSizes.push_back(size);
  g_received.arrived.notify_all();
}

// Takes the clip's pieces in whatever order they come. A call without data is ignored and wakes
// nobody.
void receiveChunk(BYTE* data, DWORD size, DWORD position) {
  std::lock_guard lock(g_received.mutex);
  if (!data) return;
  // Grows the file but never shortens it, so a later chunk can overwrite earlier bytes. With 100
  // bytes held, 50 bytes at position 80 make it 130 long, while 4 bytes at position 8 leave it at
  // 100.
  if (g_received.file.size() < static_cast<size_t>(position) + size) g_received.file.resize(position + size);
  std::memcpy(g_received.file.data() + position, data, size);
  g_received.arrived.notify_all();
}

// Waits (in real time, as another thread does the work) until `ready` holds.
template <class Ready>
bool waitForDriver(Ready ready) {
  std::unique_lock lock(g_received.mutex);
  // The predicate runs with the mutex held, so the lambdas passed in read g_received without
  // locking. The result is false if it still does not hold after 20 seconds.
  return g_received.arrived.wait_for(lock, std::chrono::seconds(20), ready);
}

// Gives the whole test run one temporary directory as its device root. GoogleTest runs this SetUp
// before the first test's, so the variable is set before a fixture loads the driver.
class FreshDevice : public testing::Environment {
 public:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/camemu-device-XXXXXX";
    const char* root = mkdtemp(pattern);
    ASSERT_NE(root, nullptr);
    m_root = root;
    setenv("DEVICE_ROOT", root, 1);
  }
  void TearDown() override {
    // With an error code passed in, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

 private:
  std::string m_root;
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it.
const testing::Environment* const s_device = testing::AddGlobalTestEnvironment(new FreshDevice);

// Functions looked up in the loaded module. They start as null and may be called only while the
// module stays loaded.
struct EntryPoints {
  PFN_Camera_Init init;
  PFN_Camera_Begin begin;
  PFN_Camera_End end;
  PFN_Camera_Deinit deinit;
  PFN_Camera_GetProperty getProperty;
  PFN_Camera_SetProperty setProperty;
  PFN_Camera_EncodeJPEG encodeJpeg;
  PFN_Camera_SetRecordParams setRecordParams;
  PFN_Camera_JPEG_EXIF_INFO exifInfo;
  PFN_Camera_FlashLight flashLight;
};

// A name that is not exported gives null. The cast is unchecked, so T has to match the function's
// real signature.
template <class T>
T bind(HMODULE module, const char16_t* name) {
  return reinterpret_cast<T>(GetProcAddressW(module, name));
}

class DaxCameraEmuTest : public testing::Test {
 protected:
  void SetUp() override {
    // The manual clock is in place before the driver is loaded, so device time moves only when a
    // test advances it.
    platform::setDeviceClock(&m_clock);
    m_module = LoadLibraryW(u"DaxCameraEmu.dll");
    ASSERT_NE(m_module, nullptr);
    m_driver.init = bind<PFN_Camera_Init>(m_module, u"Camera_Init");
    m_driver.begin = bind<PFN_Camera_Begin>(m_module, u"Camera_Begin");
    m_driver.end = bind<PFN_Camera_End>(m_module, u"Camera_End");
    m_driver.deinit = bind<PFN_Camera_Deinit>(m_module, u"Camera_Deinit");
    m_driver.getProperty = bind<PFN_Camera_GetProperty>(m_module, u"Camera_GetProperty");
    m_driver.setProperty = bind<PFN_Camera_SetProperty>(m_module, u"Camera_SetProperty");
    m_driver.encodeJpeg = bind<PFN_Camera_EncodeJPEG>(m_module, u"Camera_EncodeJPEG");
    m_driver.setRecordParams = bind<PFN_Camera_SetRecordParams>(m_module, u"Camera_SetRecordParams");
    m_driver.exifInfo = bind<PFN_Camera_JPEG_EXIF_INFO>(m_module, u"Camera_JPEG_EXIF_INFO");
    m_driver.flashLight = bind<PFN_Camera_FlashLight>(m_module, u"Camera_FlashLight");
    ASSERT_NE(m_driver.init, nullptr);
    ASSERT_NE(m_driver.deinit, nullptr);
  }
  void TearDown() override {
    // Deinit comes first: its code lies in the module freed next, and the driver may still be
    // running on m_clock. Tests also arrive here without having called end, or, as with the export
    // checks, without init.
    if (m_driver.deinit) m_driver.deinit();
    if (m_module) FreeLibrary(m_module);
    platform::setDeviceClock(nullptr);
    // Device state is shared by the process, so the keys the tests change are overwritten here
    // before the next test.
    for (const char* key : {"camera.failInit", "camera.failBegin", "camera.light", "camera.focusable"}) {
      platform::DeviceState::instance().setValue(key, "");
    }
  }

  BeginParams viewfinder() { return camemu::testing_records::viewfinderBegin(); }

  // A failed ASSERT leaves just this helper: the test is marked as failed but carries on. The
  // driver is given the address of the parameter, which is valid for the length of the call.
  void setProperty(DWORD code, DWORD value) { ASSERT_TRUE(m_driver.setProperty(code, &value)); }

  platform::ManualClock m_clock{5000};
  HMODULE m_module = nullptr;
  EntryPoints m_driver{};
  // Kept in the fixture rather than in the test body, so the record passed to begin still exists
  // when TearDown calls deinit.
  BeginParams m_begin{};
};

class EntryPointNames : public DaxCameraEmuTest, public testing::WithParamInterface<const char16_t*> {};

TEST_P(EntryPointNames, AreExportedByName) {
  EXPECT_NE(GetProcAddressW(m_module, GetParam()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(All, EntryPointNames,
                         testing::Values(u"Camera_Init", u"Camera_Begin", u"Camera_End", u"Camera_Deinit",
                                         u"Camera_GetProperty", u"Camera_SetProperty", u"Camera_EncodeJPEG",
                                         u"Camera_SetRecordParams", u"Camera_JPEG_EXIF_INFO", u"Camera_FlashLight"),
                         [](const testing::TestParamInfo<const char16_t*>& info) {
                           // GoogleTest wants letters and digits in parameter names, so
                           // underscores are dropped: Camera_JPEG_EXIF_INFO becomes
                           // CameraJPEGEXIFINFO.
                           std::string name;
                           for (const char16_t* c = info.param; *c; ++c)
                             name += *c == u'_' ? "" : std::string(1, static_cast<char>(*c));
                           return name;
                         });

TEST_F(DaxCameraEmuTest, InitAndBeginFailWhenTheDeviceSaysSo) {
  DWORD out = 1;
  platform::DeviceState::instance().setValue("camera.failInit", "1");
  EXPECT_FALSE(m_driver.init(kSensorMain, &out));
  // The second init runs in the same loaded module, so this also shows that a failed init can be
  // tried again.
  platform::DeviceState::instance().setValue("camera.failInit", "0");
  ASSERT_TRUE(m_driver.init(kSensorMain, &out));
  platform::DeviceState::instance().setValue("camera.failBegin", "1");
  m_begin = viewfinder();
  EXPECT_FALSE(m_driver.begin(&m_begin));
}

TEST_F(DaxCameraEmuTest, ViewfinderFramesGoToTheVideoPlaneAtTheScreenRectangle) {
  ASSERT_TRUE(m_driver.init(kSensorMain, nullptr));
  m_begin = viewfinder();
  ASSERT_TRUE(m_driver.begin(&m_begin));
  // The plane is shared by the process, so its frame number is compared with this reading and not
  // with a fixed value.
  const uint64_t before = platform::VideoPlane::instance().snapshot().frameNumber;
  m_clock.advance(100);
  // The driver's thread shows the frames that fell due; give it real time to get there.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (platform::VideoPlane::instance().snapshot().frameNumber == before &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
  platform::VideoPlane::Snapshot shot = platform::VideoPlane::instance().snapshot();
  EXPECT_TRUE(shot.enabled);
  EXPECT_EQ(shot.screenRect.left, 80);
  // The record's right edge is inclusive and the plane's is exclusive: screenRight 719 becomes
  // 720, and 720 - 80 gives the 640 columns checked below.
  EXPECT_EQ(shot.screenRect.right, 720);
  EXPECT_EQ(shot.colourKey, 0x0F000Fu);
  EXPECT_GT(shot.frameNumber, before);
  // The chart's red patch shows red where it lies in the 640 x 480 screen rectangle.
  ASSERT_EQ(shot.pixels.size(), 640u * 480u);
  const camemu::TestScene chart(1024, 768);
  const camemu::PixelRect red = chart.patchRect(0);
  // Scales the patch's centre from the 1024 x 768 chart to the 640 x 480 picture, multiplying
  // before dividing to keep precision. A centre at (512, 384) would land on (320, 240).
  const int x = (red.x + red.width / 2) * 640 / 1024, y = (red.y + red.height / 2) * 480 / 768;
  const uint32_t pixel = shot.pixels[static_cast<size_t>(y) * 640 + x];
  // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7. The bounds leave room for the
  // colour shifts of conversion and scaling.
  EXPECT_GT((pixel >> 16) & 0xFF, 180u);
  EXPECT_LT((pixel >> 8) & 0xFF, 80u);
  EXPECT_LT(pixel & 0xFF, 80u);
  ASSERT_TRUE(m_driver.end());
  EXPECT_FALSE(platform::VideoPlane::instance().snapshot().enabled);
}

// A focus outcome: the suffix of the test's name, the event expected, and the device setting that
// brings it about.
struct NamedEventCase {
  const char* name;
  const char16_t* event;
  const char* focusable;
};

class NamedEvents : public DaxCameraEmuTest, public testing::WithParamInterface<NamedEventCase> {};

TEST_P(NamedEvents, FocusResultSetsTheApplicationsEvent) {
  // Auto-reset and initially unset, and created before the driver starts, so the wait below can
  // only be met by a signal given during this test.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, GetParam().event);
  ASSERT_NE(event, nullptr);
  platform::DeviceState::instance().setValue("camera.focusable", GetParam().focusable);
  ASSERT_TRUE(m_driver.init(kSensorMain, nullptr));
  m_begin = viewfinder();
  ASSERT_TRUE(m_driver.begin(&m_begin));
  setProperty(kPropertyFocus, kFocusAuto);
  m_clock.advance(600);
  // On the manual clock the wait's limit never comes: it ends when the driver sets the event.
  EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_OBJECT_0);
  CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(Focus, NamedEvents,
                         testing::Values(NamedEventCase{"Lock", u"EVT_AF_LOCK", "1"},
                                         NamedEventCase{"Fail", u"EVT_AF_FAILED", "0"}),
                         [](const testing::TestParamInfo<NamedEventCase>& info) { return info.param.name; });

TEST_F(DaxCameraEmuTest, LowLightSetsTheFrameRateLowEventAndRecoverySetsHigh) {
  HANDLE low = CreateEventW(nullptr, FALSE, FALSE, u"CameraFrameRateLow");
  HANDLE high = CreateEventW(nullptr, FALSE, FALSE, u"CameraFrameRateHigh");
  ASSERT_TRUE(m_driver.init(kSensorMain, nullptr));
  m_begin = viewfinder();
  ASSERT_TRUE(m_driver.begin(&m_begin));
  platform::DeviceState::instance().setValue("camera.light", "10");
  m_clock.advance(100);
  EXPECT_EQ(WaitForSingleObject(low, 60000), WAIT_OBJECT_0);
  // The light goes up only after the low event has been seen. Raised sooner, the dark spell could
  // pass before the driver's thread noticed it, and there would be no recovery to report.
  platform::DeviceState::instance().setValue("camera.light", "90");
  m_clock.advance(100);
  EXPECT_EQ(WaitForSingleObject(high, 60000), WAIT_OBJECT_0);
  CloseHandle(low);
  CloseHandle(high);
}

TEST_F(DaxCameraEmuTest, EncodedPictureCarriesTheExifGivenThroughTheRecord) {
  ASSERT_TRUE(m_driver.init(kSensorMain, nullptr));
  // One and a half bytes a pixel, 460,800 in all, each at mid-scale.
  std::vector<uint8_t> frame(640 * 480 * 3 / 2, 128);
  ExifInfo info = camemu::testing_records::cameraExifInfo();
  // Given before the encode call, whose record has no EXIF fields filled in.
  m_driver.exifInfo(&info);
  DWORD size = 0;
  EncodeParams params = camemu::testing_records::encodeRequest(frame.data(), 640, 480, 640, 480, 90, &size);
  ASSERT_TRUE(m_driver.encodeJpeg(&params));
  ASSERT_NE(params.output, nullptr);
  ExifData* data = exif_data_new_from_data(params.output, size);
  ASSERT_NE(data, nullptr);
  char make[64] = {};
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_MAKE);
  ASSERT_NE(entry, nullptr);
  // The make went in as UTF-16 and is read back here as plain characters. The entry belongs to
  // data, so it is read before the unref.
  exif_entry_get_value(entry, make, sizeof make);
  EXPECT_STREQ(make, "Pelmora");
  exif_data_unref(data);
}

TEST_F(DaxCameraEmuTest, StillFramesComeFromTheDriversThread) {
  {
    std::lock_guard lock(g_received.mutex);
    g_received.frameSizes.clear();
  }
  ASSERT_TRUE(m_driver.init(kSensorMain, nullptr));
  m_begin = camemu::testing_records::stillBegin(receiveFrame);
  ASSERT_TRUE(m_driver.begin(&m_begin));
  // No clock step is needed here: the frames arrive without device time moving.
  ASSERT_TRUE(waitForDriver([] { return g_received.frameSizes.size() >= 2; }));
  EXPECT_TRUE(m_driver.end());
  // Locked only after end has returned. Held across that call, the mutex would block a callback on
  // the driver's thread while end waits for that thread.
  std::lock_guard lock(g_received.mutex);
  // The preview comes first with 460,800 bytes, then the full frame with 4,718,592. The exact
  // match also rules out a third frame.
  EXPECT_EQ(g_received.frameSizes, (std::vector<size_t>{640 * 480 * 3 / 2, 2048 * 1536 * 3 / 2}));
}

TEST_F(DaxCameraEmuTest, RecordingEndsWithACompleteClip) {
  {
    std::lock_guard lock(g_received.mutex);
    g_received.file.clear();
  }
  ASSERT_TRUE(m_driver.init(kSensorMain, nullptr));
  RecordParams record{};
  record.recordSize = 564;
  record.flags = kRecordSoundOn | kRecordNoLimit;
  record.bitRate = 128000;
  ASSERT_TRUE(m_driver.setRecordParams(&record));
  m_begin = camemu::testing_records::videoBegin(176, 144, receiveChunk);
  ASSERT_TRUE(m_driver.begin(&m_begin));
  // The first bytes show that recording is under way, so the clock steps below are not spent
  // before the driver's thread has started.
  ASSERT_TRUE(waitForDriver([] { return !g_received.file.empty(); }));
  // A second of device time a frame interval at a time: the driver's thread records the frames as they fall
  // due (a single jump would make one frame due, and a busy machine might end the clip before even that one).
  for (int step = 0; step < 30; ++step) {
    // Thirty steps of 34 ms make 1,020 ms of device time, while the sleeps take about 90 ms of
    // real time.
    m_clock.advance(34);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  // Camera_End returns once the driver's thread has sent the clip's last pieces.
  ASSERT_TRUE(m_driver.end());
  std::vector<uint8_t> file;
  {
    std::lock_guard lock(g_received.mutex);
    // Copied under the lock so that the file work below runs without it.
    file = g_received.file;
  }
  // The process id keeps test runs going on at the same time from writing to the same clip.
  const std::string path = testing::TempDir() + "camemu_module_clip_" + std::to_string(::getpid()) + ".3gp";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  ASSERT_EQ(format->nb_streams, 2u);
  // Stream order matters: video is first, and the sound asked for with kRecordSoundOn is second.
  EXPECT_EQ(format->streams[0]->codecpar->codec_id, AV_CODEC_ID_H263);
  EXPECT_EQ(format->streams[1]->codecpar->codec_id, AV_CODEC_ID_AMR_NB);
  avformat_close_input(&format);
  std::remove(path.c_str());
}

TEST_F(DaxCameraEmuTest, CameraLightIsJournaled) {
  ASSERT_TRUE(m_driver.init(kSensorMain, nullptr));
  ASSERT_TRUE(m_driver.flashLight(kLightOn));
  ASSERT_TRUE(m_driver.flashLight(kLightOff));
  std::ifstream journal(platform::journalPath());
  std::stringstream text;
  text << journal.rdbuf();
  EXPECT_NE(text.str().find("\"camera-light\""), std::string::npos);
  // The quotes are part of the search, so a longer word containing these letters does not match.
  EXPECT_NE(text.str().find("\"on\""), std::string::npos);
}

}  // namespace
