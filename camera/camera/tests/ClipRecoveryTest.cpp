// Clips cut short: a fragmented clip is cut back to its last whole fragment and given the durations of what is
// left, or removed when nothing whole is left.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/ClipRecovery.h"
#include "internal/Device.h"
#include "storage/ClipInfo.h"
#include "storage/DCIM.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
}
uint32_t get32(const Bytes& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}
Bytes box(const char* type, const Bytes& body) {
  Bytes out;
  put32(out, static_cast<uint32_t>(body.size() + 8));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
Bytes words(std::initializer_list<uint32_t> values) {
  Bytes out;
  for (uint32_t value : values) put32(out, value);
  return out;
}

// A movie of two tracks (1: timescale 15, samples of 1 by default; 2: timescale 8000, samples of 160).
Bytes header() {
  Bytes mvhd = words({0, 0, 0, 1000, 0});
  mvhd.resize(100, 0);
  auto trak = [](uint32_t id, uint32_t scale) {
    Bytes tkhd = words({0, 0, 0, id, 0, 0});
    tkhd.resize(76, 0);
    // The picture's size (16.16) for the video track; a sound track has none.
    const Bytes size = id == 1 ? words({320u << 16, 240u << 16}) : words({0, 0});
    tkhd.insert(tkhd.end(), size.begin(), size.end());
    Bytes mdhd = words({0, 0, 0, scale, 0, 0});
    return box("trak", cat({box("tkhd", tkhd), box("mdia", box("mdhd", mdhd))}));
  };
  Bytes mvex = box("mvex", cat({box("trex", words({0, 1, 1, 1, 0, 0})), box("trex", words({0, 2, 1, 160, 0, 0}))}));
  return cat({box("ftyp", Bytes{'3', 'g', 'p', '4', 0, 0, 2, 0}),
              box("moov", cat({box("mvhd", mvhd), trak(1, 15), trak(2, 8000), mvex}))});
}

// One fragment: `frames` video samples from `videoStart` (durations from the defaults) and `audio` sound
// samples from `audioStart` with their durations in the run.
Bytes fragment(uint32_t videoStart, uint32_t frames, uint32_t audioStart, uint32_t audio) {
  Bytes videoRun = words({0x000001, frames, 0});  // data offset only
  Bytes audioRun = words({0x000101, audio, 0});   // data offset and durations
  for (uint32_t i = 0; i < audio; ++i) put32(audioRun, 160);
  Bytes moof = box("moof", cat({box("mfhd", words({0, 1})),
                                box("traf", cat({box("tfhd", words({0x020000, 1})), box("tfdt", words({0, videoStart})),
                                                 box("trun", videoRun)})),
                                box("traf", cat({box("tfhd", words({0x020000, 2})), box("tfdt", words({0, audioStart})),
                                                 box("trun", audioRun)}))}));
  return cat({moof, box("mdat", Bytes(300, 0x42))});
}

// Durations as the headers hold them: movie (ms), then each track in its own timescale.
struct Durations {
  uint32_t movie, video, audio;
};
Durations durations(const Bytes& d) {
  // Fixed offsets of the header() layout.
  const size_t mvhd = 16 + 8;  // after the file type box and the movie box's own header
  const size_t trak1 = mvhd + 108;
  const size_t mdhd1 = trak1 + 8 + 92 + 8;
  const size_t trak2 = trak1 + get32(d, trak1);
  const size_t mdhd2 = trak2 + 8 + 92 + 8;
  return {get32(d, mvhd + 8 + 16), get32(d, mdhd1 + 8 + 16), get32(d, mdhd2 + 8 + 16)};
}

TEST(ClipRepair, AClipCutInItsThirdFragmentKeepsTheFirstTwo) {
  const Bytes first = fragment(0, 15, 0, 50);
  const Bytes second = fragment(15, 15, 8000, 50);
  Bytes clip = cat({header(), first, second});
  const size_t whole = clip.size();
  const Bytes third = fragment(30, 15, 16000, 50);
  clip.insert(clip.end(), third.begin(), third.begin() + static_cast<long>(third.size() - 100));
  ASSERT_TRUE(ClipRecovery::repair(clip));
  EXPECT_EQ(clip.size(), whole);
  const Durations d = durations(clip);
  EXPECT_EQ(d.video, 30u);     // two seconds at 15 frames
  EXPECT_EQ(d.audio, 16000u);  // 100 samples of 160
  EXPECT_EQ(d.movie, 2000u);
}

struct CutCase {
  const char* name;
  size_t keepOfFirstFragment;  // bytes of the first fragment that reached the file
};

class CutInFirstFragment : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutInFirstFragment, NothingWholeIsLeftToRestore) {
  const Bytes first = fragment(0, 15, 0, 50);
  Bytes clip = header();
  clip.insert(clip.end(), first.begin(), first.begin() + static_cast<long>(GetParam().keepOfFirstFragment));
  EXPECT_FALSE(ClipRecovery::repair(clip));
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutInFirstFragment,
                         ::testing::Values(CutCase{"HeaderOnly", 0}, CutCase{"InsideTheFragmentHeader", 40},
                                           CutCase{"InsideTheMediaData", 600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClipRepair, AHeaderCutShortIsNotAClip) {
  Bytes clip = header();
  clip.resize(clip.size() - 10);
  EXPECT_FALSE(ClipRecovery::repair(clip));
  Bytes noise(4000, 0xFF);
  EXPECT_FALSE(ClipRecovery::repair(noise));
}

class ClipRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    std::filesystem::remove_all(platform::deviceRoot() / "root" / "My Documents", ignored);
    DCIM::create();
    ASSERT_NE(DCIM::instance(), nullptr);
    WCHAR path[MAX_PATH] = {};
    ASSERT_EQ(DCIM::instance()->getNextFileName(DCIM_KIND_CLIP, path, MAX_PATH), DCIM_OK);
    finalName = path;
    ASSERT_EQ(DCIM::instance()->getSaveFolder(path, &folder), DCIM_OK);
    const std::u16string base = finalName.substr(finalName.find_last_of(u'\\') + 1);
    recording = folder + u"\\" + base + u".part";
    note = folder + u"\\" + base + u".name";
  }
  void TearDown() override { DCIM::destroy(); }

