// The UI manager's paint passes, seen through widgets that count their paints: the opaque cut-off, the top
// layer, merged dirty rectangles, one blit per paint, the display orientation and the buffer's life.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "runtime/EventManager.h"
#include "ui/UI_Manager.h"

namespace {

using uitest::pixelAt;

// Shared by all the widgets, so the order between them can be checked. The pointers are compared
// and not followed, since the widgets are locals of tests that may have ended.
std::vector<const Widget*> s_paintOrder;

class CountingWidget : public Widget {
 public:
  // Takes edges, with right and bottom exclusive, and stores position and size: {200, 150, 400,
  // 350} becomes 200 by 200 at (200, 150).
  CountingWidget(RECT area, bool opaque, COLORREF colour = 0x3366CC) : m_colour(colour) {
    m_x = area.left;
    m_y = area.top;
    m_width = area.right - area.left;
    m_height = area.bottom - area.top;
    m_opaque = opaque ? 1 : 0;
  }
  void paint(const PAINTSTRUCT& paint) override {
    ++paints;
    given = paint.rcPaint;
    s_paintOrder.push_back(this);
    HBRUSH brush = CreateSolidBrush(m_colour);
    RECT area = rect();
    FillRect(paint.hdc, &area, brush);
    DeleteObject(brush);
  }
  void setColour(COLORREF colour) { m_colour = colour; }
  void onAdd() override { ++adds; }
  void onRemove() override { ++removes; }

  // Atomic because in the event thread tests that thread counts while the test polls.
  std::atomic<int> paints{0};
  int adds = 0;
  int removes = 0;
  RECT given{};

 private:
  COLORREF m_colour;
};

class RecordingListener : public PaintListener {
 public:
  void onPaintEnabled(BOOL enabled) override { calls.push_back(enabled); }
  std::vector<BOOL> calls;
};

void setOrientation(DWORD orientation) {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  // Names the orientation as the one field to change, so the zeros in the rest of the structure
  // are not taken as a mode.
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = orientation;
  ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
}

class UiManager : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    ui()->enablePaint(true);
    // Enabling marks the whole screen dirty. Painting it here lets the tests start with a clean
    // region, and the order list is cleared after that.
    paintNow();
    s_paintOrder.clear();
  }
  UI_Manager* ui() { return UI_Manager::instance(); }
};

TEST_F(UiManager, AddingAWidgetTwiceKeepsOneEntryAndCallsOnAddOnce) {
  CountingWidget widget({0, 0, 50, 50}, false);
  EXPECT_TRUE(ui()->addWidget(&widget));
  // A repeated add also answers true; the single onAdd and the single paint show that no second
  // entry was made.
  EXPECT_TRUE(ui()->addWidget(&widget));
  EXPECT_EQ(widget.adds, 1);
  paintNow();
  EXPECT_EQ(widget.paints, 1);
  EXPECT_TRUE(ui()->removeWidget(&widget));
  EXPECT_EQ(widget.removes, 1);
  EXPECT_FALSE(ui()->removeWidget(&widget));
  EXPECT_EQ(widget.removes, 1);
}

TEST_F(UiManager, RemovingAWidgetNeverAddedAnswersFalseAndCallsNothing) {
  CountingWidget widget({0, 0, 50, 50}, false);
  EXPECT_FALSE(ui()->removeWidget(&widget));
  EXPECT_FALSE(ui()->setOnTop(&widget, true));
  EXPECT_FALSE(ui()->addWidget(nullptr));
  EXPECT_EQ(widget.removes, 0);
  // The refused calls must leave no trace, not even a dirty region.
  EXPECT_FALSE(ui()->isDirty());
}

TEST_F(UiManager, AnOpaqueTopLayerWidgetLeavesTheBaseLayerUnpainted) {
  CountingWidget background({0, 0, 800, 480}, true);
  CountingWidget overlay({100, 100, 300, 300}, false);
  // Covers 200 by 200 pixels of the 800 by 480 screen, and still nothing below it is painted: the
  // cut-off goes by the opaque flag, not by the area covered.
  CountingWidget dialog({200, 150, 400, 350}, true);
  CountingWidget raisedAbove({250, 200, 260, 210}, false);
  for (CountingWidget* widget : {&background, &overlay, &dialog, &raisedAbove}) ui()->addWidget(widget);
  ui()->setOnTop(&dialog, true);
  ui()->setOnTop(&raisedAbove, true);
  ui()->invalidateAll();
  paintNow();
  EXPECT_EQ(background.paints, 0);
  EXPECT_EQ(overlay.paints, 0);
  EXPECT_EQ(dialog.paints, 1);
  EXPECT_EQ(raisedAbove.paints, 1);
  EXPECT_EQ(s_paintOrder, (std::vector<const Widget*>{&dialog, &raisedAbove}));
}

