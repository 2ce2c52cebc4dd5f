// The resource manager: loading, shared pictures, texts with their language and fall-back, custom texts,
// sounds, and the GDI cache.
#include <gtest/gtest.h>
#include <windows.h>
#include <platform/sound.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "PictureFiles.h"
#include "TestDevice.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "resources/ResourceManager.h"

using namespace std::chrono_literals;
using resourcetest::container;
using resourcetest::installedTree;
using resourcetest::putU16;
using resourcetest::putU32;
using resourcetest::stringTable;
using resourcetest::writeFile;

namespace {

// A silent mono WAV image with 16-bit samples, so a frame takes 2 bytes and the byte rate is twice
// the sample rate. The length is frames / rate: 800 frames at 8000 give 100 ms, 2000 give 250 ms.
std::string wav(uint32_t rate, uint32_t frames) {
  std::string samples(frames * 2, '\0');
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk, 8 for the
  // data chunk's header, then the samples. 800 frames give 1636 in a file of 1644 bytes.
  putU32(out, static_cast<uint32_t>(4 + 24 + 8 + samples.size()));
  out += "WAVEfmt ";
  putU32(out, 16);
  putU16(out, 1);
  putU16(out, 1);
  putU32(out, rate);
  putU32(out, rate * 2);
  putU16(out, 2);
  putU16(out, 16);
  out += "data";
  putU32(out, static_cast<uint32_t>(samples.size()));
  return out + samples;
}

// Eight pixels for a 4 x 2 picture. They mix opaque, half and fully transparent values, and
// 0x000000FF keeps its blue under zero alpha, so a decoder that multiplies colour by alpha would
// be noticed.
const std::vector<uint32_t> kPicturePixels = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFF123456u,
                                              0x40FFFFFFu, 0xFF000000u, 0xC0808080u, 0xFF00FFFFu};

std::u16string u16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class ResourceManagerTest : public ::testing::Test {
 protected:
  // Every file has to be in place before the manager is created, because the loading thread reads
  // them. Entry 7 is present but not a picture, and sound 5 is a WAV cut to 100 bytes whose header
  // still claims the full length.
  void SetUp() override {
    writeImages(container({{1, imagingtest::makePng(kPicturePixels, 4, 2)},
                           {250, imagingtest::makePng({0xFFABCDEFu}, 1, 1)},
                           {7, "not a picture"},
                           {123, std::string(288 * 288 * 4, '\x7f')}}));
    writeFile(installedTree() / "Resources" / "sounds.blob",
              container({{3, wav(8000, 800)}, {12, wav(8000, 2000)}, {5, wav(8000, 800).substr(0, 100)}}));
    // The language tests write this library, so one left over from an earlier test is removed
    // before the built-in texts are expected.
    std::filesystem::remove(installedTree() / "Languages" / "Camera0407.dll");
    platform::DeviceState::instance().setUiLanguage(0x0409);
  }
  // Without destroy the next test would go on with this manager and its old files, since create
  // does nothing while one exists. The UI language lives in a shared object and is put back for
  // the same reason.
  void TearDown() override {
    ResourceManager::destroy();
    platform::DeviceState::instance().setUiLanguage(0x0409);
  }

  void writeImages(const std::string& bytes) { writeFile(installedTree() / "Resources" / "images.blob", bytes); }

  // Returns only when loading is complete. A test that needs other files or another UI language
  // must set them before calling this.
  ResourceManager* start() {
    ResourceManager::create();
    return ResourceManager::Instance();
  }

  // Reads the whole journal each time. It may already hold sounds from earlier, so the tests
  // compare with a count taken beforehand instead of expecting an absolute number.
  std::vector<std::string> journalSounds() {
    std::ifstream in(platform::journalPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.find("\"kind\":\"sound\"") != std::string::npos) lines.push_back(line);
    return lines;
  }
};

