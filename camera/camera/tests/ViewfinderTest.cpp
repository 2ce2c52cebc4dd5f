// The viewfinder widget and its layers: modes, the capacity messages, the indicator timer, touch focus and the
// recording progress.
#include "ui/Viewfinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "settings/PropertyIds.h"
#include "testsupport/EventThreadFixture.h"

namespace {

// Drives a Viewfinder over a fake model whose public fields are the phone's state. A test sets
// fields, changes the mode or asks for a refresh so that the widget reads them again, then checks
// the state of its layers or the pixels they paint. Timed behaviour runs on the event thread:
// advance() moves the fixture's clock and eventually() waits for the effect. The painting tests
// draw into an 800 x 480 bitmap and count pixels, and the tables check the static percentage and
// time formulas without a widget.
class FakeModel : public ViewfinderModel {
 public:
  // A property no test has set reads as 0. The lookup tests for the key first, because operator[]
  // alone would add it to the map.
  uint32_t sessionValue(uint32_t id) override { return values.count(id) ? values[id] : 0; }
  uint32_t cardStatus() override { return card; }
  // The count is written even when the estimate fails, so the widget has to go by the result and
  // not by the number.
  bool estimatePhotosLeft(uint32_t* left) override {
    *left = photosLeft;
    return estimateWorks;
  }
  uint32_t recordingCapacity(uint32_t, uint32_t* seconds) override {
    *seconds = secondsLeft;
    return capacityStatus;
  }
  bool freeKilobytes(uint32_t* kilobytes) override {
    *kilobytes = freeKb;
    return true;
  }
  bool usedPercent(uint32_t* percent) override {
    *percent = used;
    return true;
  }
  uint32_t recordingParameter() override { return 1; }
  int32_t exposureValue() override { return exposure; }
  uint32_t zoomSteps() override { return steps; }
  uint32_t zoomLevel(uint32_t) override { return level; }
  void recordingFigures(uint32_t* recordedBytes, uint32_t* freeKilobytes) override {
    *recordedBytes = recorded;
    *freeKilobytes = recordingFreeKb;
  }

  std::map<uint32_t, uint32_t> values;
  uint32_t card = 0;
  uint32_t photosLeft = 500;
  bool estimateWorks = true;
  uint32_t secondsLeft = 600;
  uint32_t capacityStatus = 0;
  uint32_t freeKb = 3000;
  uint32_t used = 40;
  int32_t exposure = 4;
  uint32_t steps = 0;
  uint32_t level = 0;
  uint32_t recorded = 0;
  uint32_t recordingFreeKb = 3000;
};

// Records what the viewfinder reports to its owner. The -1 in selected means no report yet, which
// no reported position is expected to equal.
class OwnerSpy : public ViewfinderListener {
 public:
  void onModeSelected(UINT position) override { selected = static_cast<int>(position); }
  void onTouchFocus(int x, int y) override {
    touches++;
    point = POINT{x, y};
  }
  int selected = -1;
  int touches = 0;
  POINT point{};
};

class ViewfinderTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    EventThreadFixture::SetUp();
    m_model.values[PROPERTY_PHOTO_FOCUS] = 0;
  }
  // The widget has to go before the base class tears down the event thread its timers run on.
  void TearDown() override {
    m_viewfinder.reset();
    EventThreadFixture::TearDown();
  }
  // Built on first use, so a test can fill the model before the widget reads it for the first
  // time.
  Viewfinder& viewfinder() {
    if (!m_viewfinder) {
      m_viewfinder = std::make_unique<Viewfinder>(0x0F000F, &m_model);
      m_viewfinder->setModeListener(&m_owner);
    }
    return *m_viewfinder;
  }

  // The widget keeps pointers to the model and the owner. Being declared last it is destroyed
  // first, so neither pointer outlives its object.
  FakeModel m_model;
  OwnerSpy m_owner;
  std::unique_ptr<Viewfinder> m_viewfinder;
};

