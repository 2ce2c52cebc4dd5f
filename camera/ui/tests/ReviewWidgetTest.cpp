// The album's review widget: the position text, the type and resolution icons for each picture width, the
// symbols for clips and unreadable pictures, the arrows and the keys and taps; every picture it took goes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/ReviewWidget.h"
#include "ui/UI_Manager.h"

namespace {

using uitest::pixelAt;
using uitest::TestResources;

// Turns each callback into a short string in one list, so that a single comparison checks which
// calls came, in what order and with what value, as in "play 4".
class RecordingReviewListener : public ReviewListener {
 public:
  void onReviewPrevious() override { calls.push_back("previous"); }
  void onReviewNext() override { calls.push_back("next"); }
  void onReviewPlay(int position) override { calls.push_back("play " + std::to_string(position)); }
  void onReviewControlsShown(bool shown) override { calls.push_back(shown ? "shown" : "hidden"); }
  std::vector<std::string> calls;
};

class Review : public uitest::UiFixture {
 protected:
  void SetUp() override {
    uitest::UiFixture::SetUp();
    UI_Manager::instance()->enablePaint(true);
  }
  void TearDown() override {
    // The widget is taken out of the manager before it is deleted, and only then are the pictures
    // counted, because it holds some while it lives.
    if (widget) {
      UI_Manager::instance()->removeWidget(widget);
      delete widget;
    }
    EXPECT_EQ(m_resources->outstandingImages(), 0);
    uitest::UiFixture::TearDown();
  }
  // Call it once per test: TearDown frees only the widget stored last. The widget is empty until
  // setContent is called, which a test may repeat on the same widget.
  ReviewWidget* make() {
    widget = new ReviewWidget(&listener);
    UI_Manager::instance()->addWidget(widget);
    return widget;
  }
  // Copies the text out of the local buffer into a string, so the result stays valid after the
  // return.
  std::u16string counter() {
    WCHAR text[32];
    widget->counterText(text, 32);
    return text;
  }
  ReviewWidget* widget = nullptr;
  RecordingReviewListener listener;
};

struct ResolutionCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  UINT icon;   // 0: none
  int text;    // 0: none
};

class ReviewResolutions : public Review, public testing::WithParamInterface<ResolutionCase> {};

TEST_P(ReviewResolutions, APictureShowsTheIconOfItsWidthAndItsPosition) {
  make();
  const ReviewMediaSize size{GetParam().width, GetParam().height};
  // The numbers 3 and 17 are the position, counted from 1, and the length of the list. The last
  // argument is the error flag.
  widget->setContent(u"\\My Documents\\DSC_0003.jpg", nullptr, &size, 3, 17, true, false, 0, false);
  EXPECT_EQ(counter(), u"3/17");
  EXPECT_EQ(widget->typePicture(), ReviewWidget::kPhotoTypePicture);
  EXPECT_EQ(widget->resolutionPicture(), GetParam().icon);
  EXPECT_EQ(ReviewWidget::resolutionTextFor(GetParam().width), GetParam().text);
  EXPECT_FALSE(widget->showsNoPreview());
  paintNow();
  gditest::Picture screen = capture();
  // An icon of 0 means that nothing is drawn for this width, so there is no pixel to compare.
  if (GetParam().icon) {
    const SIZE icon = TestResources::pictureSize(GetParam().icon);
    // Probes the middle of the icon, whose top left corner is at (90, 10); half the picture's size
    // is added so the test works for icons of any size.
    EXPECT_EQ(pixelAt(screen, 90 + icon.cx / 2, 10 + icon.cy / 2), TestResources::pictureColour(GetParam().icon));
  }
  const SIZE type = TestResources::pictureSize(ReviewWidget::kPhotoTypePicture);
  EXPECT_EQ(pixelAt(screen, 142 + type.cx / 2, 10 + type.cy / 2),
            TestResources::pictureColour(ReviewWidget::kPhotoTypePicture));
}

