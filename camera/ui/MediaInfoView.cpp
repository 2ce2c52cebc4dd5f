/*
 * Builds a list of row kinds from the values that are present, splits it into pages and draws the
 * current page as labels and formatted values. The constructor fixes rows and page count; paint
 * then asks valueOf for each text and drawValue to place it, moving down further when a value
 * needed two lines. Keys and touches share one path: pressArrow shows the arrow pressed, and flip,
 * on release, changes the page and redraws everything. The strings and EXIF data behind m_info are
 * read again at each paint, so they must outlive the view.
 */
#include "MediaInfoView.h"

#include <algorithm>
#include <cstdio>

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"

namespace {

// COLORREF holds blue, green, red from the high byte down, so this is red F0, green E0, blue 24:
// yellow.
constexpr COLORREF kHighlight = 0x24E0F0;
constexpr COLORREF kViewFill = 0xD4D4D4;
constexpr COLORREF kTitleBand = 0x2B2B2B;
constexpr int kRowHeight = 45;
constexpr UINT kCameraFullPress = 193;
constexpr UINT kCameraHalfPress = 197;
constexpr UINT kCameraBack = 195;

// Text ids of the labels, indexed by RowKind, so both must keep the same order: RowSize is 5 and
// takes text 203.
constexpr int kLabelText[] = {201, 202, 209, 196, 206, 203, 212, 205, 204, 199, 195};

std::u16string ascii(const char* text) {
  std::u16string out;
  // The step through unsigned char stops sign extension: where char is signed, byte 0xE9 would
  // otherwise become 0xFFE9.
  for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

std::u16string number(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", value);
  return ascii(text);
}

std::u16string text(int id) {
  const WCHAR* found = UiResources::getString(id);
  // A missing text becomes an empty string, because a string must not be built from a null
  // pointer.
  return found ? std::u16string(found) : std::u16string();
}

// Pads to two digits for values that are not negative: 5 gives "05", while 123 stays as it is.
std::u16string twoDigits(long long value) { return (value < 10 ? u"0" : u"") + number(value); }

// A rational: the numerator when the denominator is 1, else the quotient and two decimals of the rest.
std::u16string rational(uint32_t numerator, uint32_t denominator) {
  // The denominator must not be 0; formatCoordinates checks this before any call gets here.
  if (denominator == 1) return number(numerator);
  const uint64_t whole = numerator / denominator;
  // Widened to 64 bits because the remainder times 100 can exceed 32 bits. Decimals are cut, not
  // rounded: 200/3 gives "66.66".
  const uint64_t hundredths = (static_cast<uint64_t>(numerator % denominator) * 100) / denominator;
  return number(static_cast<long long>(whole)) + u"." + twoDigits(static_cast<long long>(hundredths));
}

// The six words are numerator and denominator pairs for degrees, minutes and seconds. Minutes or
// seconds with a zero numerator are left out. With seconds wanted, 48/1, 30/1, 1234/100 gives 48°
// 30' 12.34" and a trailing space.
std::u16string position(const uint32_t* value, bool seconds) {
  std::u16string out = rational(value[0], value[1]) + u"\u00B0 ";
  if (value[2] != 0) out += rational(value[2], value[3]) + u"' ";
  if (seconds && value[4] != 0) out += rational(value[4], value[5]) + u"\" ";
  return out;
}

}  // namespace

MediaInfoView::MediaInfoView(DialogListener* listener, const MediaInfo& info, int titleText)
    : DialogBox(RECT{0, 0, 720, 480}, RECT{0, 0, 720, 480}, nullptr, 0, titleText, -1, 0, Interactive::Yes,
                listener),
      m_info(info),
      m_listener(listener),
      m_title(titleText),
      m_right(UiResources::getImage(202)),
      m_rightPressed(UiResources::getImage(203)),
      m_left(UiResources::getImage(204)),
      m_leftPressed(UiResources::getImage(205)),
      m_picture230(UiResources::getImage(230)) {
  // Rows appear in the order they are pushed here. Name and path are both cut from the one full
  // path, so they come and go together.
  if (m_info.fullPath) {
    m_rows.push_back(RowName);
    m_rows.push_back(RowPath);
  }
  if (m_info.locationText) m_rows.push_back(RowLocation);
  if (m_info.dateText && m_info.timeText) m_rows.push_back(RowCreated);
  // Length is for files without EXIF data; the four EXIF rows below also need the summary pointer
  // itself.
  if (!m_info.exifPresent && m_info.lengthSeconds >= 0) m_rows.push_back(RowLength);
  if (m_info.sizeKB >= 0) m_rows.push_back(RowSize);
  if (m_info.resolutionText) m_rows.push_back(RowResolution);
  if (m_info.exifPresent && m_info.exif) {
    m_rows.push_back(RowIso);
    m_rows.push_back(RowFlash);
    m_rows.push_back(RowExposure);
    m_rows.push_back(RowCoordinates);
  }
  // Rounds up, so 7 rows give (7 + 5) / 6 = 2 pages. An empty list still counts as one page, which
  // keeps the modulo in flip from dividing by zero.
  m_pageCount = std::max(1, (static_cast<int>(m_rows.size()) + kRowsPerPage - 1) / kRowsPerPage);
}

MediaInfoView::~MediaInfoView() {
  // Both arrays run in parallel and must match the ids loaded in the constructor, since release
  // goes by id.
  const UINT ids[] = {202, 203, 204, 205, 230};
  IImage* pictures[] = {m_right, m_rightPressed, m_left, m_leftPressed, m_picture230};
  for (size_t i = 0; i < 5; ++i)
    if (pictures[i]) UiResources::releaseImage(ids[i]);
}

void MediaInfoView::onAdd() {
  DialogBox::onAdd();
  if (UI_Manager* ui = UI_Manager::instance()) ui->setOnTop(this, true);
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(1, 0);
}

std::u16string MediaInfoView::formatLength(int32_t seconds) {
  if (seconds < 0) return {};
  long long minutes = seconds / 60;
  const long long rest = seconds % 60;
  std::u16string out;
  // Hours appear only from 60 minutes on: 65 seconds give "01:05", 3725 give "1:02:05".
  if (minutes >= 60) {
    out = number(minutes / 60) + u":";
    minutes %= 60;
  }
  return out + twoDigits(minutes) + u":" + twoDigits(rest);
}

std::u16string MediaInfoView::formatSize(int32_t kilobytes) {
  // Steps are of 1000, with one decimal that is cut: 1000 stays "1000KB", 1001 gives "1.0MB" and
  // 2560 gives "2.5MB".
  if (kilobytes < 1001) return number(kilobytes) + u"KB";
  return number(kilobytes / 1000) + u"." + number((kilobytes % 1000) / 100) + u"MB";
}

std::u16string MediaInfoView::formatCoordinates(const ExifSummary& exif) {
  // A damaged or crafted picture may carry zero denominators: nothing is divided by them.
  for (int i = 1; i < 6; i += 2)
    if (exif.latitude[i] == 0 || exif.longitude[i] == 0) return text(kNoInfoText);
  if (exif.latitude[0] == 0 || exif.longitude[0] == 0) return text(kNoInfoText);
  std::u16string out = text(exif.latitudeNorth ? 210 : 218) + u" " + position(exif.latitude, false);
  // Latitude seconds are added here and not by position, because their ending differs: a
  // denominator of 1 ends in a quote mark and a space, any other adds a comma before the
  // longitude.
  if (exif.latitude[4] != 0) out += rational(exif.latitude[4], exif.latitude[5]) + (exif.latitude[5] == 1 ? u"\" " : u"\" , ");
  out += text(exif.longitudeWest ? 225 : 198) + u" " + position(exif.longitude, true);
  return out;
}

// Can be asked for any kind, even one without a row, so pointers that the constructor tested are
// tested again. The path is cut after its last backslash: "\Card\Photos\a.jpg" gives the name
// "a.jpg" and the path "\Card\Photos\".
std::u16string MediaInfoView::valueOf(int kind) const {
  const std::u16string path = m_info.fullPath ? std::u16string(m_info.fullPath) : std::u16string();
  const size_t slash = path.rfind(u'\\');
  const ExifSummary* exif = m_info.exif;
  switch (kind) {
    case RowName: return slash == std::u16string::npos ? path : path.substr(slash + 1);
    case RowPath: return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
    case RowLocation: return text(m_info.locationText);
    case RowCreated:
      return std::u16string(m_info.dateText ? m_info.dateText : u"") + u"  " + (m_info.timeText ? m_info.timeText : u"");
    case RowLength: return formatLength(m_info.lengthSeconds);
    case RowSize: return formatSize(m_info.sizeKB);
    case RowResolution: return text(m_info.resolutionText);
    case RowIso: return !exif || exif->isoSpeed == 0 ? text(kNoInfoText) : number(exif->isoSpeed);
    // Without EXIF data this gives the same text as a flash that did not fire.
    case RowFlash: return text(exif && exif->flashFired != 0 ? 281 : 279);
    case RowExposure:
      if (!exif || exif->exposureNumerator < 1 || exif->exposureDenominator < 1) return text(kNoInfoText);
      return number(exif->exposureNumerator) + u"/" + number(exif->exposureDenominator) + u" " + text(213);
    case RowCoordinates: return exif ? formatCoordinates(*exif) : text(kNoInfoText);
    default: return {};
  }
}

// Tries one line first and splits only a value wider than the area. The result tells paint how far
// to move down, so each branch that uses the second line must return true.
bool MediaInfoView::drawValue(HDC dc, const std::u16string& value, RECT area, bool isPath) {
  RECT measured{};
  Drawing::measureText(dc, value.c_str(), static_cast<int>(value.size()), &measured);
  const int width = measured.right - measured.left;
  if (width <= area.right - area.left) {
    Drawing::drawText(dc, value.c_str(), static_cast<int>(value.size()), &area, DT_VCENTER | DT_SINGLELINE,
                      Drawing::kWhite);
    return false;
  }
  RECT next{area.left, area.top + kRowHeight, area.right, area.bottom + kRowHeight};
  if (isPath) {
    // The second line of a path starts at the labels' left edge, as no label stands there, which
    // gives it 670 pixels up to x = 695. A path that fits there whole is not split.
    RECT wide{25, area.top + kRowHeight, area.right, area.bottom + kRowHeight};
    if (width <= wide.right - wide.left) {
      Drawing::drawText(dc, value.c_str(), static_cast<int>(value.size()), &wide,
                        DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, Drawing::kWhite);
      return true;
    }
    // Split after the last "\" at which the first part still fits.
    size_t split = 0;
    // Each prefix is measured with its backslash, and later fitting ones replace earlier ones, so
    // the first line takes as many folders as it can.
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] != u'\\') continue;
      RECT part{};
      Drawing::measureText(dc, value.c_str(), static_cast<int>(i + 1), &part);
      if (part.right - part.left <= area.right - area.left) split = i + 1;
    }
    // No folder boundary fits, so the text is cut in the middle.
    if (split == 0) split = value.size() / 2;
    std::u16string first = value.substr(0, split), rest = value.substr(split);
    Drawing::drawText(dc, first.c_str(), static_cast<int>(first.size()), &area, DT_VCENTER | DT_SINGLELINE,
                      Drawing::kWhite);
    Drawing::drawText(dc, rest.c_str(), static_cast<int>(rest.size()), &wide,
                      DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, Drawing::kWhite);
    return true;
  }
  // Two lines: after the third "\" when there is one, else at half the length.
  size_t split = value.size() / 2;
  // Counts backslashes only, because the && skips the increment for other characters. Text with
  // fewer than three keeps the half split: 31 characters become 15 and 16.
  size_t seen = 0;
  for (size_t i = 0; i < value.size(); ++i)
    if (value[i] == u'\\' && ++seen == 3) {
      split = i + 1;
      break;
    }
  std::u16string first = value.substr(0, split), rest = value.substr(split);
  Drawing::drawText(dc, first.c_str(), static_cast<int>(first.size()), &area, DT_VCENTER | DT_SINGLELINE,
                    Drawing::kWhite);
  Drawing::drawText(dc, rest.c_str(), static_cast<int>(rest.size()), &next,
                    DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, Drawing::kWhite);
  return true;
}

