// When the driver asks for its media codecs: only for a recording or a scene file, never for the viewfinder or
// a still, and what it does when they cannot be had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "CameraEmulator.h"
#include "DriverRecords.h"
#include "FakeDriverHost.h"
#include "platform/clock.h"

namespace camemu {
namespace {

using namespace cameradriver;

struct Delivery {
  int frames = 0;
  int stopRequests = 0;
  size_t bytes = 0;
  std::vector<uint8_t> file;
};
Delivery* g_delivery = nullptr;

void countFrame(BYTE*, DWORD, DWORD) {
  ++g_delivery->frames;
}

void countChunk(BYTE* data, DWORD size, DWORD position) {
  if (!data && !size && !position) {
    ++g_delivery->stopRequests;
    return;
  }
  g_delivery->bytes += size;
  if (g_delivery->file.size() < position + size) g_delivery->file.resize(position + size);
  std::memcpy(g_delivery->file.data() + position, data, size);
}

// The clip's length in seconds as FFmpeg reads it, or -1.
double clipSeconds(const std::vector<uint8_t>& file) {
  const std::string path = testing::TempDir() + "camemu_media_clip_" + std::to_string(::getpid()) + ".3gp";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return -1;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  double seconds = -1;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0) {
    if (avformat_find_stream_info(format, nullptr) >= 0) seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    avformat_close_input(&format);
  }
  std::remove(path.c_str());
  return seconds;
}

// A device whose media module takes a while of device time to load, as a busy phone's first load does.
class SlowMediaHost : public FakeDriverHost {
 public:
  explicit SlowMediaHost(platform::ManualClock& clock) : m_clock(clock) {}
  MediaCodecs* mediaCodecs(std::string& error) override {
    m_clock.advance(400);
    return FakeDriverHost::mediaCodecs(error);
  }

 private:
  platform::ManualClock& m_clock;
};

class MediaLoading : public testing::Test {
 protected:
  void SetUp() override {
    platform::setDeviceClock(&m_clock);
    g_delivery = &m_delivery;
    ASSERT_TRUE(m_camera.init(kSensorMain, nullptr));
  }
  void TearDown() override {
    m_camera.deinit();
    g_delivery = nullptr;
    platform::setDeviceClock(nullptr);
  }

  void advance(uint64_t ms, uint64_t step) {
    for (uint64_t done = 0; done < ms; done += step) {
      m_clock.advance(step);
      m_camera.runDue();
    }
  }

  void record(uint64_t ms) {
    m_record.flags = kRecordSoundOff | kRecordNoLimit;
    ASSERT_TRUE(m_camera.setRecordParams(&m_record));
    BeginParams p = testing_records::videoBegin(176, 144, countChunk);
    ASSERT_TRUE(m_camera.begin(&p));
    advance(ms, 1000 / 15);
    ASSERT_TRUE(m_camera.end());
  }

  platform::ManualClock m_clock{1000};
  FakeDriverHost m_host;
  CameraEmulator m_camera{m_host, CameraEmulator::Threading::Caller};
  RecordParams m_record{};
  Delivery m_delivery;
};

TEST_F(MediaLoading, TheViewfinderAndAStillNeverAskForTheCodecs) {
  BeginParams finder = testing_records::viewfinderBegin();
  ASSERT_TRUE(m_camera.begin(&finder));
  advance(1000, 10);
  EXPECT_GE(m_host.frames, 25);
  BeginParams still = testing_records::stillBegin(countFrame);
  ASSERT_TRUE(m_camera.begin(&still));
  advance(500, 10);
  EXPECT_EQ(m_delivery.frames, 2);
  EXPECT_EQ(m_host.mediaRequests, 0);
}

TEST_F(MediaLoading, ARecordingAsksForTheCodecsAsItStarts) {
  record(1000);
  EXPECT_EQ(m_host.mediaRequests, 1);
  EXPECT_GT(m_delivery.bytes, 0u);
  EXPECT_EQ(m_delivery.stopRequests, 0);
}

// The clip begins once the codecs are there: the time their module took to load is not in it.
TEST_F(MediaLoading, ASlowLoadDoesNotLengthenTheClip) {
  SlowMediaHost host(m_clock);
  CameraEmulator camera{host, CameraEmulator::Threading::Caller};
  ASSERT_TRUE(camera.init(kSensorMain, nullptr));
  m_record.flags = kRecordSoundOff | kRecordNoLimit;
  ASSERT_TRUE(camera.setRecordParams(&m_record));
  BeginParams p = testing_records::videoBegin(176, 144, countChunk);
  ASSERT_TRUE(camera.begin(&p));
  for (int step = 0; step < 30; ++step) {
    camera.runDue();
    m_clock.advance(1000 / 15);
  }
  ASSERT_TRUE(camera.end());
  camera.deinit();
  EXPECT_NEAR(clipSeconds(m_delivery.file), 2.0, 0.15);
}

TEST_F(MediaLoading, WithoutTheCodecsARecordingAsksTheCameraToEndAndSendsNothing) {
  m_host.media = nullptr;
  record(1000);
  EXPECT_EQ(m_delivery.stopRequests, 1);
  EXPECT_EQ(m_delivery.bytes, 0u);
  // The last frame stays the black it began with: no frame was recorded.
  ASSERT_NE(m_record.lastFrame, nullptr);
  EXPECT_EQ(m_record.lastFrame[176 * 144 / 2], 16);
  // The next recording asks again, and records once the codecs are there.
  m_host.media = &LinkedMediaCodecs::instance();
  record(1000);
  EXPECT_EQ(m_host.mediaRequests, 2);
  EXPECT_GT(m_delivery.bytes, 0u);
}

TEST_F(MediaLoading, ASceneFileAsksOnceAndWithoutTheCodecsTheTestSceneStays) {
  // A twin without any scene file shows what the test scene is at each moment.
  FakeDriverHost twinHost;
  CameraEmulator twin{twinHost, CameraEmulator::Threading::Caller};
  ASSERT_TRUE(twin.init(kSensorMain, nullptr));
  m_host.media = nullptr;
  m_host.setValue("camera.scene", "/nonexistent/scene.png");
  BeginParams finder = testing_records::viewfinderBegin();
  ASSERT_TRUE(m_camera.begin(&finder));
  ASSERT_TRUE(twin.begin(&finder));
  for (int step = 0; step < 20; ++step) {
    m_clock.advance(50);
    m_camera.runDue();
    twin.runDue();
  }
  EXPECT_EQ(m_host.mediaRequests, 1);
  EXPECT_EQ(m_host.frames, twinHost.frames);
  EXPECT_EQ(m_host.lastFrame, twinHost.lastFrame);
  EXPECT_EQ(twinHost.mediaRequests, 0);
  twin.deinit();
}

}  // namespace
}  // namespace camemu