// The width alone decides: 2048 gives the same icon with a height of 1536 or 1280, and 800 matches
// no entry and gives none.
INSTANTIATE_TEST_SUITE_P(Widths, ReviewResolutions,
                         testing::Values(ResolutionCase{"QVGA", 320, 240, 125, 305},
                                         ResolutionCase{"VGA", 640, 480, 40, 307},
                                         ResolutionCase{"OneMegapixel", 1024, 768, 39, 295},
                                         ResolutionCase{"TwoMegapixels", 1600, 1200, 38, 297},
                                         ResolutionCase{"ThreeMegapixels", 2048, 1536, 37, 299},
                                         ResolutionCase{"WideThreeMegapixels", 2048, 1280, 37, 299},
                                         ResolutionCase{"OtherWidth", 800, 600, 0, 0}),
                         [](const testing::TestParamInfo<ResolutionCase>& info) { return info.param.name; });

TEST_F(Review, APictureWhoseSizeCannotBeReadShowsTheNoPreviewSymbol) {
  make();
  // A size of 0 x 0 is passed as a real object, not as null, and stands for a file whose header
  // gave no size.
  const ReviewMediaSize unread{0, 0};
  widget->setContent(u"\\bad.jpg", nullptr, &unread, 1, 2, true, false, 0, false);
  EXPECT_TRUE(widget->showsNoPreview());
  EXPECT_EQ(widget->resolutionPicture(), 0u);
  const ReviewMediaSize size{640, 480};
  // Here the size is good and only the error flag is set, so the symbol cannot come from a missing
  // size.
  widget->setContent(u"\\broken.jpg", nullptr, &size, 2, 2, true, false, 0, true);
  EXPECT_TRUE(widget->showsNoPreview()) << "the error flag";
}

TEST_F(Review, AClipShowsTheClipTypeAndItsResolutionOrThePlaySymbolOnError) {
  make();
  const ReviewMediaSize size{320, 240};
  widget->setContent(u"\\MOV_0001.3gp", nullptr, &size, 1, 3, false, true, 0, false);
  EXPECT_EQ(widget->typePicture(), ReviewWidget::kClipTypePicture);
  // A clip of width 320 gets the same icon as a picture of that width.
  EXPECT_EQ(widget->resolutionPicture(), 125u);
  EXPECT_FALSE(widget->showsPlaySymbol());
  // Only the error flag differs from the call above, and for a clip it brings the play symbol
  // instead of the no-preview one.
  widget->setContent(u"\\MOV_0001.3gp", nullptr, &size, 1, 3, false, true, 0, true);
  EXPECT_TRUE(widget->showsPlaySymbol());
  // Without a path a clip shows the play symbol, a picture the no-preview one.
  widget->setContent(nullptr, nullptr, nullptr, 1, 3, false, true, 0, false);
  EXPECT_TRUE(widget->showsPlaySymbol());
  widget->setContent(nullptr, nullptr, nullptr, 1, 3, true, false, 0, false);
  EXPECT_TRUE(widget->showsNoPreview());
}