// A widget painted over the whole screen in the font the screen draws with (the UI manager's 25-pixel face), into
// a bitmap of its own filled with `background`: the screen's pixels, row by row.
std::vector<uint32_t> paintScreen(Widget& widget, uint32_t background) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 800;
  // A negative height puts the top row first in memory, so the pixel at x, y is found at y * 800 +
  // x.
  info.bmiHeader.biHeight = -480;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
  auto* pixels = static_cast<uint32_t*>(bits);
  std::fill(pixels, pixels + 800 * 480, background);
  LOGFONTW font{};
  // Negative means the height of the characters themselves, not of the cell that includes the
  // leading above them.
  font.lfHeight = -25;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  // Without smoothing a text pixel has its full colour or is not drawn, so counting pixels that
  // differ from the background gives clear results.
  font.lfQuality = NONANTIALIASED_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  HFONT screenFont = CreateFontIndirectW(&font);
  HGDIOBJ previousFont = SelectObject(dc, screenFont);
  PAINTSTRUCT paint{};
  paint.hdc = dc;
  paint.rcPaint = RECT{0, 0, 800, 480};
  widget.paint(paint);
  // The pixels belong to the bitmap and are gone once it is deleted, so they are copied out first.
  std::vector<uint32_t> screen(pixels, pixels + 800 * 480);
  // The top byte of a 32-bit pixel carries no colour and drawing may leave anything in it; it is
  // cleared so that pixels compare equal to plain colour values.
  for (uint32_t& pixel : screen) pixel &= 0xFFFFFF;
  // The previous font and bitmap go back in before each deletion, because an object still selected
  // into a device context must not be deleted.
  SelectObject(dc, previousFont);
  DeleteObject(screenFont);
  SelectObject(dc, previousBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return screen;
}

// The counter in the screen's font, into a bitmap of its own.
class CounterPaint : public ViewfinderTest {
 protected:
  // Pixels of the counter's box that are not its background, by column, after painting `left` pictures left.
  std::vector<int> whiteColumns(uint32_t left) {
    m_model.photosLeft = left;
    viewfinder().setMode(1);
    // On a second call the mode is already 1, so the new count is asked for explicitly.
    viewfinder().refreshCapacity();
    const std::vector<uint32_t> pixels = paintScreen(viewfinder(), 0x123456);
    const RECT box = Viewfinder::kCounterArea;
    std::vector<int> columns(static_cast<size_t>(box.right - box.left), 0);
    // The box's top left pixel serves as its background colour, which holds as long as no text is
    // drawn in that corner.
    const uint32_t background = pixels[box.top * 800 + box.left];
    for (LONG y = box.top; y < box.bottom; ++y)
      for (LONG x = box.left; x < box.right; ++x)
        if (pixels[y * 800 + x] != background) ++columns[static_cast<size_t>(x - box.left)];
    return columns;
  }
};

TEST_F(CounterPaint, MoreThan9999FitsItsBoxWhole) {
  // 12000 is drawn as >9999, the longest text the counter has; 8888 is four digits drawn as they
  // are.
  for (uint32_t left : {12000u, 8888u}) {
    std::vector<int> columns = whiteColumns(left);
    int drawn = 0;
    for (int count : columns) drawn += count;
    // Without this check an empty box would pass the edge checks below.
    EXPECT_GT(drawn, 40) << left << ": no counter drawn";
    // Nothing of the text touches the box's edges, where the clip would cut it.
    EXPECT_EQ(columns.front(), 0) << left << " is cut at the left of its box";
    EXPECT_EQ(columns.back(), 0) << left << " is cut at the right of its box";
  }
}