TEST_F(ResourceManagerTest, InstanceIsNullBeforeCreateAndLoadedAfterIt) {
  EXPECT_EQ(ResourceManager::Instance(), nullptr);
  ResourceManager::create();
  ResourceManager* manager = ResourceManager::Instance();
  ASSERT_NE(manager, nullptr);
  // A second create must neither replace the manager nor load again.
  ResourceManager::create();
  EXPECT_EQ(ResourceManager::Instance(), manager);
  // Instance let the caller through only once everything was loaded.
  EXPECT_EQ(manager->imagesBlob().getEntryCount(), 4u);
  ASSERT_NE(manager->getString(1), nullptr);
}

TEST_F(ResourceManagerTest, PicturesOutsideTheIdRangeOrMissingAreNull) {
  ResourceManager* manager = start();
  EXPECT_EQ(manager->getImage(0), nullptr);
  EXPECT_EQ(manager->getImage(251), nullptr);
  EXPECT_EQ(manager->getImage(2), nullptr);
  EXPECT_EQ(manager->getImage(7), nullptr);  // not decodable: the slot stays empty
  EXPECT_EQ(manager->imageReferences(7), 0);
  // 250 is the last valid id and 251, refused above, the first one past the table.
  IImage* last = manager->getImage(250);
  ASSERT_NE(last, nullptr);
  manager->releaseImage(250);
}

TEST_F(ResourceManagerTest, APictureIsSharedByReferenceCount) {
  ResourceManager* manager = start();
  IImage* first = manager->getImage(1);
  ASSERT_NE(first, nullptr);
  IImage* second = manager->getImage(1);
  EXPECT_EQ(second, first);
  EXPECT_EQ(manager->imageReferences(1), 2);
  manager->releaseImage(1);
  EXPECT_EQ(manager->imageReferences(1), 1);
  // Releasing by object finds the same slot as releasing by id, so the two forms can be mixed on
  // one picture.
  manager->releaseImageObject(first);
  EXPECT_EQ(manager->imageReferences(1), 0);
  // One release too many must leave the count at 0. A negative count would make the next getImage
  // start from the wrong number.
  manager->releaseImage(1);
  EXPECT_EQ(manager->imageReferences(1), 0);
  manager->releaseImageObject(nullptr);
  manager->releaseImage(251);
}

TEST_F(ResourceManagerTest, APictureReleasedIsDecodedAgainFromMemory) {
  ResourceManager* manager = start();
  ASSERT_NE(manager->getImage(1), nullptr);
  manager->releaseImage(1);
  // The payload stays in memory: a container changed on disk no longer matters.
  writeImages(container({{1, "gone"}}));
  IImage* again = manager->getImage(1);
  ASSERT_NE(again, nullptr);
  ImageInfo info{};
  ASSERT_EQ(again->GetImageInfo(&info), S_OK);
  EXPECT_EQ(info.Width, 4u);
  // Each decoding asks the container for the payload, so a use count of 2 shows that the released
  // picture was really dropped and decoded anew.
  EXPECT_EQ(manager->imagesBlob().findEntry(1)->useCount, 2u);
  manager->releaseImage(1);
}

// Compares every pixel, alpha included, with the values the PNG was made from.
TEST_F(ResourceManagerTest, LockedBitsAreTheArgbPixelsOfThePicture) {
  ResourceManager* manager = start();
  IImage* image = manager->getImage(1);
  ASSERT_NE(image, nullptr);
  LockedBits* bits = manager->lockImageBits(image);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits->data.Width, 4u);
  EXPECT_EQ(bits->data.Height, 2u);
  EXPECT_EQ(bits->data.PixelFormat, static_cast<PixelFormat>(PixelFormat32bppARGB));
  std::vector<uint32_t> pixels;
  // Stride is in bytes, so each row's address is worked out on a byte pointer and cast afterwards.
  // Copying row by row also keeps any padding at the end of a row out of the result.
  for (UINT y = 0; y < bits->data.Height; ++y) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits->data.Scan0) + y * bits->data.Stride);
    pixels.insert(pixels.end(), row, row + bits->data.Width);
  }
  EXPECT_EQ(pixels, kPicturePixels);
  manager->unlockImageBits(bits);
  manager->unlockImageBits(nullptr);
  EXPECT_EQ(manager->lockImageBits(nullptr), nullptr);
  manager->releaseImage(1);
}