TEST_F(UiManager, TheLastOpaqueWidgetCutsOffEverythingBelowIt) {
  CountingWidget bottom({0, 0, 800, 480}, true);
  CountingWidget cover({0, 0, 800, 480}, true);
  // Not opaque, so it does not move the cut-off. Painting starts at the last opaque widget, here
  // cover, and goes on upwards.
  CountingWidget transparentAbove({10, 10, 20, 20}, false);
  CountingWidget raised({0, 0, 100, 100}, false);
  for (CountingWidget* widget : {&bottom, &cover, &transparentAbove, &raised}) ui()->addWidget(widget);
  ui()->setOnTop(&raised, true);
  ui()->invalidateAll();
  paintNow();
  EXPECT_EQ(bottom.paints, 0);
  EXPECT_EQ(cover.paints, 1);
  EXPECT_EQ(transparentAbove.paints, 1);
  EXPECT_EQ(raised.paints, 1);
  // The top layer comes after every base widget, whatever the order in which they were added.
  EXPECT_EQ(s_paintOrder, (std::vector<const Widget*>{&cover, &transparentAbove, &raised}));
}

TEST_F(UiManager, TwoInvalidationsBeforeAPaintMergeIntoOneBlit) {
  CountingWidget widget({0, 0, 800, 480}, true);
  ui()->addWidget(&widget);
  paintNow();
  int blits = ui()->blitCount();
  ui()->invalidate(0, 0, 10, 10);
  ui()->invalidate(100, 100, 110, 110);
  paintNow();
  // The second call finds nothing dirty, which the counts below confirm: two paints, one of them
  // from adding the widget, and one new blit.
  paintNow();
  EXPECT_EQ(widget.paints, 2);
  EXPECT_EQ(ui()->blitCount(), blits + 1);
  RECT blit = ui()->lastBlit();
  EXPECT_EQ(blit.left, 0);
  EXPECT_EQ(blit.top, 0);
  // The merged region is the rectangle around both, so it also takes in the pixels between (10,
  // 10) and (100, 100) that nobody invalidated.
  EXPECT_EQ(blit.right, 110);
  EXPECT_EQ(blit.bottom, 110);
  EXPECT_EQ(widget.given.right, 110);
  EXPECT_FALSE(ui()->isDirty());
}

struct IntersectionCase {
  const char* name;
  RECT widget;
  bool painted;
};

class UiManagerIntersection : public UiManager, public testing::WithParamInterface<IntersectionCase> {};

TEST_P(UiManagerIntersection, WidgetsMeetingTheDirtyRectangleArePainted) {
  CountingWidget widget(GetParam().widget, false);
  ui()->addWidget(&widget);
  paintNow();
  // Adding the widget has already painted it once; the count has to start again for the rectangle
  // under test.
  widget.paints = 0;
  ui()->invalidate(100, 100, 200, 200);
  paintNow();
  EXPECT_EQ(widget.paints, GetParam().painted ? 1 : 0);
}