void MediaInfoView::paint(const PAINTSTRUCT& paint) {
  HDC dc = paint.hdc;
  const RECT& dirty = paint.rcPaint;
  const bool many = m_pageCount > 1;
  // An exact match is enough, because pressArrow invalidates precisely these rectangles. Any other
  // dirty area, even one that merely contains an arrow, redraws the full page.
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  // Only an arrow to repaint (it was pressed or let go).
  if (same(dirty, kLeftArrowArea) || same(dirty, kRightArrowArea)) {
    Drawing::drawRect(dc, dirty, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
    // With a single page there are no arrows, so the area just stays black.
    if (!many) return;
    if (same(dirty, kLeftArrowArea))
      Drawing::drawImage(dc, m_pressed == Arrow::Left ? m_leftPressed : m_left, 212, 400);
    else
      Drawing::drawImage(dc, m_pressed == Arrow::Right ? m_rightPressed : m_right, 471, 400);
    return;
  }
  SetBkMode(dc, TRANSPARENT);
  Drawing::drawRect(dc, RECT{0, 0, 720, 480}, kViewFill, Drawing::kBlack, Drawing::Fill::Solid);
  // Inset by 3 pixels, so the grey fill beneath remains as a frame.
  Drawing::drawRect(dc, RECT{3, 3, 717, 477}, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
  Drawing::drawRect(dc, RECT{3, 3, 717, 40}, kTitleBand, kTitleBand, Drawing::Fill::Solid);
  RECT title{15, 3, 717, 40};
  const std::u16string titleText = text(m_title);
  Drawing::drawWhiteOutlinedText(dc, titleText.c_str(), -1, &title, DT_VCENTER | DT_SINGLELINE);
  Drawing::drawRect(dc, RECT{720, 0, 800, 480}, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
  // Zero means not measured yet; the width is worked out at the first full paint and kept. All
  // labels are measured, even those without a row, so the value column stays put between pages.
  if (m_labelWidth == 0) {
    int widest = 0;
    for (int id : kLabelText) {
      const std::u16string label = text(id);
      RECT measured{};
      Drawing::measureText(dc, label.c_str(), static_cast<int>(label.size()), &measured);
      widest = std::max(widest, static_cast<int>(measured.right - measured.left));
    }
    // 25 of the 45 pixels are the label's left edge; the other 20 make room for the colon and a
    // gap. A widest label of 120 puts the values at x = 165.
    m_labelWidth = widest + 45;
  }
  RECT label{25, 61, 305, 101};
  RECT value{m_labelWidth, 61, 695, 101};
  // With 8 rows, page 1 starts at row 6 and the loop ends after row 7.
  const int first = m_page * kRowsPerPage;
  for (int i = first; i < std::min(first + kRowsPerPage, rowCount()); ++i) {
    const int kind = m_rows[static_cast<size_t>(i)];
    const std::u16string labelText = text(kLabelText[kind]) + u": ";
    Drawing::drawText(dc, labelText.c_str(), static_cast<int>(labelText.size()), &label, DT_VCENTER | DT_SINGLELINE,
                      kHighlight);
    // A value on two lines pushes the rows below it down by a line, so no two texts overlap.
    const int step = drawValue(dc, valueOf(kind), value, kind == RowPath) ? 2 * kRowHeight : kRowHeight;
    label.top += step;
    label.bottom += step;
    value.top += step;
    value.bottom += step;
  }
  const std::u16string pageText = number(m_page + 1) + u"/" + number(m_pageCount);
  RECT pages{279, 410, 450, 461};
  Drawing::drawWhiteOutlinedText(dc, pageText.c_str(), -1, &pages, DT_CENTER | DT_WORDBREAK);
  if (many) {
    Drawing::drawImage(dc, m_pressed == Arrow::Left ? m_leftPressed : m_left, 212, 400);
    Drawing::drawImage(dc, m_pressed == Arrow::Right ? m_rightPressed : m_right, 471, 400);
  }
}

// Arrow::None only resets the state; no repaint is requested for it.
void MediaInfoView::pressArrow(Arrow arrow) {
  m_pressed = arrow;
  if (UI_Manager* ui = UI_Manager::instance()) {
    if (arrow == Arrow::Left) ui->invalidate(kLeftArrowArea, UI_Manager::When::Now);
    if (arrow == Arrow::Right) ui->invalidate(kRightArrowArea, UI_Manager::When::Now);
  }
}

void MediaInfoView::flip(int direction) {
  m_pressed = Arrow::None;
  // Adding the page count keeps the sum from going negative: from page 0 of 3, a step of -1 gives
  // 2, so paging wraps at both ends. A step of 0 only redraws.
  m_page = (m_page + direction + m_pageCount) % m_pageCount;
  // Wider than the 720 pixel box, because paint also blackens the strip up to x = 800.
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(RECT{0, 0, 800, 480});
}

UINT MediaInfoView::onKeyDown(UINT key) {
  // The two camera keys are answered with 0 on press and on release; any other key gets 1, even
  // when it does nothing here.
  if (key == kCameraFullPress || key == kCameraHalfPress) return 0;
  if (key == VK_LEFT) pressArrow(Arrow::Left);
  if (key == VK_RIGHT) pressArrow(Arrow::Right);
  return 1;
}

UINT MediaInfoView::onKeyUp(UINT key) {
  if (key == kCameraFullPress || key == kCameraHalfPress) return 0;
  if (key == VK_LEFT) flip(-1);
  else if (key == VK_RIGHT) flip(1);
  else if (key == kCameraBack && m_listener) m_listener->onDialogResult(kCloseResult, -1, -1);
  return 1;
}

UINT MediaInfoView::onTouchDown(int x, int y) {
  auto inside = [&](const RECT& zone) { return x >= zone.left && x <= zone.right && y >= zone.top && y <= zone.bottom; };
  // Remembers where the touch began, for onTouchUp to compare. The zones reach 15 pixels beyond
  // the drawn arrows on each side.
  m_touched = inside(kLeftTouchZone) ? Arrow::Left : inside(kRightTouchZone) ? Arrow::Right : Arrow::None;
  if (m_touched != Arrow::None) pressArrow(m_touched);
  return 1;
}

UINT MediaInfoView::onTouchUp(int x, int y) {
  auto inside = [&](const RECT& zone) { return x >= zone.left && x <= zone.right && y >= zone.top && y <= zone.bottom; };
  const Arrow touched = m_touched;
  m_touched = Arrow::None;
  // A page turns only when the touch ends on the arrow it began on. After sliding off, flip(0)
  // redraws the arrow unpressed on the same page.
  if (touched == Arrow::Left && inside(kLeftTouchZone)) flip(-1);
  else if (touched == Arrow::Right && inside(kRightTouchZone)) flip(1);
  else if (touched != Arrow::None) pressArrow(Arrow::None), flip(0);
  return 1;
}