TEST_F(ResourceManagerTest, PictureFilesAreLoadedUnsharedAndMissingOnesAreNull) {
  writeFile(resourcetest::deviceFolder() / "root" / "My Documents" / "p.png",
            imagingtest::makePng(kPicturePixels, 4, 2));
  ResourceManager* manager = start();
  IImage* image = manager->loadImageFile(u"\\My Documents\\p.png");
  ASSERT_NE(image, nullptr);
  // Release answers the references left. 0 proves that the caller held the only one and the
  // manager kept none.
  EXPECT_EQ(image->Release(), 0u);
  EXPECT_EQ(manager->loadImageFile(u"\\My Documents\\none.png"), nullptr);
  EXPECT_EQ(manager->loadImageFile(nullptr), nullptr);
}

TEST_F(ResourceManagerTest, AMalformedImageContainerLeavesEveryPictureNull) {
  std::string bytes = container({{1, imagingtest::makePng(kPicturePixels, 4, 2)}});
  // The count is stored little-endian at offset 4, after the magic. It was 1, so clearing the low
  // byte is enough. The manager must still start, only without pictures.
  bytes[4] = 0;  // count 0
  writeImages(bytes);
  ResourceManager* manager = start();
  EXPECT_EQ(manager->imagesBlob().getEntryCount(), 0u);
  EXPECT_EQ(manager->getImage(1), nullptr);
}

TEST_F(ResourceManagerTest, WithoutALanguageLibraryTheBuiltInTextsAreUsed) {
  ResourceManager* manager = start();
  EXPECT_EQ(std::u16string(manager->getString(1)), u"Built-in one");
  EXPECT_EQ(std::u16string(manager->getString(372)), u"Built-in last");
  // Ids the table lacks (0 among them) are empty texts, not the text of the id before.
  EXPECT_EQ(std::u16string(manager->getString(0)), u"");
  EXPECT_EQ(std::u16string(manager->getString(3)), u"");
  EXPECT_EQ(std::u16string(manager->getString(6)), u"");
}

TEST_F(ResourceManagerTest, TextsLongerThanTheBufferAreCut) {
  ResourceManager* manager = start();
  // Built-in text 300 is longer than the buffer. The cut keeps its first 254 UTF-16 units, which
  // is why the beginning is checked as well as the length.
  std::u16string text = manager->getString(300);
  EXPECT_EQ(text.size(), 254u);
  EXPECT_EQ(text.substr(0, 11), u"L0123456789");
}

// The library has to be written and the language set before start, as both are looked at during
// loading.
TEST_F(ResourceManagerTest, TheLanguageLibraryOfTheUiLanguageIsRead) {
  writeFile(installedTree() / "Languages" / "Camera0407.dll",
            stringTable({{1, u"Eins"}, {2, u"Zwei"}, {300, u16(std::string(400, 'x'))}}));
  platform::DeviceState::instance().setUiLanguage(0x0407);
  ResourceManager* manager = start();
  EXPECT_EQ(std::u16string(manager->getString(1)), u"Eins");
  EXPECT_EQ(std::u16string(manager->getString(2)), u"Zwei");
  // There is no fall-back for single texts: the built-in table has a text 5, but once a library is
  // accepted, an id it lacks is empty.
  EXPECT_EQ(std::u16string(manager->getString(5)), u"");
  EXPECT_EQ(std::u16string(manager->getString(300)), std::u16string(254, u'x'));
}