// Edges that merely touch count as meeting: a widget starting at x = 200 is painted for a region
// ending at 200, one starting at 201 is not. The blit is stricter and leaves its right and bottom
// edges out.
const IntersectionCase kIntersections[] = {
    {"Inside", {120, 120, 130, 130}, true},
    {"TouchingTheRightEdge", {200, 150, 260, 160}, true},
    {"TouchingTheBottomEdge", {150, 200, 160, 260}, true},
    {"TouchingTheLeftEdge", {40, 150, 100, 160}, true},
    {"OnePixelRightOfTheEdge", {201, 150, 260, 160}, false},
    {"OnePixelAboveTheTop", {150, 40, 160, 99}, false},
};
INSTANTIATE_TEST_SUITE_P(Rectangles, UiManagerIntersection, testing::ValuesIn(kIntersections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiManager, NothingIsPaintedWhileTheDisplayIsNotLandscapeAndTheDirtyRegionStays) {
  CountingWidget widget({0, 0, 800, 480}, true);
  ui()->addWidget(&widget);
  setOrientation(DMDO_0);
  paintNow();
  EXPECT_EQ(widget.paints, 0);
  EXPECT_TRUE(ui()->isDirty());
  setOrientation(DMDO_270);
  // No new invalidation comes before this paint; the region kept from the refused one is enough.
  paintNow();
  EXPECT_EQ(widget.paints, 1);
  EXPECT_FALSE(ui()->isDirty());
}

TEST_F(UiManager, EnablingPaintTwiceBuildsTheBufferOnceAndTellsTheListenerBothTimes) {
  RecordingListener listener;
  ui()->setPaintListener(&listener);
  // SetUp has already built the buffer, so enabling twice more builds none. Switching off gives it
  // up, hence exactly one more build at the next enable.
  int builds = ui()->bufferBuilds();
  ui()->enablePaint(true);
  ui()->enablePaint(true);
  EXPECT_EQ(ui()->bufferBuilds(), builds);
  ui()->enablePaint(false);
  ui()->enablePaint(true);
  EXPECT_EQ(ui()->bufferBuilds(), builds + 1);
  EXPECT_EQ(listener.calls, (std::vector<BOOL>{TRUE, TRUE, FALSE, TRUE}));
  // The listener is a local, so the manager must let go of it before the test ends.
  ui()->setPaintListener(nullptr);
}

TEST_F(UiManager, InvalidationsAreDroppedWhilePaintingIsOffAndTheWholeScreenRepaintsWhenItIsBack) {
  CountingWidget widget({10, 10, 20, 20}, false);
  ui()->addWidget(&widget);
  paintNow();
  ui()->enablePaint(false);
  // Dropped, not kept for later. The whole screen becomes dirty on enabling, so nothing is lost by
  // it.
  ui()->invalidate(0, 0, 800, 480);
  EXPECT_FALSE(ui()->isDirty());
  paintNow();
  EXPECT_EQ(widget.paints, 1);
  ui()->enablePaint(true);
  RECT dirty = ui()->dirtyRect();
  EXPECT_EQ(dirty.right, 800);
  EXPECT_EQ(dirty.bottom, 480);
  paintNow();
  EXPECT_EQ(widget.paints, 2);
}

TEST_F(UiManager, TheNewBufferIsTheScreenBackgroundInsideABlackFrame) {
  gditest::Picture screen = capture();
  EXPECT_EQ(pixelAt(screen, 400, 240), 0xC9C9C9u);
  // (1, 1) already shows the background while column 0 and the last corner are black, so the frame
  // is one pixel wide.
  EXPECT_EQ(pixelAt(screen, 1, 1), 0xC9C9C9u);
  EXPECT_EQ(pixelAt(screen, 0, 240), 0x000000u);
  EXPECT_EQ(pixelAt(screen, 799, 479), 0x000000u);
}

TEST_F(UiManager, ThePaintReachesTheWindowOnlyInsideTheDirtyRectangle) {
  CountingWidget widget({0, 0, 800, 480}, true, 0x00AA00);
  ui()->addWidget(&widget);
  paintNow();
  // A COLORREF has red in its lowest byte, so 0x0000BB is read back by pixelAt as 0xBB0000.
  widget.setColour(0x0000BB);
  // When::Now paints within the call, so no paintNow is needed before the capture.
  ui()->invalidate(300, 200, 310, 210, UI_Manager::When::Now);
  // The capture starts at (295, 195), so its pixel (5, 5) is (300, 200) on the screen, the first
  // one inside the dirty rectangle, and (14, 14) is (309, 209), the last.
  gditest::Picture window = uitest::captureWindow(m_window, RECT{295, 195, 315, 215});
  EXPECT_EQ(pixelAt(window, 5, 5), 0xBB0000u);
  EXPECT_EQ(pixelAt(window, 4, 4), 0x00AA00u);  // outside: still the first paint
  EXPECT_EQ(pixelAt(window, 14, 14), 0xBB0000u);
  EXPECT_EQ(pixelAt(window, 15, 15), 0x00AA00u);  // the blit's right and bottom edges are exclusive
}

TEST_F(UiManager, RaisingAWidgetTwiceKeepsItOnTopAndLoweringItDoesNotInvalidate) {
  CountingWidget widget({0, 0, 10, 10}, false);
  ui()->addWidget(&widget);
  paintNow();
  // The first raise makes the region dirty and gives the second paint. Raising again changes
  // nothing and must not cause another.
  EXPECT_TRUE(ui()->setOnTop(&widget, true));
  EXPECT_TRUE(ui()->isDirty());
  paintNow();
  EXPECT_TRUE(ui()->setOnTop(&widget, true));
  EXPECT_FALSE(ui()->isDirty());
  CountingWidget cover({0, 0, 800, 480}, true);
  ui()->addWidget(&cover);
  paintNow();
  EXPECT_EQ(widget.paints, 3);  // the raised widget is painted above the later opaque one
  EXPECT_TRUE(ui()->setOnTop(&widget, false));
  EXPECT_FALSE(ui()->isDirty());
  ui()->invalidateAll();
  paintNow();
  // Lowered, the widget lies below the opaque cover that was added after it, so the full repaint
  // passes it by and the count stays at 3.
  EXPECT_EQ(widget.paints, 3);
}

TEST_F(UiManager, AFailedBlitStillClearsTheDirtyRegion) {
  CountingWidget widget({0, 0, 800, 480}, true);
  ui()->addWidget(&widget);
  paintNow();
  int blits = ui()->blitCount();
  // Without a window the widgets still paint into the buffer, which is why the paint count rises
  // while the blit count does not. The region is cleared all the same, or the failed paint would
  // be repeated.
  ui()->setWindow(nullptr);
  ui()->invalidate(0, 0, 10, 10);
  paintNow();
  EXPECT_EQ(widget.paints, 2);
  EXPECT_EQ(ui()->blitCount(), blits);
  EXPECT_FALSE(ui()->isDirty());
  ui()->setWindow(m_window);
}

TEST_F(UiManager, WithoutAWindowThereIsNoBufferAndPaintsOnlyClearTheDirtyRegion) {
  // The fixture's manager was given a window, so a new one is made that has none and therefore no
  // buffer to paint into.
  UI_Manager::destroy();
  UI_Manager::create();
  CountingWidget widget({0, 0, 800, 480}, true);
  ui()->addWidget(&widget);
  ui()->enablePaint(true);
  EXPECT_EQ(ui()->memoryDC(), nullptr);
  ui()->invalidate(0, 0, 10, 10);
  EXPECT_TRUE(ui()->isDirty());
  paintNow();
  EXPECT_EQ(widget.paints, 0);
  EXPECT_EQ(ui()->blitCount(), 0);
  EXPECT_FALSE(ui()->isDirty());
  // The widget is a local and must leave the manager before it goes out of scope.
  ui()->removeWidget(&widget);
}

TEST_F(UiManager, HidingTheWindowGivesTheShellBackItsBarsAndHidesTheWindow) {
  ui()->hideWindow();
  EXPECT_FALSE(IsWindowVisible(m_window));
  EXPECT_EQ(platform::windowFullScreenFlags(m_window), 0x15u);
}

class CountedPlayer : public SharedMediaPlayer {
 public:
  // The counters are static because the test reads them after the player object has been deleted.
  static int s_alive;
  static int s_stops;
  static int s_wakes;
  CountedPlayer() { ++s_alive; }
  ~CountedPlayer() override { --s_alive; }
  void wake() override { ++s_wakes; }
  void stop() override { ++s_stops; }
  bool openMediaFile(const WCHAR*) override { return false; }
  bool play() override { return false; }
  bool pause() override { return false; }
  bool setVideoVisible(int) override { return false; }
  LONGLONG position() override { return 0; }
  bool setPosition(LONGLONG) override { return false; }
  bool setPlayerListener(PlayerListener*) override { return true; }
  bool removeMediaPlayerWindow() override { return true; }
};
int CountedPlayer::s_alive = 0;
int CountedPlayer::s_stops = 0;
int CountedPlayer::s_wakes = 0;

TEST_F(UiManager, TheSharedPlayerIsDeletedOnTheLastReleaseAndAStalePointerIsRefused) {
  // The factory is set on the class and not on one manager, so the test resets it at the end to
  // keep it from later tests.
  UI_Manager::setMediaPlayerFactory([](HWND) -> SharedMediaPlayer* { return new CountedPlayer(); });
  SharedMediaPlayer* first = ui()->getMediaPlayerObj();
  SharedMediaPlayer* second = ui()->getMediaPlayerObj();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(CountedPlayer::s_alive, 1);
  ui()->wakeMediaPlayer();
  EXPECT_EQ(CountedPlayer::s_wakes, 1);
  // Two gets are two references to one object. The first free just lowers the count; the second
  // stops the player once and deletes it.
  EXPECT_TRUE(ui()->freeMediaPlayerObj(first));
  EXPECT_EQ(CountedPlayer::s_alive, 1);
  EXPECT_TRUE(ui()->hasMediaPlayer());
  EXPECT_TRUE(ui()->freeMediaPlayerObj(second));
  EXPECT_EQ(CountedPlayer::s_alive, 0);
  EXPECT_EQ(CountedPlayer::s_stops, 1);
  EXPECT_FALSE(ui()->hasMediaPlayer());
  EXPECT_TRUE(ui()->isDirty());  // the screen the player covered is repainted
  // The pointer is stale by now and no player is held, so the answer is false and the counters
  // must not change.
  EXPECT_FALSE(ui()->freeMediaPlayerObj(first));
  UI_Manager::setMediaPlayerFactory(nullptr);
}

// With the event thread running: paints are the event thread's, and a paint put off by the orientation runs
// once the display is landscape again.
class UiManagerOnTheEventThread : public uitest::UiFixture {
 protected:
  void SetUp() override {
    // Set before the event manager is created, so its thread runs on the manual clock from the
    // start. TearDown goes the other way and takes the clock away once the event manager is gone.
    platform::setDeviceClock(&m_clock);
    EventManager::create();
    UiFixture::SetUp();
  }
  void TearDown() override {
    UiFixture::TearDown();
    EventManager::destroy();
    platform::setDeviceClock(nullptr);
  }
  static bool eventually(const std::function<bool()>& done) {
    // Measured in real time, as the manual clock stands still until a test advances it. The last
    // call to done() catches a condition that became true during the final sleep.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  platform::ManualClock m_clock{1000000};
};

TEST_F(UiManagerOnTheEventThread, AnInvalidationIsPaintedOnTheEventThread) {
  CountingWidget widget({0, 0, 800, 480}, true);
  UI_Manager* ui = UI_Manager::instance();
  ui->addWidget(&widget);
  ui->enablePaint(true);
  // Waits for the clean region as well as the count: the widget counts in the middle of a paint,
  // and an invalidation made before that paint has finished might not lead to a second one.
  EXPECT_TRUE(eventually([&] { return widget.paints == 1 && !ui->isDirty(); }));
  ui->invalidate(5, 5, 6, 6);
  EXPECT_TRUE(eventually([&] { return widget.paints == 2; }));
  // The event thread is still running here, and the widget dies before TearDown, so it has to be
  // removed first.
  ui->removeWidget(&widget);
  ui->enablePaint(false);
}

TEST_F(UiManagerOnTheEventThread, APaintPutOffByTheOrientationRunsOnceTheDisplayIsLandscapeAgain) {
  CountingWidget widget({0, 0, 800, 480}, true);
  UI_Manager* ui = UI_Manager::instance();
  // Turned before the widget is added, or the event thread could paint it at once.
  setOrientation(DMDO_0);
  ui->addWidget(&widget);
  ui->enablePaint(true);
  // Real time for the event thread to reach the paint and put it off. The manual clock does not
  // move meanwhile, so the retry cannot fall due.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(widget.paints, 0);
  setOrientation(DMDO_270);
  // Advanced after the display has turned back; the other way round the retry could still meet the
  // wrong orientation and be put off again.
  m_clock.advance(UI_Manager::kOrientationRetryMs);
  EXPECT_TRUE(eventually([&] { return widget.paints == 1 && !ui->isDirty(); }));
  ui->removeWidget(&widget);
  ui->enablePaint(false);
}

}  // namespace
