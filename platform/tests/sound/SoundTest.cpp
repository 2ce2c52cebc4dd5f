// sndPlaySoundW and the volume calls: timing on the device clock, one sound at a time, the journal.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>
#include <platform/sound.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "WavImages.h"
#include "internal/Device.h"
#include "platform/clock.h"
#include "platform/journal.h"

using namespace std::chrono_literals;

namespace {

// Prepares one fresh device folder for the whole test program, before the first test runs, and
// removes it after the last. All tests share it, and with it the journal.
class HeadlessDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("DEVICE_DISPLAY", "headless", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "sound-device-XXXXXX").string();
    // mkdtemp replaces the X letters in the string itself, so the pattern holds the real folder
    // name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    s_root = pattern;
    platform::setDeviceRootForTesting(s_root);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error code overload does not throw, so a folder that cannot be removed does not disturb
    // the end of the run.
    std::filesystem::remove_all(s_root, ignored);
  }
  static std::filesystem::path s_root;
};
std::filesystem::path HeadlessDevice::s_root;
// Initialising this variable registers the environment before main runs. GoogleTest takes
// ownership of the object and deletes it, so nothing here may.
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new HeadlessDevice);

// With SND_MEMORY the name parameter points to the image itself. The result points into the
// string's own storage and is valid only as long as that string.
LPCWSTR asSound(const std::string& image) { return reinterpret_cast<LPCWSTR>(image.data()); }

// Runs each sound on a clock the test moves by hand, so lengths can be checked to the millisecond
// without waiting for them.
class Sound : public ::testing::Test {
 protected:
  void SetUp() override { platform::setDeviceClock(&clock); }
  void TearDown() override {
    // Stops what is still playing before the clock is taken away, as the clock is a member and
    // ends with the fixture.
    sndPlaySoundW(nullptr, 0);
    platform::setDeviceClock(nullptr);
  }