// The recording layer painted alone (no pictures are loaded here, so its icon stays blank): whatever its text, the
// text is drawn whole inside its box (with its one-pixel outline), clear of the icon on its left and of the bar on
// its right.
class ProgressPaint : public ViewfinderTest {
 protected:
  // The same colour the fixture passes to the Viewfinder's constructor, so parts of the layer
  // filled with it do not count as drawn.
  static constexpr uint32_t kBackground = 0x0F000F;
  struct Counts {
    int inside = 0;   // in the text box
    int edge = 0;     // in the box's first column or the outline's column before it: a text cut by the clip
    int outside = 0;  // anywhere else but the bar
  };
  Counts count() {
    const std::vector<uint32_t> pixels = paintScreen(viewfinder().captureProgress(), kBackground);
    const RECT text = CaptureProgress::kTextArea;
    const RECT outlined{text.left - 1, text.top - 1, text.right + 1, text.bottom + 1};
    // The progress bar's place, left out of the count because its drawing is expected there.
    const RECT bar{403, 26, 711, 36};
    const auto within = [](const RECT& r, LONG x, LONG y) {
      return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    Counts counts;
    for (LONG y = 0; y < 480; ++y) {
      for (LONG x = 0; x < 800; ++x) {
        if (pixels[static_cast<size_t>(y * 800 + x)] == kBackground) continue;
        // Covers two columns: the outline's, just left of the box, and the box's first. A pixel in
        // the first column counts as inside as well.
        if (within(outlined, x, y) && x <= text.left) ++counts.edge;
        // Outline pixels above, below or right of the box are counted nowhere: they are neither
        // text nor a fault.
        if (within(text, x, y))
          ++counts.inside;
        else if (!within(outlined, x, y) && !within(bar, x, y))
          ++counts.outside;
      }
    }
    return counts;
  }
};

TEST_F(ProgressPaint, TheCapacityTextFitsItsBoxWholeAtAnyLength) {
  // The lengths grow from 0:10:00 through 9:59:59 and 10:00:00 to 123:45:06. The last value is the
  // largest the type holds, over 1193046 hours, for the longest text.
  for (uint32_t seconds : {600u, 9 * 3600u + 59 * 60 + 59, 10 * 3600u, 123 * 3600u + 45 * 60 + 6, 0xFFFFFFFFu}) {
    m_model.secondsLeft = seconds;
    viewfinder().setMode(2);
    // From the second round on the mode is already 2, so the layer is told to read the new
    // capacity.
    viewfinder().captureProgress().refresh();
    const Counts counts = count();
    EXPECT_GT(counts.inside, 50) << seconds << ": no text drawn";
    EXPECT_EQ(counts.edge, 0) << seconds << ": the text is cut at the left of its box";
    EXPECT_EQ(counts.outside, 0) << seconds << ": the text leaves its box";
  }
}

TEST_F(ProgressPaint, WhileRecordingTheElapsedTimeReplacesTheCapacity) {
  // A capacity of 123 hours would give a long text, so the 00 expected below can only be the
  // elapsed time.
  m_model.secondsLeft = 123 * 3600;
  viewfinder().setMode(2);
  viewfinder().setMode(7);
  viewfinder().setMode(3);
  // The clock stands still here, so the layer's one-second timer does not run while this thread looks at it.
  EXPECT_EQ(viewfinder().captureProgress().mode(), 2);
  EXPECT_EQ(std::u16string(viewfinder().captureProgress().text()), u"00");
  const Counts counts = count();
  EXPECT_GT(counts.inside, 50);
  EXPECT_EQ(counts.edge, 0);
  EXPECT_EQ(counts.outside, 0);
}

// 9999 is still written out; the sign appears above it. The function is static, so no widget or
// event thread is needed.
TEST(ViewfinderCounter, MoreThan9999PicturesReadAsGreaterThan9999) {
  WCHAR text[16];
  Viewfinder::counterText(12000, text, 16);
  EXPECT_EQ(std::u16string(text), u">9999");
  Viewfinder::counterText(9999, text, 16);
  EXPECT_EQ(std::u16string(text), u"9999");
}

// Save target 1 together with card status 2 brings up the message. The count is forced to 0
// although the model would answer 500, and touch focus is switched off with it.
TEST_F(ViewfinderTest, CardChosenButNotMountedAsksForTheCard) {
  m_model.values[PROPERTY_GEN_SAVE_TO] = 1;
  m_model.card = 2;
  viewfinder().setMode(1);
  EXPECT_EQ(viewfinder().messageId(), Viewfinder::kInsertCardText);
  EXPECT_EQ(viewfinder().itemsLeft(), 0u);
  EXPECT_EQ(viewfinder().focusIndicator().mode(), FocusFrame::MODE_OFF);
}

TEST_F(ViewfinderTest, PolicyMessageShowsEvenWithPicturesLeft) {
  viewfinder().setMode(1);
  // Establishes that no message was showing, so the one below comes from the policy alone. The
  // count stays 500, since the policy hides the pictures left but does not change them.
  ASSERT_EQ(viewfinder().messageId(), 0);
  EXPECT_EQ(viewfinder().focusIndicator().mode(), FocusFrame::MODE_TOUCH);
  viewfinder().setPolicyDisabled(true);
  EXPECT_EQ(viewfinder().itemsLeft(), 500u);
  EXPECT_EQ(viewfinder().messageId(), Viewfinder::kPolicyText);
  EXPECT_EQ(viewfinder().focusIndicator().mode(), FocusFrame::MODE_OFF);
}

TEST_F(ViewfinderTest, FullStorageSaysSo) {
  m_model.photosLeft = 0;
  viewfinder().setMode(1);
  EXPECT_EQ(viewfinder().messageId(), Viewfinder::kStorageFullText);
  // The model still writes 0 pictures, but as the estimate now fails that 0 is unknown, not full,
  // and the message goes away.
  m_model.estimateWorks = false;
  viewfinder().refreshCapacity();
  EXPECT_EQ(viewfinder().messageId(), 0);
}

// The second indicator must not remember the first as the mode to return to: previousMode() stays
// 1, not 6.
TEST_F(ViewfinderTest, ExposureIndicatorAfterZoomIndicatorReturnsToTheModeBeforeBoth) {
  viewfinder().setMode(1);
  viewfinder().setMode(6);
  viewfinder().setMode(5);
  EXPECT_EQ(viewfinder().mode(), 5);
  EXPECT_EQ(viewfinder().previousMode(), 1);
  // Ten milliseconds before the end the indicator still shows; the next twenty take the clock ten
  // past it.
  advance(Viewfinder::kIndicatorMs - 10);
  EXPECT_EQ(viewfinder().mode(), 5);
  advance(20);
  EXPECT_TRUE(eventually([&] { return viewfinder().mode() == 1; }));
}

TEST_F(ViewfinderTest, TouchOutsideTheFrameAreaStopsInsideItAndReportsNothing) {
  viewfinder().setMode(1);
  ASSERT_EQ(viewfinder().focusIndicator().mode(), FocusFrame::MODE_TOUCH);
  // The touch is handled, hence the 1, but the frame stops at the nearest allowed position, 117
  // and 93, and the owner hears nothing.
  EXPECT_EQ(viewfinder().onTouchDown(50, 50), 1u);
  EXPECT_EQ(viewfinder().focusIndicator().framePosition().x, 117);
  EXPECT_EQ(viewfinder().focusIndicator().framePosition().y, 93);
  EXPECT_TRUE(viewfinder().focusIndicator().touchAreaShown());
  EXPECT_EQ(m_owner.touches, 0);
}

TEST_F(ViewfinderTest, TouchInsideMovesTheFrameAndReportsThePoint) {
  viewfinder().setMode(1);
  EXPECT_EQ(viewfinder().onTouchDown(300, 200), 1u);
  EXPECT_EQ(viewfinder().focusIndicator().framePosition().x, 300);
  EXPECT_EQ(m_owner.touches, 1);
  // The owner gets a point 30 pixels right of and below the frame's position: 300, 200 is reported
  // as 330, 230.
  EXPECT_EQ(m_owner.point.x, 330);
  EXPECT_EQ(m_owner.point.y, 230);
}

TEST_F(ViewfinderTest, SecondTouchNearTheFrameWithinHalfASecondRecentres) {
  viewfinder().setMode(1);
  viewfinder().onTouchDown(300, 200);
  settle();
  // 29 pixels away in each direction still counts as near, so the frame returns to 400, 240
  // instead of following the finger.
  viewfinder().onTouchDown(329, 171);
  EXPECT_EQ(viewfinder().focusIndicator().framePosition().x, 400);
  EXPECT_EQ(viewfinder().focusIndicator().framePosition().y, 240);
  EXPECT_TRUE(viewfinder().focusIndicator().touchPictureShown());
}

TEST_F(ViewfinderTest, SecondTouchAfterHalfASecondMovesTheFrame) {
  viewfinder().setMode(1);
  viewfinder().onTouchDown(300, 200);
  advance(FocusIndicator::kDoubleTouchMs + 10);
  // Only 10 pixels away, closer than the second touch in the test above, so it is the time alone
  // that makes this a new touch.
  viewfinder().onTouchDown(310, 210);
  EXPECT_EQ(viewfinder().focusIndicator().framePosition().x, 310);
}

TEST_F(ViewfinderTest, ATouchOutsideTheFrameAreaBlinksTheDottedRectangleThenStops) {
  viewfinder().setMode(1);
  viewfinder().onTouchDown(50, 50);
  ASSERT_TRUE(viewfinder().focusIndicator().touchAreaShown());
  advance(FocusIndicator::kBlinkMs + 5);
  EXPECT_TRUE(eventually([&] { return !viewfinder().focusIndicator().touchAreaShown(); }));
  // Six more periods show that the blinking has ended, not merely reached a dark phase.
  for (int i = 0; i < 6; ++i) advance(FocusIndicator::kBlinkMs);
  EXPECT_FALSE(viewfinder().focusIndicator().touchAreaShown());
}

// Photo mode with touch focus: the touch picture blinks three times over three seconds (shown while the counter,
// from 6 down every 500 ms, is even), then stays off; no touch is needed.
TEST_F(ViewfinderTest, TouchPictureBlinksThreeTimesWhenThePhotoModeStarts) {
  viewfinder().setMode(1);
  ASSERT_EQ(viewfinder().focusIndicator().mode(), FocusFrame::MODE_TOUCH);
  // The first sample is taken before any time passes, with the counter at 6 and the picture shown.
  std::vector<bool> shown{viewfinder().focusIndicator().touchPictureShown()};
  for (int i = 0; i < 6; ++i) {
    advance(FocusIndicator::kBlinkMs);
    // After step i the counter is 5 - i. Steps 1 and 3 leave 4 and 2, which are even and shown.
    // Step 5 leaves 0, also even, but there the blinking is over, hence the second condition.
    const bool expected = i % 2 == 1 && i < 5;
    EXPECT_TRUE(eventually([&] { return viewfinder().focusIndicator().touchPictureShown() == expected; }))
        << "after " << (i + 1) * FocusIndicator::kBlinkMs << " ms";
    shown.push_back(viewfinder().focusIndicator().touchPictureShown());
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, true, false, false}));
  advance(FocusIndicator::kBlinkMs * 4);
  EXPECT_FALSE(viewfinder().focusIndicator().touchPictureShown());
  EXPECT_FALSE(viewfinder().focusIndicator().touchAreaShown());
}

