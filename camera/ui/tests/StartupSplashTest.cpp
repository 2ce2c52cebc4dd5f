// The start-up splash: which picture each mode shows, read from images.blob on its own and put on the overlay
// plane at (256, 96); a container without a picture of the right size shows nothing.
#include <gtest/gtest.h>

#include <string>

#include "UiTestSupport.h"
#include "platform/planes.h"
#include "ui/StartupSplash.h"

namespace {

// The two colours differ in red, green and blue, and swapping red and blue in one does not give
// the other, so a wrong picture or byte order shows up as a wrong pixel.
constexpr uint32_t kStillColour = 0xFF2060A0u;
constexpr uint32_t kVideoColour = 0xFFA04020u;

// A picture as raw 32-bit pixels, lowest byte first: 0xFF2060A0 is stored as A0 60 20 FF. The
// default size is 288 * 288 * 4 = 331776 bytes.
std::string block(uint32_t colour, size_t pixels = 288 * 288) {
  std::string bytes;
  bytes.reserve(pixels * 4);
  for (size_t i = 0; i < pixels; ++i)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((colour >> shift) & 0xFF));
  return bytes;
}

std::string imagesBlob() { return uitest::installedTree() + "/Resources/images.blob"; }

void storeMode(int mode) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (mode < 0) {
    // Removes what an earlier case stored, as the registry keeps it from one case to the next.
    RegDeleteValueW(key, u"PROPERTY_MODE");
  } else {
    DWORD value = static_cast<DWORD>(mode);
    RegSetValueExW(key, u"PROPERTY_MODE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  }
  RegCloseKey(key);
}

class Splash : public testing::Test {
 protected:
  void SetUp() override {
    platform::OverlayPlane::instance().reset();
    // Entry 77 comes first and is no picture, so the splash has to find its block by id and not by
    // position.
    uitest::writeFile(imagesBlob(), uitest::container({{77, "not a block"},
                                                       {StartupSplash::kStillPicture, block(kStillColour)},
                                                       {StartupSplash::kVideoPicture, block(kVideoColour)}}));
  }
  static uint32_t shown(int x, int y) {
    // An empty plane answers 0, which neither picture colour equals. Otherwise rows are 800 pixels
    // wide, so (256, 96) is element 96 * 800 + 256 = 77056.
    std::vector<uint32_t> front = platform::OverlayPlane::instance().front();
    return front.empty() ? 0 : front[static_cast<size_t>(y) * 800 + x];
  }
};

struct ModeCase {
  const char* name;
  DWORD mode;
  // Numbered differently from the mode argument: 1 is video in both, but still is 2 as an argument
  // and 0 when stored.
  int storedMode;  // -1: none stored
  uint32_t colour;
};

class SplashMode : public Splash, public testing::WithParamInterface<ModeCase> {};

TEST_P(SplashMode, ShowsThePictureOfTheModeInTheMiddleOfTheScreen) {
  storeMode(GetParam().storedMode);
  {
    // The inner scope ends the splash's life before the last check, which expects its destructor
    // to switch the plane off.
    StartupSplash splash(GetParam().mode);
    EXPECT_TRUE(splash.isShowing());
    EXPECT_TRUE(platform::OverlayPlane::instance().enabled());
    EXPECT_EQ(shown(256, 96), GetParam().colour);
    // The last pixel of the picture, (543, 383). The three checks after it lie one pixel outside
    // the left, right and bottom edges and must show the fill.
    EXPECT_EQ(shown(256 + 287, 96 + 287), GetParam().colour);
    EXPECT_EQ(shown(255, 96), StartupSplash::kFill);
    EXPECT_EQ(shown(256 + 288, 200), StartupSplash::kFill);
    EXPECT_EQ(shown(400, 96 + 288), StartupSplash::kFill);
  }
  EXPECT_FALSE(platform::OverlayPlane::instance().enabled());
}

// A mode of 1 or 2 decides by itself, even against the stored value, as in "Still". Mode 0 asks
// the registry, where 1 means video and anything else, or nothing, means still.
const ModeCase kModes[] = {
    {"Video", 1, -1, kVideoColour},
    {"Still", 2, 1, kStillColour},
    {"StoredVideo", 0, 1, kVideoColour},
    {"StoredStill", 0, 0, kStillColour},
    {"NothingStored", 0, -1, kStillColour},
    {"OtherStoredValue", 0, 7, kStillColour},
};
INSTANTIATE_TEST_SUITE_P(Modes, SplashMode, testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Splash, APictureOfTheWrongSizeIsNotShown) {
  // Replaces the container from SetUp with one whose still picture has 100 pixels, 400 bytes in
  // place of 331776.
  uitest::writeFile(imagesBlob(), uitest::container({{StartupSplash::kStillPicture, block(kStillColour, 100)}}));
  StartupSplash splash(2);
  EXPECT_FALSE(splash.isShowing());
  EXPECT_FALSE(platform::OverlayPlane::instance().enabled());
}

TEST_F(Splash, AMissingContainerShowsNothing) {
  std::remove(imagesBlob().c_str());
  StartupSplash splash(1);
  EXPECT_FALSE(splash.isShowing());
  EXPECT_FALSE(platform::OverlayPlane::instance().enabled());
}

}  // namespace