  // Waits (bounded, in real time) until the journal holds more than `count` sounds: a sound started on another
  // thread has then taken its start time from the device clock.
  bool waitForSounds(size_t count) {
    // Gives up after 5000 tries of at least a millisecond each, so a sound that never starts fails
    // the test instead of hanging it.
    for (int i = 0; i < 5000; ++i) {
      if (journalLines("sound").size() > count) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // Reads the journal from the start on each call. It also holds the sounds of earlier tests, so
  // callers compare with a count taken before or look at the last line.
  std::vector<std::string> journalLines(const char* kind) {
    std::ifstream in(platform::journalPath());
    std::vector<std::string> lines;
    std::string needle = std::string("\"kind\":\"") + kind + "\"";
    for (std::string line; std::getline(in, line);)
      if (line.find(needle) != std::string::npos) lines.push_back(line);
    return lines;
  }

  platform::ManualClock clock{1000};
  // 250 ms at 8000 frames a second.
  const std::string quarterSecond = soundtest::pcmSound(1, 8000, 16, 2000);
};

TEST_F(Sound, ASynchronousSoundReturnsAfterItsLengthOnTheDeviceClock) {
  size_t before = journalLines("sound").size();
  auto played = std::async(std::launch::async,
                           [&] { return sndPlaySoundW(asSound(quarterSecond), SND_MEMORY | SND_NODEFAULT); });
  // Moving the clock before the sound has taken its start time would make it end later than
  // expected, so the test waits for the journal entry first.
  ASSERT_TRUE(waitForSounds(before));
  clock.advance(249);
  // After 249 of 250 ms the call must still be blocked. The 100 ms are real time, in which a call
  // that returned too early would be noticed.
  EXPECT_EQ(played.wait_for(100ms), std::future_status::timeout);
  clock.advance(1);
  ASSERT_EQ(played.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(played.get(), TRUE);
}

TEST_F(Sound, AnAsynchronousSoundReturnsAtOnceAndPlaysForItsLength) {
  EXPECT_EQ(sndPlaySoundW(asSound(quarterSecond), SND_MEMORY | SND_NODEFAULT | SND_ASYNC), TRUE);
  SetLastError(0xdeadbeef);
  // SND_NOSTOP refuses to cut off a sound that is playing. Once the clock has moved on by 250 ms
  // the first sound is over, and the same call succeeds.
  EXPECT_EQ(sndPlaySoundW(asSound(quarterSecond), SND_MEMORY | SND_ASYNC | SND_NOSTOP), FALSE);
  clock.advance(250);
  EXPECT_EQ(sndPlaySoundW(asSound(quarterSecond), SND_MEMORY | SND_ASYNC | SND_NOSTOP), TRUE);
}

TEST_F(Sound, ANewSoundEndsTheOneThatIsPlaying) {
  std::string tenSeconds = soundtest::pcmSound(1, 8000, 8, 80000);  // ten seconds
  size_t before = journalLines("sound").size();
  auto played = std::async(std::launch::async, [&] { return sndPlaySoundW(asSound(tenSeconds), SND_MEMORY); });
  ASSERT_TRUE(waitForSounds(before));
  EXPECT_EQ(played.wait_for(50ms), std::future_status::timeout);
  // The clock never moves in this test, so only the new sound can end the first one. The blocked
  // call still answers TRUE although its ten seconds were cut short.
  EXPECT_EQ(sndPlaySoundW(asSound(quarterSecond), SND_MEMORY | SND_ASYNC), TRUE);
  ASSERT_EQ(played.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(played.get(), TRUE);
}

TEST_F(Sound, EachSoundPlayedIsInTheJournalWithItsLength) {
  size_t before = journalLines("sound").size();
  ASSERT_EQ(sndPlaySoundW(asSound(quarterSecond), SND_MEMORY | SND_ASYNC), TRUE);
  std::vector<std::string> lines = journalLines("sound");
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_NE(lines.back().find("\"length_ms\":250"), std::string::npos) << lines.back();
  // The journal counts the whole image and not just the samples: 2000 frames of 2 bytes plus 44
  // bytes of headers make 4044.
  EXPECT_NE(lines.back().find("\"bytes\":" + std::to_string(quarterSecond.size())), std::string::npos)
      << lines.back();
  EXPECT_NE(lines.back().find("\"mode\":\"async\""), std::string::npos) << lines.back();
}

TEST_F(Sound, ASoundFileIsPlayedFromItsDevicePath) {
  std::filesystem::path host = HeadlessDevice::s_root / "root" / "Windows" / "beep.wav";
  std::filesystem::create_directories(host.parent_path());
  // Written through a temporary stream, which is closed, and the file complete, before the sound
  // is played.
  std::ofstream(host, std::ios::binary) << quarterSecond;
  EXPECT_EQ(sndPlaySoundW(u"\\Windows\\beep.wav", SND_ASYNC), TRUE);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(sndPlaySoundW(u"\\Windows\\none.wav", SND_ASYNC), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Sound, MalformedAndUnsupportedSoundsAreRefused) {
  std::string notWave = "RIFF\x04\x00\x00\x00JUNK";
  SetLastError(0xdeadbeef);
  EXPECT_EQ(sndPlaySoundW(asSound(notWave), SND_MEMORY | SND_ASYNC), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  std::string notRiff(16, 'x');
  EXPECT_EQ(sndPlaySoundW(asSound(notRiff), SND_MEMORY | SND_ASYNC), FALSE);
  SetLastError(0xdeadbeef);
  // The image is a good one, so the refusal comes from SND_LOOP and carries a different error from
  // that of bad data.
  EXPECT_EQ(sndPlaySoundW(asSound(quarterSecond), SND_MEMORY | SND_LOOP | SND_ASYNC), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(Sound, TheVolumeIsKeptAndNotedWithEachSound) {
  DWORD volume = 0;
  // The low word is the left channel and the high word the right. The halves differ, so swapping
  // them would show in the value read back, and the journal notes both as one decimal number.
  ASSERT_EQ(waveOutSetVolume(nullptr, 0x40008000u), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(waveOutGetVolume(nullptr, &volume), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(volume, 0x40008000u);
  EXPECT_EQ(waveOutGetVolume(nullptr, nullptr), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  ASSERT_EQ(sndPlaySoundW(asSound(quarterSecond), SND_MEMORY | SND_ASYNC), TRUE);
  EXPECT_NE(journalLines("sound").back().find("\"volume\":" + std::to_string(0x40008000u)), std::string::npos);
  ASSERT_EQ(waveOutSetVolume(nullptr, 0), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(waveOutGetVolume(nullptr, &volume), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(volume, 0u);
  // Leaves both channels at full volume, so the zero set above does not stay for later tests.
  waveOutSetVolume(nullptr, 0xFFFFFFFFu);
}

}  // namespace