TEST_F(ViewfinderTest, FocusZonesAndPointLeaveOutTheBandOf43) {
  viewfinder().setMode(1);
  // Zones and points are in the coordinates of a 640-pixel-wide picture centred on the 800-pixel
  // screen, with 80 pixels left over on each side. Zone 320 therefore puts the frame at 400, and
  // reading back gives 400 + 30 - 80 = 350. Heights need no shift: 240 + 30 = 270.
  viewfinder().addFocusZone(320, 240);
  EXPECT_EQ(viewfinder().focusIndicator().framePosition().x, 400);
  int x = 0, y = 0;
  viewfinder().getFocusPoint(&x, &y);
  EXPECT_EQ(x, 400 + 30 - 80);
  EXPECT_EQ(y, 270);
}

TEST_F(ViewfinderTest, ModeSelectorFollowsThePhotoAndVideoModesUnlessEmbedded) {
  viewfinder().setMode(1);
  EXPECT_EQ(viewfinder().modeSelector().position(), 1u);
  viewfinder().setMode(2);
  EXPECT_EQ(viewfinder().modeSelector().position(), 2u);
  // Embedding alone is not checked; the selector is read after the next mode change, when it must
  // lock instead of following mode 1.
  viewfinder().setEmbedded(true);
  viewfinder().setMode(1);
  EXPECT_EQ(viewfinder().modeSelector().position(), ModeSelector::kLocked);
}