TEST_F(Review, AnEmptyListSaysSo) {
  make();
  widget->setContent(nullptr, nullptr, nullptr, 0, 0, false, false, 0, false);
  EXPECT_EQ(widget->messageText(), ReviewWidget::kEmptyListText);
  // An empty list gives an empty counter rather than "0/0".
  EXPECT_EQ(counter(), u"");
  paintNow();
  // White text in the message band, nothing else on the black screen.
  gditest::Picture band = capture(ReviewWidget::kMessageRect);
  size_t white = 0;
  for (uint32_t pixel : band.pixels) white += (pixel & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
  // The message is found by counting white pixels in its band, because the exact place of the
  // letters depends on the font.
  EXPECT_GT(white, 20u);
  EXPECT_EQ(pixelAt(capture(), 400, 100) & 0xFFFFFF, 0u);
}

TEST_F(Review, ArrowsMoveThroughTheListAndAListOfOneHasNone) {
  make();
  const ReviewMediaSize size{640, 480};
  widget->setContent(u"\\a.jpg", nullptr, &size, 1, 1, true, false, 0, false);
  // With one entry there is nowhere to go, so the arrow keys are not taken and return 0.
  EXPECT_EQ(widget->onKeyDown(VK_LEFT), 0u);
  EXPECT_EQ(widget->onKeyDown(VK_RIGHT), 0u);
  paintNow();
  EXPECT_NE(pixelAt(capture(), 530, 440), TestResources::pictureColour(ReviewWidget::kNextPicture));
  widget->setContent(u"\\a.jpg", nullptr, &size, 1, 2, true, false, 0, false);
  EXPECT_EQ(widget->onKeyDown(VK_RIGHT), 1u);
  widget->onKeyUp(VK_RIGHT);
  // The widget stands at position 1 of 2 and still reports "previous": it does not stop at the
  // ends of the list, but leaves that to the listener.
  EXPECT_EQ(widget->onKeyDown(VK_LEFT), 1u);
  widget->onKeyUp(VK_LEFT);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"next", "previous"}));
  paintNow();
  const SIZE arrow = TestResources::pictureSize(ReviewWidget::kNextPicture);
  // The arrow's top left corner is at (507, 410), and half its size is added to read its middle.
  EXPECT_EQ(pixelAt(capture(), 507 + arrow.cx / 2, 410 + arrow.cy / 2),
            TestResources::pictureColour(ReviewWidget::kNextPicture));
}

TEST_F(Review, ATapOnThePictureTogglesTheControlsAndTheArrowsFireOnRelease) {
  make();
  const ReviewMediaSize size{640, 480};
  widget->setContent(u"\\a.jpg", nullptr, &size, 2, 5, true, false, 0, false);
  EXPECT_TRUE(widget->controlsShown());
  // The controls toggle on the press, with no release needed, whereas an arrow waits for the
  // release.
  widget->onTouchDown(100, 100);
  EXPECT_FALSE(widget->controlsShown());
  // Hidden controls take no arrow taps; the strip under the picture is swallowed.
  widget->onTouchDown(520, 440);
  // The arrow's place gives neither a page turn nor a toggle while the controls are hidden; the
  // next tap on the picture brings them back.
  widget->onTouchUp(520, 440);
  EXPECT_FALSE(widget->controlsShown());
  widget->onTouchDown(100, 100);
  EXPECT_TRUE(widget->controlsShown());
  widget->onTouchDown(520, 440);
  widget->onTouchUp(300, 100);  // released outside: nothing
  widget->onTouchDown(520, 440);
  // The finger moved by (10, 5) but is still on the arrow, so this release counts.
  widget->onTouchUp(530, 445);
  // The bottom strip and the corner column are swallowed.
  widget->onTouchDown(400, 450);
  widget->onTouchDown(750, 100);
  // Two toggles and one completed arrow tap; the swallowed touches and the release outside the
  // arrow add nothing.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"hidden", "shown", "next"}));
}

TEST_F(Review, TheActionKeyPlaysAClipAndTogglesThePictureControls) {
  make();
  const ReviewMediaSize size{320, 240};
  widget->setContent(u"\\MOV_0004.3gp", nullptr, &size, 4, 9, false, true, 0, true);
  // For a clip the key reports the position given to setContent, here 4, even though the error
  // flag is set.
  EXPECT_EQ(widget->onKeyDown(VK_RETURN), 1u);
  widget->setContent(u"\\DSC_0005.jpg", nullptr, &size, 5, 9, true, false, 0, false);
  // For a picture the same key hides the controls, just as a tap on the picture does.
  widget->onKeyDown(VK_RETURN);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"play 4", "hidden"}));
}

}  // namespace