  static void write(const std::u16string& path, const void* data, size_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
  }
  static bool exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  void leave(const Bytes& clip, const std::u16string& noted) {
    write(recording, clip.data(), clip.size());
    write(note, noted.data(), noted.size() * sizeof(char16_t));
  }

  std::u16string finalName, folder, recording, note;
};

TEST_F(ClipRestore, TheBootStepMovesTheRepairedClipUnderItsName) {
  Bytes clip = cat({header(), fragment(0, 15, 0, 50)});
  clip.resize(clip.size() + 5, 0);  // a few bytes of the next fragment
  leave(clip, finalName);
  EXPECT_EQ(ClipRecovery::restoreAll(), 1);
  EXPECT_TRUE(exists(finalName));
  // The media list's clip reader sees the picture track and the second that is left.
  uint32_t width = 0, height = 0, seconds = 0;
  EXPECT_TRUE(readClipInfo(finalName.c_str(), &width, &height, &seconds));
  EXPECT_EQ(seconds, 1u);
  EXPECT_FALSE(exists(recording));
  EXPECT_FALSE(exists(note));
}

TEST_F(ClipRestore, NothingWholeLeavesNothing) {
  leave(header(), finalName);
  EXPECT_EQ(ClipRecovery::restoreAll(), 0);
  EXPECT_FALSE(exists(finalName));
  EXPECT_FALSE(exists(recording));
  EXPECT_FALSE(exists(note));
}

TEST_F(ClipRestore, ATakenNameIsNeverReplaced) {
  write(finalName, "old", 3);
  leave(cat({header(), fragment(0, 15, 0, 50)}), finalName);
  EXPECT_EQ(ClipRecovery::restoreAll(), 0);
  HANDLE file = CreateFileW(finalName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 3u);
  CloseHandle(file);
  EXPECT_FALSE(exists(recording));
}

TEST_F(ClipRestore, ANoteThatIsNotAClipNameIsRemoved) {
  const std::u16string elsewhere = finalName.substr(0, finalName.size() - 4) + u".jpg";
  leave(cat({header(), fragment(0, 15, 0, 50)}), elsewhere);
  EXPECT_EQ(ClipRecovery::restoreAll(), 0);
  EXPECT_FALSE(exists(elsewhere));
  EXPECT_FALSE(exists(recording));
}

}  // namespace