TEST_F(ViewfinderTest, VideoModeShowsTheRecordingCapacity) {
  viewfinder().setMode(2);
  EXPECT_TRUE(viewfinder().isVideo());
  // Progress mode 1 shows the capacity, mode 2 the elapsed time. The model's 600 seconds give
  // 0:10:00 and its 40 percent used goes to the bar as it is.
  EXPECT_EQ(viewfinder().captureProgress().mode(), 1);
  EXPECT_EQ(std::u16string(viewfinder().captureProgress().text()), u"0:10:00");
  EXPECT_EQ(viewfinder().captureProgress().percent(), 40u);
  EXPECT_EQ(viewfinder().focusIndicator().mode(), FocusFrame::MODE_OFF);
}

// One call of recordingPercent() and its answer. Kind 1 makes limit a size; with kind 0 a limit
// above zero is a time in seconds, and 0 means none.
struct PercentCase {
  const char* name;
  uint32_t recorded, freeKb, kind;
  int32_t limit;
  uint32_t elapsed, startFree, percent;
};

class CaptureProgressPercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(CaptureProgressPercentTest, Computes) {
  const PercentCase& c = GetParam();
  EXPECT_EQ(CaptureProgress::recordingPercent(c.recorded, c.freeKb, c.kind, c.limit, c.elapsed, c.startFree), c.percent);
}

