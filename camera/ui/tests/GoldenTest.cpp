// Golden pictures of every widget and dialog layout, and of a dialog and the corner texts in five languages,
// drawn by the UI manager into its off-screen bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "runtime/KeyManager.h"
#include "ui/BusyIndicator.h"
#include "ui/CentredImageScreen.h"
#include "ui/CornerButtons.h"
#include "ui/DialogBox.h"
#include "ui/ImageButton.h"
#include "ui/ModeSelector.h"
#include "ui/UI_Manager.h"

namespace {

// Draws one widget at a time and compares a cut-out of the off-screen bitmap with a stored PNG. A
// test calls start(), builds its widget and passes it to check(), which adds, paints, compares and
// removes it; the corner button tests do these steps themselves. The parameterised suites build
// the picture's file name from the case, so renaming a case also changes the golden file it needs.
// This listener ignores every choice, since the tests only look at pixels, and it implements both
// interfaces so that one object serves all the widgets that want one.
class NoListener : public DialogListener, public ModePositionListener {
 public:
  void onDialogResult(UINT, int, int) override {}
  void onModePositionRequested(UINT) override {}
};

class Golden : public uitest::UiFixture {
 protected:
  // Called by each test rather than from SetUp, so that a test can choose the language before the
  // first paint.
  void start() {
    UI_Manager::instance()->enablePaint(true);
    paintNow();
  }
  // Adds the widget, paints and compares `area` of the bitmap with the golden picture.
  void check(Widget* widget, const RECT& area, const std::string& name) {
    UI_Manager::instance()->addWidget(widget);
    paintNow();
    // The comparison returns a description of the mismatch, empty when the pictures agree. A
    // mismatch does not end the function, so the widget is still removed below.
    std::string difference = gditest::compareWithGolden(capture(area), name, 8, 0);
    EXPECT_TRUE(difference.empty()) << difference;
    UI_Manager::instance()->removeWidget(widget);
  }
  // A fixture member, so it outlives the widgets that test bodies create with its address.
  NoListener m_listener;
};

TEST_F(Golden, CentredImageScreen) {
  start();
  CentredImageScreen screen;
  check(&screen, RECT{0, 0, 800, 480}, "centred_image_screen.png");
}

TEST_F(Golden, ImageButton) {
  start();
  ImageButton button(&m_listener);
  check(&button, RECT{300, 133, 500, 348}, "image_button.png");
}

TEST_F(Golden, BusyIndicator) {
  start();
  BusyIndicator busy(BusyIndicator::Blocking::No);
  // The area is 86 x 86 pixels around the screen centre: 357 to 443 and 197 to 283 have their
  // middles at 400 and 240.
  check(&busy, RECT{357, 197, 443, 283}, "busy_indicator.png");
}

struct DialogCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture. The listener is an
  // argument because the table exists before any fixture does. Returning Widget lets one table
  // hold different dialog classes, and its virtual destructor makes deleting through the base
  // correct.
  std::unique_ptr<Widget> (*make)(DialogListener*);
  RECT area;
};

class GoldenDialog : public Golden, public testing::WithParamInterface<DialogCase> {};

TEST_P(GoldenDialog, Layout) {
  start();
  std::unique_ptr<Widget> dialog = GetParam().make(&m_listener);
  check(dialog.get(), GetParam().area, std::string("dialog_") + GetParam().name + ".png");
}

// Each name is used twice, as the test's name and in the file name: "yes_no" is compared with
// dialog_yes_no.png. Names should keep to letters, digits and underscores, which GoogleTest
// requires. The areas differ because the layouts do; the three-button dialog is 590 pixels wide,
// the others 448.
const DialogCase kDialogs[] = {
    {"info", [](DialogListener* l) -> std::unique_ptr<Widget> { return std::make_unique<InfoDialog>(132, 160, true, 133, l); },
     RECT{176, 63, 624, 415}},
    {"yes_no", [](DialogListener* l) -> std::unique_ptr<Widget> { return std::make_unique<YesNoDialog>(132, 160, 134, l); },
     RECT{176, 43, 624, 437}},
    {"yes_no_cancel",
     [](DialogListener* l) -> std::unique_ptr<Widget> { return std::make_unique<YesNoCancelDialog>(125, 148, 133, l); },
     RECT{105, 43, 695, 437}},
    {"ok", [](DialogListener* l) -> std::unique_ptr<Widget> { return std::make_unique<OkDialog>(125, 148, 134, l); },
     RECT{176, 43, 624, 437}},
    {"help", [](DialogListener* l) -> std::unique_ptr<Widget> { return std::make_unique<HelpDialog>(132, 1, true, l); },
     RECT{176, 63, 624, 435}},
};
INSTANTIATE_TEST_SUITE_P(Dialogs, GoldenDialog, testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.name); });