struct BrokenLanguage {
  const char* name;
  std::string bytes;
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in a
// second Test base class.
class ResourceManagerLanguage : public ResourceManagerTest, public ::testing::WithParamInterface<BrokenLanguage> {};

TEST_P(ResourceManagerLanguage, AMalformedLibraryFallsBackToTheBuiltInTexts) {
  writeFile(installedTree() / "Languages" / "Camera0407.dll", GetParam().bytes);
  platform::DeviceState::instance().setUiLanguage(0x0407);
  ResourceManager* manager = start();
  EXPECT_EQ(std::u16string(manager->getString(1)), u"Built-in one");
  // Text 5 tells a full fall-back from a half-accepted library: the latter would answer an empty
  // text here.
  EXPECT_EQ(std::u16string(manager->getString(5)), u"Built-in five");
}

// The count sits at offset 8, behind the STRT mark and a 32-bit 1, and is patched in little-endian
// order. The table still holds a single record, whatever count it claims.
std::string tableWithCount(uint32_t count) {
  std::string table = stringTable({{1, u"Eins"}});
  table[8] = static_cast<char>(count & 0xFF);
  table[9] = static_cast<char>(count >> 8);
  table[10] = static_cast<char>(count >> 16);
  table[11] = static_cast<char>(count >> 24);
  return table;
}

std::string tableWithTextPastTheEnd() {
  std::string table = stringTable({{1, u"Eins"}});
  // The header takes 12 bytes and the record holds id, offset and length at 12, 16 and 20. The
  // text starts at 24 and the file ends at 32, so a length of 100 units would reach to 224.
  table[20] = 100;  // the length of text 1
  return table;
}

// Truncated keeps 14 bytes: a complete header that promises one record, and only two bytes of that
// record.
INSTANTIATE_TEST_SUITE_P(Files, ResourceManagerLanguage,
                         ::testing::Values(BrokenLanguage{"Empty", ""}, BrokenLanguage{"NotATable", "MZ garbage"},
                                           BrokenLanguage{"CountTooLarge", tableWithCount(0x10000000u)},
                                           BrokenLanguage{"TextPastTheEnd", tableWithTextPastTheEnd()},
                                           BrokenLanguage{"Truncated", stringTable({{1, u"Eins"}}).substr(0, 14)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StemCase {
  const char* name;
  LANGID language;
  const char16_t* stem;
};

class LanguageStems : public ::testing::TestWithParam<StemCase> {};

// languageStem is static, so these cases need neither a manager nor files on the device.
TEST_P(LanguageStems, ChosenByPrimaryAndSublanguage) {
  EXPECT_EQ(std::u16string(ResourceManager::languageStem(GetParam().language)), GetParam().stem);
}

// A LANGID holds the primary language in its low 10 bits and the sublanguage above them. Swiss
// German (0x0807) therefore shares the German stem, while Chinese and Portuguese are told apart by
// sublanguage. Japanese gets the English stem. The comparison is exact, letter case included: 0C04
// but 0c0a.
INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageStems,
    ::testing::Values(StemCase{"Polish", 0x0415, u"\\Camera041d"}, StemCase{"Turkish", 0x041F, u"\\Camera0405"},
                      StemCase{"ChineseHongKong", 0x0C04, u"\\Camera0C04"},
                      StemCase{"ChineseTaiwan", 0x0404, u"\\Camera0404"},
                      StemCase{"ChineseMainland", 0x0804, u"\\Camera0804"},
                      StemCase{"ChineseSingapore", 0x1004, u"\\Camera0404"},
                      StemCase{"PortugueseBrazil", 0x0416, u"\\Camera0416"},
                      StemCase{"PortuguesePortugal", 0x0816, u"\\Camera0816"},
                      StemCase{"Japanese", 0x0411, u"\\Camera0409"}, StemCase{"German", 0x0407, u"\\Camera0407"},
                      StemCase{"SwissGerman", 0x0807, u"\\Camera0407"}, StemCase{"SpanishMexico", 0x080A, u"\\Camera0c0a"},
                      StemCase{"Czech", 0x0405, u"\\Camera0405"}, StemCase{"Swedish", 0x041D, u"\\Camera041d"},
                      StemCase{"Russian", 0x0419, u"\\Camera0419"}, StemCase{"EnglishUs", 0x0409, u"\\Camera0409"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceManagerTest, TextIdsOutsideTheTablesAreNull) {
  ResourceManager* manager = start();
  EXPECT_EQ(manager->getString(-1), nullptr);
  EXPECT_EQ(manager->getString(383), nullptr);
  // 373 is a valid custom id whose slot is still free. It answers null, unlike an id missing from
  // the language table, which answers an empty text.
  EXPECT_EQ(manager->getString(373), nullptr);
}

TEST_F(ResourceManagerTest, CustomTextsFillTenSlotsAndReuseAFreedOne) {
  ResourceManager* manager = start();
  EXPECT_EQ(manager->addString(nullptr), 0);
  for (int k = 0; k < 10; ++k) {
    // The string dies at the end of each turn, so the manager must have made its own copy for the
    // later check of id 375 to hold.
    std::u16string text = u"custom " + std::u16string(1, static_cast<char16_t>(u'0' + k));
    EXPECT_EQ(manager->addString(text.c_str()), 373 + k);
  }
  EXPECT_EQ(manager->addString(u"eleventh"), 0);
  EXPECT_EQ(std::u16string(manager->getString(375)), u"custom 2");
  manager->removeString(375);
  EXPECT_EQ(manager->getString(375), nullptr);
  manager->removeString(372);  // not a custom text: nothing happens
  EXPECT_EQ(std::u16string(manager->getString(372)), u"Built-in last");
  // The other nine slots are still taken, so the new text gets the freed slot, index 2, and with
  // it the id 375 again.
  EXPECT_EQ(manager->addString(u"again"), 375);
  EXPECT_EQ(std::u16string(manager->getString(375)), u"again");
}

// Swaps the device clock for one that moves only when the test advances it, so a sound's end comes
// exactly when the test wants it.
class ResourceManagerSound : public ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    platform::setDeviceClock(&clock);
  }
  void TearDown() override {
    // A null name stops whatever still plays. The clock is a member of this fixture, so the device
    // must let go of it before the fixture is destroyed.
    sndPlaySoundW(nullptr, 0);
    platform::setDeviceClock(nullptr);
    ResourceManagerTest::TearDown();
  }
  // Waits in real time, at least five seconds in all, until the journal holds more than `count`
  // sounds. It has to poll because the sound is started on another thread.
  bool waitForSounds(size_t count) {
    for (int i = 0; i < 5000; ++i) {
      if (journalSounds().size() > count) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  platform::ManualClock clock{5000};
};

TEST_F(ResourceManagerSound, SoundTwelvePlaysToItsEndBeforeReturning) {
  ResourceManager* manager = start();
  size_t before = journalSounds().size();
  // The call blocks until the clock moves on, so it runs on a second thread while this one drives
  // the clock.
  auto played = std::async(std::launch::async, [&] { manager->playSound(12); });
  ASSERT_TRUE(waitForSounds(before));
  EXPECT_NE(journalSounds().back().find("\"length_ms\":250"), std::string::npos);
  // The timeout is real time and the device clock has not moved, so the call must still be
  // waiting. A sound played without waiting would be ready by now.
  EXPECT_EQ(played.wait_for(50ms), std::future_status::timeout);
  // Advanced only after the journal has shown the sound. If the clock moved before the sound
  // began, its end would lie 250 ms further on and the call would not return.
  clock.advance(250);
  EXPECT_EQ(played.wait_for(10s), std::future_status::ready);
}

TEST_F(ResourceManagerSound, OtherSoundsPlayWithoutWaitingAndBadOnesAreSilent) {
  ResourceManager* manager = start();
  size_t before = journalSounds().size();
  manager->playSound(3);
  // No polling is needed here: the journal line must be there as soon as playSound returns. The
  // clock stands still, so a call that waited for the end would hang.
  std::vector<std::string> sounds = journalSounds();
  ASSERT_EQ(sounds.size(), before + 1);
  EXPECT_NE(sounds.back().find("\"mode\":\"async\""), std::string::npos);
  EXPECT_NE(sounds.back().find("\"length_ms\":100"), std::string::npos);
  manager->playSound(13);  // no such id
  manager->playSound(4);   // not in the container
  manager->playSound(5);   // a WAV image cut short inside its entry
  // Neither an unknown id, a missing entry nor a damaged WAV may reach the sound device, so the
  // journal stays at one new line.
  EXPECT_EQ(journalSounds().size(), before + 1);
}

class ResourceManagerGdi : public ResourceManagerTest {
 protected:
  // Uses the fixture's manager, which each test must set from start() first.
  HGDIOBJ brush(COLORREF colour) { return manager->getGdiObject(GDI_SOLID_BRUSH, colour); }
  ResourceManager* manager = nullptr;
};

TEST_F(ResourceManagerGdi, TheSameKindAndColourShareOneObject) {
  manager = start();
  HGDIOBJ red = manager->getGdiObject(GDI_SOLID_PEN, RGB(255, 0, 0));
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(manager->getGdiObject(GDI_SOLID_PEN, RGB(255, 0, 0)), red);
  EXPECT_NE(manager->getGdiObject(GDI_SOLID_BRUSH, RGB(255, 0, 0)), red);
  // Slots are filled in order of first request: the pen is in 0, the solid brush in 1, the null
  // brush in 2 and the pattern brush in 3. Kind and colour together form the key, so the red brush
  // does not count towards the red pen.
  EXPECT_EQ(manager->gdiCache()[0].references, 2);
  EXPECT_EQ(manager->getGdiObject(GDI_NULL_BRUSH, 0), GetStockObject(NULL_BRUSH));
  HGDIOBJ pattern = manager->getGdiObject(GDI_PATTERN_BRUSH, 0);
  ASSERT_NE(pattern, nullptr);
  EXPECT_NE(manager->gdiCache()[3].pattern, nullptr);
  // An unknown kind must not use up a slot: the next one, 4, stays empty.
  EXPECT_EQ(manager->getGdiObject(static_cast<GdiObjectKind>(9), 0), nullptr);
  EXPECT_EQ(manager->gdiCache()[4].kind, GDI_OBJECT_EMPTY);
  manager->releaseGdiObject(red);
  manager->releaseGdiObject(red);
  // The third release has no reference to match, and the count stays at 0.
  manager->releaseGdiObject(red);
  EXPECT_EQ(manager->gdiCache()[0].references, 0);
  // A count of 0 only makes the slot available for eviction. The object itself lives on and is
  // handed out again under the same handle.
  EXPECT_EQ(manager->getGdiObject(GDI_SOLID_PEN, RGB(255, 0, 0)), red);  // still cached
}

TEST_F(ResourceManagerGdi, AFullCacheFailsAndThenEvictsTheCheapestUnreferencedObject) {
  manager = start();
  std::vector<HGDIOBJ> held;
  // Sixteen different colours take all sixteen slots in order, so held[i] is the object of slot i.
  // The releases further down rely on this.
  for (int i = 0; i < 16; ++i) {
    held.push_back(brush(RGB(i, 0, 0)));
    ASSERT_NE(held.back(), nullptr);
  }
  // No slot may be taken from a holder, so the request fails rather than evicting a referenced
  // object.
  EXPECT_EQ(brush(RGB(0, 0, 200)), nullptr);  // "CACHE: Cache failed!"

  // Three objects are let go; of those, slot 9 was the cheapest to make, and slots 4 and 12 tie above it.
  GdiCacheSlot* cache = manager->gdiCache();
  // The measured costs vary from run to run, so they are overwritten through the cache pointer to
  // make the choice predictable.
  for (int i = 0; i < 16; ++i) cache[i].costMs = 40;
  cache[4].costMs = 5;
  cache[9].costMs = 3;
  cache[12].costMs = 5;
  cache[2].costMs = 1;  // cheapest, but still referenced
  for (int slot : {4, 9, 12}) manager->releaseGdiObject(held[slot]);
  // Only 4, 9 and 12 can be evicted, at costs 5, 3 and 5, so slot 9 goes.
  HGDIOBJ blue = brush(RGB(0, 0, 200));
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(cache[9].colour, RGB(0, 0, 200));
  EXPECT_EQ(cache[9].references, 1);
  // Slot 9 is now referenced by the blue brush, which leaves 4 and 12 at an equal cost of 5.
  HGDIOBJ green = brush(RGB(0, 200, 0));
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(cache[4].colour, RGB(0, 200, 0));  // the tie goes to the lower slot
  // One request evicts one object: slot 12 keeps its old brush although nothing refers to it.
  EXPECT_EQ(cache[12].colour, RGB(12, 0, 0));
}

}  // namespace