// Without a limit it is the recorded share of recorded plus free: 1000 of 4000 is 25. A size limit
// gives 500 of 2000, held at 100 once passed. A time limit takes the larger of two shares: 5 of 20
// seconds is 25 against 10 percent of the space used, while 1 of 20 is 5 against 50. Where a
// divisor would be zero the answer is 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureProgressPercentTest,
    testing::Values(PercentCase{"NoLimit", 1000, 3000, 0, 0, 0, 0, 25},
                    PercentCase{"NothingRecordedNothingFree", 0, 0, 0, 0, 0, 0, 100},
                    PercentCase{"SizeLimit", 500, 3000, 1, 2000, 0, 0, 25},
                    PercentCase{"SizeLimitPassed", 2500, 3000, 1, 2000, 0, 0, 100},
                    PercentCase{"SizeLimitNothingYet", 0, 0, 1, 2000, 0, 0, 100},
                    PercentCase{"TimeLimitByTime", 100, 9000, 0, 20, 5, 10000, 25},
                    PercentCase{"TimeLimitBySpace", 100, 5000, 0, 20, 1, 10000, 50},
                    PercentCase{"TimeLimitNoStartSpace", 100, 0, 0, 20, 1, 0, 100}),
    [](const auto& info) { return info.param.name; });

struct TimeCase {
  const char* name;
  uint32_t seconds;
  const char16_t* elapsed;
  const char16_t* capacity;
};

class CaptureProgressTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(CaptureProgressTimeTest, Formats) {
  WCHAR text[16];
  CaptureProgress::formatElapsed(GetParam().seconds, text, 16);
  EXPECT_EQ(std::u16string(text), GetParam().elapsed);
  CaptureProgress::formatCapacity(GetParam().seconds, text, 16);
  EXPECT_EQ(std::u16string(text), GetParam().capacity);
}

