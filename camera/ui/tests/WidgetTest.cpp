// The widgets' behaviour: picture button, dialogs, busy indicator, corner buttons, mode selector and the text
// primitives; each gives back every picture it took.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "platform/clock.h"
#include "platform/planes.h"
#include "runtime/EventManager.h"
#include "runtime/KeyManager.h"
#include "testsupport/TimersTakenIn.h"
#include "ui/BusyIndicator.h"
#include "ui/CentredImageScreen.h"
#include "ui/CornerButtons.h"
#include "ui/DialogBox.h"
#include "ui/Drawing.h"
#include "ui/ImageButton.h"
#include "ui/ModeSelector.h"
#include "ui/UI_Manager.h"

namespace {

using uitest::pixelAt;

// Keeps the reports in arrival order, so a test can check how many came as well as their contents.
class RecordingDialogListener : public DialogListener {
 public:
  void onDialogResult(UINT buttonId, int x, int y) override { results.push_back({buttonId, x, y}); }
  struct Result {
    UINT id;
    int x;
    int y;
  };
  std::vector<Result> results;
};

class Widgets : public uitest::UiFixture {
 protected:
  void SetUp() override {
    // The manual clock goes in before the base fixture creates the managers and comes out after
    // they are destroyed. Time as the widgets read it moves only when a test calls advance().
    platform::setDeviceClock(&m_clock);
    UiFixture::SetUp();
    UI_Manager::instance()->enablePaint(true);
    // Puts the background into the off-screen bitmap, so tests that draw straight into it can
    // expect 0xC9C9C9 wherever they did not draw.
    paintNow();
  }
  void TearDown() override {
    UiFixture::TearDown();
    platform::setDeviceClock(nullptr);
  }
  UI_Manager* ui() { return UI_Manager::instance(); }
  KeyManager* keys() { return KeyManager::instance(); }
  platform::ManualClock m_clock{1000000};
  RecordingDialogListener m_listener;
};

struct ReleaseCase {
  const char* name;
  int x;
  int y;
  bool fires;
};

// Each case presses at (400, 200) and varies only the release point.
class ImageButtonRelease : public Widgets, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(ImageButtonRelease, FiresOnlyWhenReleasedStrictlyInside) {
  {
    // The inner block destroys the button before the image count is checked, so pictures given
    // back by the destructor count as returned.
    ImageButton button(&m_listener);
    ui()->addWidget(&button);
    ASSERT_TRUE(button.onTouchDown(400, 200));
    EXPECT_TRUE(button.isPressed());
    EXPECT_EQ(button.onTouchUp(GetParam().x, GetParam().y) != 0, GetParam().fires);
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(button.onTouchUp(400, 200), 0u);  // a second release without a press does nothing
    ASSERT_EQ(m_listener.results.size(), GetParam().fires ? 1u : 0u);
    if (GetParam().fires) {
      // The report carries the release point, not the press point: the "Inside" case presses at
      // (400, 200) and reports (400, 240).
      EXPECT_EQ(m_listener.results[0].x, GetParam().x);
      EXPECT_EQ(m_listener.results[0].y, GetParam().y);
    }
    ui()->removeWidget(&button);
  }
  EXPECT_EQ(m_resources->outstandingImages(), 0);
}

// The edge cases sit exactly on the border, x = 310 and y = 338, where a release does not count.
// The names become gtest names, so they must be unique and free of spaces.
const ReleaseCase kReleases[] = {
    {"Inside", 400, 240, true},
    {"AboveTheButton", 400, 100, false},
    {"BelowTheButton", 400, 400, false},
    {"OnTheLeftEdge", 310, 240, false},
    {"OnTheBottomEdge", 400, 338, false},
};
INSTANTIATE_TEST_SUITE_P(Points, ImageButtonRelease, testing::ValuesIn(kReleases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Widgets, ImageButtonTakesOnlyTheActionKeyAndShowsItsPressedPicture) {
  ImageButton button(&m_listener);
  ui()->addWidget(&button);
  paintNow();
  EXPECT_EQ(button.onKeyDown(VK_LEFT), 0u);
  EXPECT_EQ(button.onKeyUp(VK_LEFT), 0u);
  // One pixel to the left of the edge at x = 310, so the press is refused.
  EXPECT_EQ(button.onTouchDown(309, 240), 0u);
  EXPECT_TRUE(button.onKeyDown(VK_RETURN));
  // The pressed picture was painted at once; the normal one is back without a repaint.
  EXPECT_EQ(pixelAt(capture(), 400, 240), uitest::TestResources::pictureColour(ImageButton::kPressedPicture));
  // The report is already there before the key comes up: the key acts on the way down, while a
  // touch acts on release.
  EXPECT_EQ(m_listener.results.size(), 1u);
  EXPECT_TRUE(button.onKeyUp(VK_RETURN));
  ui()->removeWidget(&button);
}

TEST_F(Widgets, YesNoDialogFocusesNoFirstThenReportsIt) {
  YesNoDialog dialog(132, 160, 133, &m_listener);
  ui()->addWidget(&dialog);
  // With nothing focused, the first Return only moves the focus to button 1, "No", and reports
  // nothing. The second Return reports the focused button.
  EXPECT_TRUE(dialog.onKeyDown(VK_RETURN));
  EXPECT_EQ(dialog.focusedButton(), 1);
  EXPECT_TRUE(m_listener.results.empty());
  EXPECT_TRUE(dialog.onKeyDown(VK_RETURN));
  ASSERT_EQ(m_listener.results.size(), 1u);
  EXPECT_EQ(m_listener.results[0].id, static_cast<UINT>(DIALOG_NO));
  ui()->removeWidget(&dialog);
}

TEST_F(Widgets, YesNoDialogLeftLeftReturnReportsYes) {
  YesNoDialog dialog(132, 160, 133, &m_listener);
  ui()->addWidget(&dialog);
  // From no focus, Left lands on button 1, then moves to 0 and stays there; it does not wrap
  // round.
  dialog.onKeyDown(VK_LEFT);
  EXPECT_EQ(dialog.focusedButton(), 1);
  dialog.onKeyDown(VK_LEFT);
  EXPECT_EQ(dialog.focusedButton(), 0);
  dialog.onKeyDown(VK_LEFT);
  EXPECT_EQ(dialog.focusedButton(), 0);
  dialog.onKeyDown(VK_RETURN);
  ASSERT_EQ(m_listener.results.size(), 1u);
  EXPECT_EQ(m_listener.results[0].id, static_cast<UINT>(DIALOG_YES));
  ui()->removeWidget(&dialog);
}

TEST_F(Widgets, YesNoCancelDialogMovesRightUpToCancel) {
  YesNoCancelDialog dialog(132, 160, 133, &m_listener);
  ui()->addWidget(&dialog);
  // From no focus, Right lands on the last button, 2. Two Lefts then reach 0 and one Right returns
  // to 1, so Return reports "No".
  dialog.onKeyDown(VK_RIGHT);
  EXPECT_EQ(dialog.focusedButton(), 2);
  dialog.onKeyDown(VK_LEFT);
  dialog.onKeyDown(VK_LEFT);
  dialog.onKeyDown(VK_RIGHT);
  EXPECT_EQ(dialog.focusedButton(), 1);
  dialog.onKeyDown(VK_RETURN);
  ASSERT_EQ(m_listener.results.size(), 1u);
  EXPECT_EQ(m_listener.results[0].id, static_cast<UINT>(DIALOG_NO));
  ui()->removeWidget(&dialog);
}

TEST_F(Widgets, OkDialogReportsOkOnTheFirstReturn) {
  OkDialog dialog(125, 148, 134, &m_listener);
  ui()->addWidget(&dialog);
  // A single button needs no earlier key to choose it, unlike the Yes/No dialog, where the first
  // Return only sets the focus.
  EXPECT_TRUE(dialog.onKeyDown(VK_RETURN));
  ASSERT_EQ(m_listener.results.size(), 1u);
  EXPECT_EQ(m_listener.results[0].id, static_cast<UINT>(DIALOG_OK));
  ui()->removeWidget(&dialog);
}

TEST_F(Widgets, TouchingOutsideEveryButtonIsConsumedAndChangesNothing) {
  YesNoDialog dialog(132, 160, 133, &m_listener);
  ui()->addWidget(&dialog);
  // Adding the dialog leaves work to paint. Painting it here makes the later isDirty() check speak
  // for the touch alone.
  paintNow();
  EXPECT_TRUE(dialog.onTouchDown(300, 200));
  EXPECT_EQ(dialog.pressedButton(), DialogBox::kNone);
  EXPECT_FALSE(ui()->isDirty());
  EXPECT_TRUE(dialog.onTouchUp(300, 200));
  EXPECT_TRUE(dialog.onTouchMove(300, 200));
  EXPECT_TRUE(m_listener.results.empty());
  EXPECT_EQ(dialog.focusedButton(), DialogBox::kNone);
  ui()->removeWidget(&dialog);
}

TEST_F(Widgets, ATouchedButtonReportsOnlyWhenReleasedOnIt) {
  YesNoDialog dialog(132, 160, 133, &m_listener);
  ui()->addWidget(&dialog);
  EXPECT_TRUE(dialog.onTouchDown(300, 390));  // on "Yes"
  EXPECT_EQ(dialog.pressedButton(), 0);
  EXPECT_TRUE(dialog.onTouchUp(500, 390));  // released on "No"
  EXPECT_TRUE(m_listener.results.empty());
  // A release elsewhere drops the press as well, so the next touch starts afresh.
  EXPECT_EQ(dialog.pressedButton(), DialogBox::kNone);
  dialog.onTouchDown(500, 390);
  // The release may differ from the press point as long as it is on the same button; here it is
  // one pixel off both ways.
  dialog.onTouchUp(501, 391);
  ASSERT_EQ(m_listener.results.size(), 1u);
  EXPECT_EQ(m_listener.results[0].id, static_cast<UINT>(DIALOG_NO));
  ui()->removeWidget(&dialog);
}

TEST_F(Widgets, AnInteractiveDialogHidesTheCornerButtonsUntilItIsRemoved) {
  keys()->setCornerButtons(1, 7);
  {
    YesNoDialog dialog(132, 160, 133, &m_listener);
    ui()->addWidget(&dialog);
    // 99 is neither the hidden nor the restored value, so the zeros below must have been written
    // by the call.
    UINT top = 99, bottom = 99;
    keys()->getCornerButtons(&top, &bottom);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(bottom, 0u);
    ui()->removeWidget(&dialog);
    // The old kinds 1 and 7 are back as soon as the dialog is removed, while the object still
    // exists.
    keys()->getCornerButtons(&top, &bottom);
    EXPECT_EQ(top, 1u);
    EXPECT_EQ(bottom, 7u);
  }
  EXPECT_EQ(m_resources->outstandingImages(), 0);
}

TEST_F(Widgets, ANonInteractiveInfoDialogLetsAllInputThroughAndLeavesTheCornersAlone) {
  keys()->setCornerButtons(1, 7);
  InfoDialog dialog(132, 160, false, 133, &m_listener);
  ui()->addWidget(&dialog);
  // These start at zero, the value an interactive dialog would leave, so reading 1 and 7 shows the
  // corners were not hidden.
  UINT top = 0, bottom = 0;
  keys()->getCornerButtons(&top, &bottom);
  EXPECT_EQ(top, 1u);
  EXPECT_EQ(bottom, 7u);
  // Zero means the dialog did not handle the event. The same keys and touches give a nonzero
  // result on an interactive dialog.
  EXPECT_EQ(dialog.onKeyDown(VK_RETURN), 0u);
  EXPECT_EQ(dialog.onKeyUp(VK_RETURN), 0u);
  EXPECT_EQ(dialog.onTouchDown(400, 240), 0u);
  EXPECT_EQ(dialog.onTouchUp(400, 240), 0u);
  EXPECT_EQ(dialog.onTouchMove(400, 240), 0u);
  ui()->removeWidget(&dialog);
  keys()->getCornerButtons(&top, &bottom);
  EXPECT_EQ(bottom, 7u);
}

TEST_F(Widgets, HelpDialogLetsTheCameraKeyThrough) {
  HelpDialog dialog(132, 160, true, &m_listener);
  ui()->addWidget(&dialog);
  EXPECT_EQ(dialog.onKeyDown(193), 0u);
  EXPECT_EQ(dialog.onKeyDown(197), 0u);
  EXPECT_EQ(dialog.onKeyUp(193), 0u);
  // Up is consumed but reports nothing: the single result checked below comes from Return.
  EXPECT_TRUE(dialog.onKeyDown(VK_UP));
  EXPECT_TRUE(dialog.onKeyDown(VK_RETURN));
  ASSERT_EQ(m_listener.results.size(), 1u);
  EXPECT_EQ(m_listener.results[0].id, static_cast<UINT>(DIALOG_OK));
  ui()->removeWidget(&dialog);
}

TEST_F(Widgets, OutlinedTextDrawsNothingForNullAndABlackRimAroundEveryGlyph) {
  HDC dc = ui()->memoryDC();
  // Grey differs from both the black rim and the white fill. Its three bytes are equal, so it
  // reads the same in COLORREF and in captured pixels.
  constexpr uint32_t kGrey = 0x808080;
  // Both areas are 200 x 40, so a pixel at (x, y) in one capture corresponds to the same (x, y) in
  // the other.
  RECT plainArea{100, 100, 300, 140};
  RECT outlinedArea{100, 200, 300, 240};
  // The backdrop reaches ten pixels past both areas, so anything in the captures that is not grey
  // was put there by the text.
  Drawing::drawRect(dc, RECT{90, 90, 310, 250}, kGrey, kGrey, Drawing::Fill::Solid);
  gditest::Picture before = capture(outlinedArea);
  Drawing::drawWhiteOutlinedText(dc, nullptr, -1, &outlinedArea, 0);
  EXPECT_EQ(capture(outlinedArea).pixels, before.pixels);
  Drawing::drawText(dc, u"Ok W", -1, &plainArea, 0, Drawing::kWhite);
  Drawing::drawWhiteOutlinedText(dc, u"Ok W", -1, &outlinedArea, 0);
  gditest::Picture plain = capture(plainArea);
  gditest::Picture outlined = capture(outlinedArea);
  // Around every pixel the glyphs ink, the outlined text has touched all eight neighbours; black shows at the
  // rim.
  int inked = 0;
  int black = 0;
  // The loops leave out the outermost pixels, so the eight neighbours read below stay inside the
  // capture.
  for (int y = 1; y < plain.height - 1; ++y)
    for (int x = 1; x < plain.width - 1; ++x) {
      if (pixelAt(outlined, x, y) == 0) ++black;
      if (pixelAt(plain, x, y) == kGrey) continue;
      ++inked;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          ASSERT_NE(pixelAt(outlined, x + dx, y + dy), kGrey) << "around (" << x << ", " << y << ")";
    }
  // Without these minimums the test would pass when no glyph was drawn, because the neighbour
  // check would never run.
  EXPECT_GT(inked, 20);
  EXPECT_GT(black, 20);
  // Far to the right of the short text the backdrop is still grey, so the outline does not fill
  // the whole rectangle.
  EXPECT_EQ(pixelAt(outlined, 190, 35), kGrey);
}

TEST_F(Widgets, TheCheckerRectangleAlternatesBlackAndTheColourKey) {
  HDC dc = ui()->memoryDC();
  Drawing::drawRect(dc, RECT{10, 10, 30, 30}, 0, 0x0F000F, Drawing::Fill::Solid, Drawing::Pattern::Checker);
  // Four pixels are enough: different side by side and equal on the diagonal means a checker. The
  // sample starts two pixels in from the edge.
  gditest::Picture area = capture(RECT{12, 12, 14, 14});
  EXPECT_NE(pixelAt(area, 0, 0), pixelAt(area, 1, 0));
  EXPECT_EQ(pixelAt(area, 0, 0), pixelAt(area, 1, 1));
  uint32_t key = 0x0F000F;  // RGB(0x0F, 0, 0x0F) is symmetric
  // Either colour may come first, so the test does not depend on where the pattern starts.
  EXPECT_TRUE(pixelAt(area, 0, 0) == key || pixelAt(area, 1, 0) == key);
  EXPECT_TRUE(pixelAt(area, 0, 0) == 0 || pixelAt(area, 1, 0) == 0);
  EXPECT_EQ(m_resources->outstandingGdiObjects(), 0);
}

TEST_F(Widgets, DrawImageWithAClipDrawsOnlyTheCoveredPart) {
  IImage* picture = m_resources->getImage(77);  // 80 x 80
  HDC dc = ui()->memoryDC();
  // The picture covers 400 to 480 both ways and the clip ends at 440. So (420, 420) takes the
  // picture's colour and (450, 420) keeps the background.
  RECT clip{0, 0, 440, 440};
  Drawing::drawImage(dc, picture, 400, 400, &clip);
  gditest::Picture shot = capture();
  uint32_t colour = uitest::TestResources::pictureColour(77);
  EXPECT_EQ(pixelAt(shot, 420, 420), colour);
  EXPECT_EQ(pixelAt(shot, 450, 420), 0xC9C9C9u);
  // This clip does not meet the picture at all, so nothing may be drawn.
  RECT away{0, 0, 100, 100};
  Drawing::drawImage(dc, picture, 400, 400, &away);
  EXPECT_EQ(pixelAt(capture(), 450, 450), 0xC9C9C9u);
  // Gives back the reference taken by getImage() above.
  m_resources->releaseImage(77);
}

TEST_F(Widgets, CentreOnScreenMovesOnlyWhatFits) {
  RECT fits{0, 0, 200, 100};
  Drawing::centreOnScreen(&fits);
  // On the 800 x 480 screen, (800 - 200) / 2 = 300 and (480 - 100) / 2 = 190.
  EXPECT_EQ(fits.left, 300);
  EXPECT_EQ(fits.top, 190);
  EXPECT_EQ(fits.right, 500);
  // At 900 wide the rectangle does not fit across, so left stays 5. Its height of 100 does fit, so
  // top still moves to 190: each axis is decided on its own.
  RECT wide{5, 5, 905, 105};
  Drawing::centreOnScreen(&wide);
  EXPECT_EQ(wide.left, 5);
  EXPECT_EQ(wide.top, 190);
}

TEST_F(Widgets, ModeSelectorIgnoresASecondKeyWithin501Milliseconds) {
  struct Listener : ModePositionListener {
    void onModePositionRequested(UINT position) override { positions.push_back(position); }
    std::vector<UINT> positions;
  } listener;
  ModeSelector selector(&listener);
  ui()->addWidget(&selector);
  selector.setPosition(0);
  // Moves well past the 501 ms window, so the first key is sure to count.
  m_clock.advance(1000);
  EXPECT_TRUE(selector.onKeyDown(VK_DOWN));
  m_clock.advance(300);
  // An ignored key is still consumed: the call returns nonzero although the position does not
  // change.
  EXPECT_TRUE(selector.onKeyDown(VK_DOWN));
  EXPECT_EQ(selector.position(), 1u);
  // The ignored key restarted the window: 300 ms later is still too soon, 501 ms after it is not.
  m_clock.advance(300);
  // This is 600 ms after the accepted key but only 300 ms after the ignored one, so it is refused
  // as well.
  selector.onKeyDown(VK_DOWN);
  EXPECT_EQ(selector.position(), 1u);
  m_clock.advance(501);
  selector.onKeyDown(VK_DOWN);
  EXPECT_EQ(selector.position(), 2u);
  m_clock.advance(501);
  // The time is right, but position 2 is the last one. The selector stays there and makes no
  // request, which is why the listener holds just 1 and 2.
  selector.onKeyDown(VK_DOWN);
  EXPECT_EQ(selector.position(), 2u);
  EXPECT_EQ(listener.positions, (std::vector<UINT>{1, 2}));
  EXPECT_TRUE(selector.onKeyUp(VK_UP));
  EXPECT_EQ(selector.onKeyDown(VK_LEFT), 0u);
  ui()->removeWidget(&selector);
}

TEST_F(Widgets, ModeSelectorTakesNoInputWhileInactiveOrLocked) {
  struct Listener : ModePositionListener {
    void onModePositionRequested(UINT position) override { positions.push_back(position); }
    std::vector<UINT> positions;
  } listener;
  ModeSelector selector(&listener);
  ui()->addWidget(&selector);
  m_clock.advance(1000);
  // A new selector is inactive until it is given a position, so it refuses keys and touches.
  EXPECT_EQ(selector.onKeyDown(VK_DOWN), 0u);
  EXPECT_EQ(selector.onTouchDown(760, 230), 0u);
  selector.setPosition(ModeSelector::kLocked);
  // A locked selector also ignores setPosition(). It has to go through makeInactive() before a new
  // position takes hold.
  selector.setPosition(1);
  EXPECT_EQ(selector.position(), ModeSelector::kLocked);
  EXPECT_EQ(selector.onKeyUp(VK_DOWN), 0u);
  selector.makeInactive();
  selector.setPosition(0);
  // A touch selects the button released on, if it is the one pressed.
  EXPECT_TRUE(selector.onTouchDown(760, 300));
  EXPECT_TRUE(selector.onTouchUp(760, 310));
  EXPECT_EQ(selector.position(), 2u);
  EXPECT_TRUE(selector.onTouchDown(760, 300));
  // Pressed on one button and released away from it: the release is not handled and the position
  // stays at 2.
  EXPECT_EQ(selector.onTouchUp(760, 130), 0u);
  EXPECT_EQ(selector.position(), 2u);
  // The same height was accepted at x = 760, so it is the x position that puts this touch outside
  // the buttons.
  EXPECT_EQ(selector.onTouchDown(729, 300), 0u);
  EXPECT_EQ(listener.positions, (std::vector<UINT>{2}));
  ui()->removeWidget(&selector);
}

TEST_F(Widgets, CornerButtonsFollowTheKindsAndGiveBackTheirPictures) {
  {
    CornerButtons corners;
    keys()->setCornerButtons(1, 2);
    ui()->addWidget(&corners);
    paintNow();
    EXPECT_EQ(pixelAt(capture(), 760, 40), uitest::TestResources::pictureColour(232));
    EXPECT_EQ(pixelAt(capture(), 760, 440), uitest::TestResources::pictureColour(1));
    EXPECT_EQ(m_resources->references(232), 1);
    corners.onBottomCornerButton(1);
    // Captured without a paintNow(), so the pressed picture must have been painted by the call
    // itself.
    EXPECT_EQ(pixelAt(capture(), 760, 440), uitest::TestResources::pictureColour(143));
    keys()->setCornerButtons(1, 3);
    // The pictures are swapped at once, which the reference counts show, but the drawing is only
    // marked dirty and waits for the next paint.
    corners.onCornerButtonsChanged();
    EXPECT_EQ(m_resources->references(1), 0);
    EXPECT_EQ(m_resources->references(2), 1);
    EXPECT_TRUE(ui()->isDirty());
    paintNow();
    // The kind change cleared the pressed corner.
    EXPECT_EQ(pixelAt(capture(), 760, 440), uitest::TestResources::pictureColour(2));
    keys()->setCornerButtons(0, 0);
    corners.onCornerButtonsChanged();
    ui()->removeWidget(&corners);
  }
  EXPECT_EQ(m_resources->outstandingImages(), 0);
}

TEST_F(Widgets, TheViewfinderKindsPutTheCornerPicturesOnTheOverlay) {
  // The plane is shared by the whole process, so whatever an earlier test left on it is cleared
  // first.
  platform::OverlayPlane::instance().reset();
  CornerButtons corners;
  keys()->setCornerButtons(1, 8);
  ui()->addWidget(&corners);
  EXPECT_TRUE(corners.hasOverlay());
  EXPECT_TRUE(platform::OverlayPlane::instance().enabled());
  paintNow();
  std::vector<uint32_t> shown = platform::OverlayPlane::instance().front();
  ASSERT_EQ(shown.size(), 800u * 480u);
  // The plane is stored row by row, so the pixel at (760, 440) is entry 440 * 800 + 760 = 352760.
  // The mask drops the top byte.
  EXPECT_EQ(shown[440 * 800 + 760] & 0xFFFFFFu, uitest::TestResources::pictureColour(5));
  EXPECT_EQ(shown[40 * 800 + 760] & 0xFFFFFFu, uitest::TestResources::pictureColour(232));
  // Compared without the mask, so the top byte must be zero as well as the colour.
  EXPECT_EQ(shown[240 * 800 + 400], 0u);  // the rest of the plane is transparent
  // Not in the off-screen bitmap.
  EXPECT_EQ(pixelAt(capture(), 760, 440), 0xC9C9C9u);
  // Bottom kind 7 does not use the overlay, so changing from 8 to 7 must give the plane back and
  // switch it off.
  keys()->setCornerButtons(1, 7);
  corners.onCornerButtonsChanged();
  EXPECT_FALSE(corners.hasOverlay());
  EXPECT_FALSE(platform::OverlayPlane::instance().enabled());
  ui()->removeWidget(&corners);
}

TEST_F(Widgets, TheOverlayIsNotTakenWhileTheCameraHoldsIt) {
  // The permission is static and outlives this widget, so it is cleared again below before later
  // tests run.
  CornerButtons::setOverlayPermission([] { return false; });
  CornerButtons corners;
  keys()->setCornerButtons(1, 9);
  ui()->addWidget(&corners);
  EXPECT_FALSE(corners.hasOverlay());
  paintNow();
  // Without the overlay, the corner picture falls back to the off-screen bitmap.
  EXPECT_EQ(pixelAt(capture(), 760, 440), uitest::TestResources::pictureColour(6));
  CornerButtons::setOverlayPermission(nullptr);
  // The kinds have not changed, yet this call asks for the overlay again, now with no permission
  // function to refuse it.
  corners.onCornerButtonsChanged();
  EXPECT_TRUE(corners.hasOverlay());
  ui()->removeWidget(&corners);
}

class WidgetsOnTheEventThread : public Widgets {
 protected:
  void SetUp() override {
    platform::setDeviceClock(&m_clock);
    // The event manager is created after the manual clock is in place, so its timers start on test
    // time, and it is destroyed after the UI manager.
    EventManager::create();
    Widgets::SetUp();
  }
  void TearDown() override {
    Widgets::TearDown();
    EventManager::destroy();
  }
  // Polls in real time, because the work happens on another thread and m_clock does not move by
  // itself. The last call to done() catches a condition that came true during the final sleep.
  static bool eventually(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

TEST_F(WidgetsOnTheEventThread, TheBusyIndicatorShowsFrameZeroAfterNineteenTicks) {
  BusyIndicator busy(BusyIndicator::Blocking::No);
  ui()->addWidget(&busy);
  // Removed however the test ends: the event thread must not tick a widget that is gone.
  struct Remove {
    BusyIndicator* widget;
    ~Remove() {
      // On the normal path the test has already removed the widget, and this check prevents a
      // second removal. The guard is declared after the indicator, so it runs before the indicator
      // is destroyed.
      if (widget->isRunning()) UI_Manager::instance()->removeWidget(widget);
    }
  } remove{&busy};
  EXPECT_TRUE(busy.isRunning());
  // The event thread must know the timer before the clock moves, or the first advance could pass
  // unnoticed.
  ASSERT_TRUE(testsupport::waitForTimersTakenIn());
  // Waiting for each frame before the next advance keeps two periods from merging into one tick.
  // With 19 frames, tick 18 expects frame 18 and tick 19 wraps to 0.
  for (int tick = 1; tick <= BusyIndicator::kFrames; ++tick) {
    m_clock.advance(BusyIndicator::kFramePeriodMs);
    int expected = tick % BusyIndicator::kFrames;
    ASSERT_TRUE(eventually([&] { return busy.frame() == expected; })) << "tick " << tick;
  }
  EXPECT_EQ(busy.frame(), 0);
  ui()->removeWidget(&busy);
  EXPECT_FALSE(busy.isRunning());
  // Three more periods and a short real pause give a stray tick the chance to show; the frame must
  // stay at 0.
  m_clock.advance(BusyIndicator::kFramePeriodMs * 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(busy.frame(), 0);
}

TEST_F(Widgets, ABlockingBusyIndicatorSwallowsKeysAndTouches) {
  // Neither indicator is added to the UI manager; the handlers are called directly, so no timer or
  // painting is involved.
  BusyIndicator blocking(BusyIndicator::Blocking::Yes);
  BusyIndicator passing(BusyIndicator::Blocking::No);
  EXPECT_TRUE(blocking.onKeyDown(VK_RETURN));
  EXPECT_TRUE(blocking.onTouchUp(1, 1));
  // Blocking covers presses and releases; key repeats and touch moves still come back unhandled.
  EXPECT_EQ(blocking.onKeyRepeat(VK_RETURN), 0u);
  EXPECT_EQ(blocking.onTouchMove(1, 1), 0u);
  EXPECT_EQ(passing.onKeyDown(VK_RETURN), 0u);
  EXPECT_EQ(passing.onTouchDown(1, 1), 0u);
}

TEST_F(Widgets, TheCentredImageScreenIsOpaqueAndGivesBackItsPicture) {
  {
    // The constructor takes the picture, without the screen being added or painted, and leaving
    // the block gives it back.
    CentredImageScreen screen;
    EXPECT_TRUE(screen.isOpaque());
    EXPECT_EQ(m_resources->references(CentredImageScreen::kPicture), 1);
  }
  EXPECT_EQ(m_resources->outstandingImages(), 0);
}

}  // namespace