class GoldenLanguage : public Golden, public testing::WithParamInterface<const char*> {};

TEST_P(GoldenLanguage, YesNoDialogAndCornerTexts) {
  // The language is set before the first paint and before the widgets are built, so all text drawn
  // in the test is in that language.
  useLanguage(GetParam());
  start();
  KeyManager::instance()->setCornerButtons(14, 12);
  CornerButtons corners;
  UI_Manager::instance()->addWidget(&corners);
  YesNoDialog dialog(132, 160, 133, &m_listener);
  // The dialog hides the corner buttons while it is up; the corners are checked first.
  paintNow();
  std::string corner = gditest::compareWithGolden(capture(RECT{560, 0, 800, 480}),
                                                  std::string("corner_texts_") + GetParam() + ".png", 8, 0);
  EXPECT_TRUE(corner.empty()) << corner;
  // The corner buttons stay in the manager's list while the dialog is checked, and are removed
  // only afterwards.
  check(&dialog, RECT{176, 43, 624, 437}, std::string("dialog_yes_no_") + GetParam() + ".png");
  UI_Manager::instance()->removeWidget(&corners);
}

// Each string selects the language, ends both golden file names and names the test.
INSTANTIATE_TEST_SUITE_P(Languages, GoldenLanguage,
                         testing::Values("english", "german", "russian", "greek", "chinese"),
                         [](const auto& info) { return std::string(info.param); });

struct CornerCase {
  const char* name;
  UINT top;
  UINT bottom;
  bool bottomPressed;
};

class GoldenCorners : public Golden, public testing::WithParamInterface<CornerCase> {};

TEST_P(GoldenCorners, Kinds) {
  start();
  KeyManager::instance()->setCornerButtons(GetParam().top, GetParam().bottom);
  CornerButtons corners;
  UI_Manager::instance()->addWidget(&corners);
  // The press comes before the paint, so the picture shows the pressed state.
  if (GetParam().bottomPressed) corners.onBottomCornerButton(1);
  paintNow();
  std::string difference = gditest::compareWithGolden(capture(RECT{560, 0, 800, 480}),
                                                      std::string("corners_") + GetParam().name + ".png", 8, 0);
  EXPECT_TRUE(difference.empty()) << difference;
  UI_Manager::instance()->removeWidget(&corners);
}

// The first two rows use the same kinds and differ only in the press. The others cover a kind of
// 99 at the top and 0 in both corners.
const CornerCase kCorners[] = {
    {"exit_and_menu", 1, 7, false},
    {"exit_and_menu_pressed", 1, 7, true},
    {"unknown_kinds", 99, 1, false},
    {"none", 0, 0, false},
};
INSTANTIATE_TEST_SUITE_P(Corners, GoldenCorners, testing::ValuesIn(kCorners),
                         [](const auto& info) { return std::string(info.param.name); });

class GoldenModeSelector : public Golden, public testing::WithParamInterface<UINT> {};

TEST_P(GoldenModeSelector, Position) {
  start();
  ModeSelector selector(&m_listener);
  // Set before the widget is added, so its first paint already shows the wanted position.
  selector.setPosition(GetParam());
  // The viewfinder's selector area, 730 to 799 by 120 to 346, with ten pixels more on the left,
  // top and bottom and one on the right, where the screen ends. Drawing just outside the area
  // therefore shows up as a difference.
  check(&selector, RECT{720, 110, 800, 356}, "mode_selector_" + std::to_string(GetParam()) + ".png");
}

// The values carry the u suffix to match the suite's UINT parameter; position 2 is compared with
// mode_selector_2.png.
INSTANTIATE_TEST_SUITE_P(Positions, GoldenModeSelector, testing::Values(0u, 1u, 2u),
                         [](const auto& info) { return "Position" + std::to_string(info.param); });

}  // namespace