// Elapsed time grows with its value, from 07 to 01:07 to 1:01:07, and stops at 9:59:59. The
// capacity has hours from the start and no such ceiling, so 36000 seconds read 10:00:00.
INSTANTIATE_TEST_SUITE_P(Times, CaptureProgressTimeTest,
                         testing::Values(TimeCase{"Seconds", 7, u"07", u"0:00:07"},
                                         TimeCase{"Minutes", 67, u"01:07", u"0:01:07"},
                                         TimeCase{"Hours", 3667, u"1:01:07", u"1:01:07"},
                                         TimeCase{"TenHours", 36000, u"9:59:59", u"10:00:00"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

class StatusIconsTest : public ViewfinderTest {};

TEST_F(StatusIconsTest, PhotoLightTwoShowsTheAutoLightPictureAtItsPlace) {
  // Set before viewfinder() first builds the widget, so the value is there from the first reading.
  m_model.values[PROPERTY_PHOTO_LIGHT] = 2;
  viewfinder().setMode(1);
  StatusIcons& icons = viewfinder().statusIcons();
  // Called by the test itself, since it adds the icons to no screen.
  icons.onAdd();
  EXPECT_EQ(icons.mode(), 1);
  EXPECT_EQ(icons.bottomPictureId(4), 240u);
  POINT at{};
  // A false result means the slot has no place in the current mode, so the coordinates are looked
  // at only after a true one.
  ASSERT_TRUE(icons.bottomPosition(4, &at));
  EXPECT_EQ(at.x, 450);
  EXPECT_EQ(at.y, 434);
}

TEST_F(StatusIconsTest, UnlistedValueKeepsThePreviousPicture) {
  viewfinder().setMode(1);
  StatusIcons& icons = viewfinder().statusIcons();
  m_model.values[PROPERTY_PHOTO_WHITE_BALANCE] = 3;
  icons.onPropertyChanged(PROPERTY_PHOTO_WHITE_BALANCE);
  EXPECT_EQ(icons.bottomPictureId(3), 31u);
  // 9 has no entry among the pictures, so 31 stays. 0 below does have a meaning, no picture, and
  // clears the slot.
  m_model.values[PROPERTY_PHOTO_WHITE_BALANCE] = 9;
  icons.onPropertyChanged(PROPERTY_PHOTO_WHITE_BALANCE);
  EXPECT_EQ(icons.bottomPictureId(3), 31u);
  m_model.values[PROPERTY_PHOTO_WHITE_BALANCE] = 0;
  icons.onPropertyChanged(PROPERTY_PHOTO_WHITE_BALANCE);
  EXPECT_EQ(icons.bottomPictureId(3), 0u);
}

TEST_F(StatusIconsTest, PictureSizeFollowsTheSelectedCamera) {
  viewfinder().setMode(1);
  StatusIcons& icons = viewfinder().statusIcons();
  m_model.values[PROPERTY_PHOTO_PICTURE_SIZE] = 4;
  m_model.values[PROPERTY_PHOTO_FRONT_CAMERA_PICTURE_SIZE] = 1;
  icons.onPropertyChanged(PROPERTY_PHOTO_PICTURE_SIZE);
  EXPECT_EQ(icons.topPictureId(0), 125u);
  // Changing the camera is announced by its own property only, yet the size icon must switch from
  // the main camera's value 4 to the front camera's value 1.
  m_model.values[PROPERTY_SOURCE_CAMERA] = 1;
  icons.onPropertyChanged(PROPERTY_SOURCE_CAMERA);
  EXPECT_EQ(icons.topPictureId(0), 38u);
}

TEST_F(StatusIconsTest, VideoRowsAndIndicatorModes) {
  viewfinder().setMode(2);
  StatusIcons& icons = viewfinder().statusIcons();
  EXPECT_EQ(icons.mode(), 2);
  POINT at{};
  // Slot 4, which has a place in the photo row, has none in the video row; slot 10 does.
  EXPECT_FALSE(icons.bottomPosition(4, &at));
  ASSERT_TRUE(icons.bottomPosition(10, &at));
  EXPECT_EQ(at.x, 500);
  ASSERT_TRUE(icons.topPosition(2, &at));
  EXPECT_EQ(at.x, 90);
  // The indicator mode puts the icons into a mode of their own, where the top slot found just
  // above no longer has a place.
  viewfinder().setMode(6);
  EXPECT_EQ(icons.mode(), 4);
  EXPECT_FALSE(icons.topPosition(2, &at));
}

}  // namespace
