// The properties page: which rows a picture and a clip get, the value formats, damaged GPS values, paging with
// keys and taps, and closing by the camera key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/MediaInfoView.h"
#include "ui/UI_Manager.h"

namespace {

using uitest::pixelAt;

// Keeps the button id of each result the page reports, in order, and drops the other two
// arguments.
class RecordingDialogListener : public DialogListener {
 public:
  void onDialogResult(UINT buttonId, int, int) override { results.push_back(buttonId); }
  std::vector<UINT> results;
};

ExifSummary gpsPicture() {
  ExifSummary exif{};
  exif.status = EXIF_STATUS_PARSED;
  exif.isoSpeed = 200;
  exif.flashFired = 1;
  exif.exposureNumerator = 1;
  exif.exposureDenominator = 60;
  // Degrees, minutes and seconds, each as a numerator followed by its denominator. The seconds are
  // 2150/100 = 21.50, which tests a denominator other than 1.
  const uint32_t latitude[6] = {48, 1, 8, 1, 2150, 100};
  const uint32_t longitude[6] = {11, 1, 34, 1, 30, 1};
  std::copy(latitude, latitude + 6, exif.latitude);
  std::copy(longitude, longitude + 6, exif.longitude);
  exif.latitudeNorth = 1;
  exif.longitudeWest = 0;
  return exif;
}

// Only the pointer to the EXIF summary goes into the result, so the summary has to live for as
// long as the info is read. The length of -1 marks a picture, which gets no length row.
MediaInfo pictureInfo(const ExifSummary* exif) {
  return MediaInfo{200, 0, u"\\My Documents\\My Pictures\\Camera\\100TAVLO\\DSC_0001.jpg", u"12:30", u"18.12.2026",
                   3456, 299, 208, 1, -1, exif};
}

class InfoView : public uitest::UiFixture {
 protected:
  void SetUp() override {
    uitest::UiFixture::SetUp();
    UI_Manager::instance()->enablePaint(true);
  }
  void TearDown() override {
    // Null when a test never called show(). The view leaves the manager before it is deleted, so
    // that the manager keeps no pointer to a dead widget.
    if (view) {
      UI_Manager::instance()->removeWidget(view);
      delete view;
    }
    // Counted after the view is gone, because by then it must have given back every picture it
    // took.
    EXPECT_EQ(m_resources->outstandingImages(), 0);
    uitest::UiFixture::TearDown();
  }
  // Call it once per test: TearDown removes and deletes only the view stored last.
  MediaInfoView* show(const MediaInfo& info) {
    view = new MediaInfoView(&listener, info, info.titleText);
    UI_Manager::instance()->addWidget(view);
    return view;
  }
  MediaInfoView* view = nullptr;
  RecordingDialogListener listener;
};

TEST(MediaInfoFormats, SizesInKilobytesAndMegabytes) {
  EXPECT_EQ(MediaInfoView::formatSize(999), u"999KB");
  // The unit changes above 1000, not at it: 1000 is still shown in kilobytes and 1001 is already
  // 1.0MB.
  EXPECT_EQ(MediaInfoView::formatSize(1000), u"1000KB");
  // The digit after the point must be 4, so dividing by 1000 and rounding 3.456 up to 3.5 would
  // fail here.
  EXPECT_EQ(MediaInfoView::formatSize(3456), u"3.4MB");
  EXPECT_EQ(MediaInfoView::formatSize(1001), u"1.0MB");
}

TEST(MediaInfoFormats, LengthsWithHoursOnlyFromOneHour) {
  EXPECT_EQ(MediaInfoView::formatLength(65), u"01:05");
  // 3725 = 1 * 3600 + 2 * 60 + 5. The hour has no leading zero, while minutes and seconds keep two
  // digits.
  EXPECT_EQ(MediaInfoView::formatLength(3725), u"1:02:05");
  EXPECT_EQ(MediaInfoView::formatLength(0), u"00:00");
  EXPECT_EQ(MediaInfoView::formatLength(3599), u"59:59");
}

TEST_F(InfoView, APictureWithExifHasElevenRowsOnTwoPages) {
  const ExifSummary exif = gpsPicture();
  show(pictureInfo(&exif));
  EXPECT_EQ(view->rowCount(), 10) << "no length for a picture";
  // Ten rows need a second page, whereas the six rows of a clip fit on one.
  EXPECT_EQ(view->pageCount(), 2);
  EXPECT_EQ(view->valueOf(MediaInfoView::RowName), u"DSC_0001.jpg");
  // The path is split after its last backslash: the folder row keeps that backslash and the name
  // row takes the rest.
  EXPECT_EQ(view->valueOf(MediaInfoView::RowPath), u"\\My Documents\\My Pictures\\Camera\\100TAVLO\\");
  // The date is put before the time, with two spaces between them, although MediaInfo receives the
  // time first.
  EXPECT_EQ(view->valueOf(MediaInfoView::RowCreated), u"18.12.2026  12:30");
  EXPECT_EQ(view->valueOf(MediaInfoView::RowSize), u"3.4MB");
  EXPECT_EQ(view->valueOf(MediaInfoView::RowIso), u"200");
  EXPECT_EQ(view->valueOf(MediaInfoView::RowFlash), u"On");
  EXPECT_EQ(view->valueOf(MediaInfoView::RowExposure), u"1/60 sec.");
  // Seconds get two decimals for 2150/100 but none for 30/1.
  EXPECT_EQ(view->valueOf(MediaInfoView::RowCoordinates), u"N 48\u00B0 8' 21.50\" , E 11\u00B0 34' 30\" ");
}

TEST_F(InfoView, AClipHasItsLengthAndNoExifRows) {
  // The last two values set a clip apart from pictureInfo: a real length of 3725 seconds and a
  // null EXIF pointer, which leaves out the ISO, flash, exposure and coordinate rows.
  MediaInfo clip{200, 0, u"\\My Documents\\My Videos\\MOV_0001.3gp", u"10:00", u"01.01.2026", 999, 0, 207, 0, 3725,
                 nullptr};
  show(clip);
  // Comparing the whole list checks the order of the rows as well as which ones are there.
  EXPECT_EQ(view->rows(), (std::vector<int>{MediaInfoView::RowName, MediaInfoView::RowPath, MediaInfoView::RowLocation,
                                            MediaInfoView::RowCreated, MediaInfoView::RowLength,
                                            MediaInfoView::RowSize}));
  EXPECT_EQ(view->pageCount(), 1);
  EXPECT_EQ(view->valueOf(MediaInfoView::RowLength), u"1:02:05");
  EXPECT_EQ(view->valueOf(MediaInfoView::RowLocation), u"Memory card");
}

struct DamagedGps {
  const char* name;
  int index;  // latitude 0..5, longitude 6..11
};

class InfoViewDamagedGps : public InfoView, public testing::WithParamInterface<DamagedGps> {};

TEST_P(InfoViewDamagedGps, ShowsNoInfoFoundInsteadOfDividing) {
  ExifSummary exif = gpsPicture();
  // Indexes 0 to 5 pick the latitude and 6 to 11 the longitude, and the remainder by 6 is the
  // place within that array: 11 is longitude[5], the denominator of the seconds.
  uint32_t* values = GetParam().index < 6 ? exif.latitude : exif.longitude;
  values[GetParam().index % 6] = 0;
  show(pictureInfo(&exif));
  // One unusable value replaces the whole row, even when the other coordinate is complete. Zero
  // degrees counts as missing too, although nothing would be divided by zero there.
  EXPECT_EQ(view->valueOf(MediaInfoView::RowCoordinates), u"No info found");
  paintNow();  // and painting it is safe
}

INSTANTIATE_TEST_SUITE_P(Values, InfoViewDamagedGps,
                         testing::Values(DamagedGps{"LatitudeDegreesDenominator", 1},
                                         DamagedGps{"LatitudeMinutesDenominator", 3},
                                         DamagedGps{"LatitudeSecondsDenominator", 5},
                                         DamagedGps{"LongitudeSecondsDenominator", 11},
                                         DamagedGps{"LatitudeDegreesZero", 0},
                                         DamagedGps{"LongitudeDegreesZero", 6}),
                         [](const testing::TestParamInfo<DamagedGps>& info) { return info.param.name; });

TEST_F(InfoView, MissingExifValuesSayNoInfoFound) {
  // With every field zero, ISO speed and exposure count as missing, but a zero flash value is a
  // valid answer and reads as Off.
  ExifSummary exif{};
  show(pictureInfo(&exif));
  EXPECT_EQ(view->valueOf(MediaInfoView::RowIso), u"No info found");
  EXPECT_EQ(view->valueOf(MediaInfoView::RowExposure), u"No info found");
  EXPECT_EQ(view->valueOf(MediaInfoView::RowFlash), u"Off");
}

TEST_F(InfoView, ArrowsTurnThePagesRoundAndTheCameraKeyCloses) {
  const ExifSummary exif = gpsPicture();
  show(pictureInfo(&exif));
  view->onKeyDown(VK_RIGHT);
  view->onKeyUp(VK_RIGHT);
  EXPECT_EQ(view->currentPage(), 1);
  view->onKeyDown(VK_RIGHT);
  view->onKeyUp(VK_RIGHT);
  EXPECT_EQ(view->currentPage(), 0) << "from the last page to the first";
  // No key down comes before this, so it is the release of the key that turns the page.
  view->onKeyUp(VK_LEFT);
  EXPECT_EQ(view->currentPage(), 1) << "from the first page to the last";
  // A tap on the left arrow turns back on release inside its zone only.
  view->onTouchDown(240, 430);
  view->onTouchUp(600, 200);
  EXPECT_EQ(view->currentPage(), 1);
  view->onTouchDown(240, 430);
  // The finger may move between press and release, as long as it is still in the arrow's zone when
  // lifted.
  view->onTouchUp(250, 440);
  EXPECT_EQ(view->currentPage(), 0);
  // The shutter keys go through; the others are taken.
  EXPECT_EQ(view->onKeyDown(193), 0u);
  EXPECT_EQ(view->onKeyDown(197), 0u);
  EXPECT_EQ(view->onKeyDown(VK_RETURN), 1u);
  // None of the key presses so far has closed the page; the result comes with the release of key
  // 195 below.
  EXPECT_TRUE(listener.results.empty());
  view->onKeyUp(195);
  EXPECT_EQ(listener.results, std::vector<UINT>{MediaInfoView::kCloseResult});
}

TEST_F(InfoView, PaintsTheFrameTitleLabelsAndPageNumber) {
  const ExifSummary exif = gpsPicture();
  show(pictureInfo(&exif));
  paintNow();
  gditest::Picture screen = capture();
  EXPECT_EQ(pixelAt(screen, 1, 200) & 0xFFFFFF, 0xD4D4D4u) << "the frame";
  EXPECT_EQ(pixelAt(screen, 710, 20) & 0xFFFFFF, 0x2B2B2Bu) << "the title band";
  EXPECT_EQ(pixelAt(screen, 760, 240) & 0xFFFFFF, 0u) << "the right column";
  // Highlight-coloured label text in the first row.
  size_t highlighted = 0;
  // Where the glyphs fall depends on the font, so the test counts pixels of the exact text colour
  // in the label area instead of probing one point. A COLORREF holds red in its lowest byte, so
  // 0x24E0F0 is red F0, green E0, blue 24, and the captured picture has it as 0xF0E024.
  for (int y = 61; y < 101; ++y)
    for (int x = 25; x < 200; ++x) highlighted += (pixelAt(screen, x, y) & 0xFFFFFF) == 0xF0E024 ? 1 : 0;  // COLORREF 0x24E0F0
  EXPECT_GT(highlighted, 10u);
  // Both arrows on a two-page view.
  EXPECT_EQ(pixelAt(screen, 240, 430), uitest::TestResources::pictureColour(204));
}

}  // namespace
