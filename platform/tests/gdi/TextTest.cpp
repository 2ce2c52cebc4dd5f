// Fonts and text: metrics, measurement, glyphs of every UI language (ink drawn, no missing-glyph boxes, Chinese
// from the face that covers it), and the DrawTextW layout flags.
#include <gtest/gtest.h>

#include <string>

#include "GdiTestSupport.h"
#include "gdi/Font.h"
#include "gdi/GdiObject.h"

using gditest::OffscreenPicture;

namespace {

// The UI font as the UI manager creates it.
LOGFONTW uiFont(LONG height = -25, LONG weight = FW_NORMAL) {
  // A negative height asks for the height of the characters themselves, a positive one for the
  // whole cell with its internal leading. The fields not set below stay zero.
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  // Without smoothing a pixel is either text or background. Counting ink and comparing pixels with
  // the exact text colour depend on that.
  font.lfQuality = NONANTIALIASED_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  return font;
}

// Gives each test its own m_font. The pictures are locals of the test body and are gone before
// TearDown deletes the font, so tests need not select m_font out again; a font a test creates
// itself must leave the DC before it is deleted.
class FontFixture : public testing::Test {
 protected:
  void SetUp() override {
    LOGFONTW logFont = uiFont();
    m_font = CreateFontIndirectW(&logFont);
    ASSERT_NE(m_font, nullptr);
  }
  void TearDown() override { DeleteObject(m_font); }

  HFONT m_font = nullptr;
};

// Draws one character black on white and answers how many pixels it inked.
int inkOf(HFONT font, std::u16string_view character) {
  OffscreenPicture picture(64, 48);
  SelectObject(picture.dc(), font);
  SetBkMode(picture.dc(), TRANSPARENT);
  ExtTextOutW(picture.dc(), 8, 4, 0, nullptr, character.data(), static_cast<UINT>(character.size()), nullptr);
  // A picture made without a colour starts white, so every pixel that is no longer white is ink.
  return picture.picture().width * picture.picture().height - picture.countOf(0xFFFFFF);
}

// Draws at the same place and size as inkOf but returns all the pixels, so that two characters can
// be compared for looking identical. An ink count alone could not tell a glyph from a
// missing-glyph box.
std::vector<uint32_t> renderingOf(HFONT font, std::u16string_view character) {
  OffscreenPicture picture(64, 48);
  SelectObject(picture.dc(), font);
  SetBkMode(picture.dc(), TRANSPARENT);
  ExtTextOutW(picture.dc(), 8, 4, 0, nullptr, character.data(), static_cast<UINT>(character.size()), nullptr);
  return picture.picture().pixels;
}

}  // namespace

TEST_F(FontFixture, NegativeHeightIsTheCharacterHeight) {
  OffscreenPicture picture(8, 8);
  SelectObject(picture.dc(), m_font);
  TEXTMETRICW metrics{};
  ASSERT_TRUE(GetTextMetricsW(picture.dc(), &metrics));
  EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
  // The internal leading is the part of the cell above the characters, so taking it off the cell
  // height gives back the 25 that was asked for as -25.
  EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 25);
  EXPECT_EQ(metrics.tmWeight, FW_NORMAL);
  EXPECT_GT(metrics.tmAveCharWidth, 5);

  LOGFONTW cell = uiFont(30);
  HFONT cellFont = CreateFontIndirectW(&cell);
  SelectObject(picture.dc(), cellFont);
  ASSERT_TRUE(GetTextMetricsW(picture.dc(), &metrics));
  // A positive height is matched against the cell, and scaling a face to whole pixels can miss it
  // by one.
  EXPECT_NEAR(metrics.tmHeight, 30, 1);
  SelectObject(picture.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(cellFont);
}

TEST_F(FontFixture, ExtentIsTheSumOfTheCharacters) {
  OffscreenPicture picture(8, 8);
  SelectObject(picture.dc(), m_font);
  SIZE whole{}, left{}, right{};
  ASSERT_TRUE(GetTextExtentPoint32W(picture.dc(), u"Camera", 6, &whole));
  ASSERT_TRUE(GetTextExtentPoint32W(picture.dc(), u"Cam", 3, &left));
  ASSERT_TRUE(GetTextExtentPoint32W(picture.dc(), u"era", 3, &right));
  // The word is split at "Cam" and "era", so kerning between m and e, or rounding carried across
  // the join, would make the two sides differ.
  EXPECT_EQ(whole.cx, left.cx + right.cx);
  // Rules out extents of zero, which would satisfy the sum above as well.
  EXPECT_GT(whole.cx, 50);
  TEXTMETRICW metrics{};
  GetTextMetricsW(picture.dc(), &metrics);
  // The height of an extent is that of the font's cell and does not depend on which characters are
  // measured.
  EXPECT_EQ(whole.cy, metrics.tmHeight);
}

TEST_F(FontFixture, BoldIsWiderAndInksMore) {
  LOGFONTW boldFont = uiFont(-25, FW_BOLD);
  HFONT bold = CreateFontIndirectW(&boldFont);
  ASSERT_NE(bold, nullptr);
  OffscreenPicture picture(8, 8);
  SIZE normal{}, heavy{};
  SelectObject(picture.dc(), m_font);
  GetTextExtentPoint32W(picture.dc(), u"Settings", 8, &normal);
  SelectObject(picture.dc(), bold);
  GetTextExtentPoint32W(picture.dc(), u"Settings", 8, &heavy);
  EXPECT_GT(heavy.cx, normal.cx);
  // inkOf draws in a picture of its own, so this does not disturb the font selected in the DC
  // here.
  EXPECT_GT(inkOf(bold, u"W"), inkOf(m_font, u"W"));
  SelectObject(picture.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(bold);
}

struct LanguageText {
  const char* name;
  std::u16string text;
};

// FontFixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class GdiLanguages : public FontFixture, public testing::WithParamInterface<LanguageText> {};

TEST_P(GdiLanguages, EveryCharacterDrawsItsOwnGlyph) {
  // A character no installed face has: what a missing glyph looks like.
  std::vector<uint32_t> missing = renderingOf(m_font, u"\U000E01EF");
  // Walks UTF-16 units, which works because the texts stay within the basic plane. A character
  // made of a surrogate pair would be split into two halves here.
  for (char16_t c : GetParam().text) {
    // A blank has no ink and would fail the check below.
    if (c == u' ') continue;
    std::u16string one(1, c);
    EXPECT_GT(inkOf(m_font, one), 10) << "U+" << std::hex << static_cast<int>(c);
    // A missing-glyph box has ink too and can pass the count above, so the pixels are also
    // compared with the rendering of a character that has no glyph.
    EXPECT_NE(renderingOf(m_font, one), missing) << "U+" << std::hex << static_cast<int>(c) << " is a box";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GdiLanguages,
    testing::Values(LanguageText{"English", u"Picture size"}, LanguageText{"German", u"Bildgröße übernehmen"},
                    LanguageText{"Russian", u"Размер снимка"}, LanguageText{"Greek", u"Μέγεθος εικόνας"},
                    LanguageText{"Chinese", u"照片大小设置"}),
    [](const testing::TestParamInfo<LanguageText>& info) { return std::string(info.param.name); });

TEST_F(FontFixture, ChineseComesFromTheFaceThatCoversIt) {
  // Looks behind the handle at the Font object, because the GDI calls do not tell which face a
  // single character came from.
  auto font = platform::gdi::handles::lookupAs<platform::gdi::Font>(m_font);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->familyFor(U'A'), "DejaVu Sans");
  EXPECT_EQ(font->familyFor(U'Ж'), "DejaVu Sans");
  // The same font answers with another family here, so the face is chosen for each character and
  // not once for the whole font.
  EXPECT_EQ(font->familyFor(U'照'), "WenQuanYi Micro Hei");
}

TEST(GdiFonts, FaceNamesChooseTheFaceAndUnknownOnesTheDefault) {
  LOGFONTW named = uiFont();
  std::u16string mono = u"DejaVu Sans Mono";
  // Copies the name without a terminator. uiFont zeroed the structure and the name is shorter than
  // lfFaceName, so a zero still follows it.
  std::copy(mono.begin(), mono.end(), named.lfFaceName);
  HFONT monoFont = CreateFontIndirectW(&named);
  LOGFONTW unknown = uiFont();
  std::u16string missing = u"No Such Face";
  std::copy(missing.begin(), missing.end(), unknown.lfFaceName);
  HFONT unknownFont = CreateFontIndirectW(&unknown);
  ASSERT_NE(monoFont, nullptr);
  ASSERT_NE(unknownFont, nullptr);
  EXPECT_EQ(platform::gdi::handles::lookupAs<platform::gdi::Font>(monoFont)->familyFor(U'A'), "DejaVu Sans Mono");
  // An unknown name does not make the creation fail; the font falls back to the family that uiFont
  // gets without a name.
  EXPECT_EQ(platform::gdi::handles::lookupAs<platform::gdi::Font>(unknownFont)->familyFor(U'A'), "DejaVu Sans");
  DeleteObject(monoFont);
  DeleteObject(unknownFont);
}

TEST_F(FontFixture, TextInEveryLanguageMatchesTheGoldenPicture) {
  OffscreenPicture picture(240, 160, RGB(0x2B, 0x2B, 0x2B));
  SelectObject(picture.dc(), m_font);
  SetBkMode(picture.dc(), TRANSPARENT);
  SetTextColor(picture.dc(), RGB(255, 255, 255));
  const char16_t* lines[] = {u"Picture size", u"Bildgröße", u"Размер", u"Μέγεθος", u"照片大小"};
  // Each row is 30 pixels high and the next starts 31 further down. The fifth runs from 126 to 156
  // and still fits the 160 pixels of the picture.
  RECT row{4, 2, 236, 32};
  for (const char16_t* line : lines) {
    DrawTextW(picture.dc(), line, -1, &row, DT_NOPREFIX | DT_SINGLELINE);
    row.top += 31;
    row.bottom += 31;
  }
  EXPECT_EQ(gditest::compareWithGolden(picture.picture(), "text_languages.png", 24, 12), "");
}

TEST_F(FontFixture, CalcRectMeasuresOneLineAsTheExtent) {
  OffscreenPicture picture(8, 8);
  SelectObject(picture.dc(), m_font);
  SIZE extent{};
  GetTextExtentPoint32W(picture.dc(), u"Self-timer", 10, &extent);
  // Starts with an empty rectangle away from the origin. DT_CALCRECT draws nothing, keeps left and
  // top, and moves right and bottom to the measured size, so both offsets must show up in the
  // result.
  RECT rect{10, 20, 10, 20};
  int height = DrawTextW(picture.dc(), u"Self-timer", -1, &rect, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  EXPECT_EQ(height, extent.cy);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 10 + extent.cx);
  EXPECT_EQ(rect.bottom, 20 + extent.cy);
}

TEST_F(FontFixture, WordBreakWrapsAtBlanksAndCalcRectCountsTheLines) {
  OffscreenPicture picture(8, 8);
  SelectObject(picture.dc(), m_font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(picture.dc(), &metrics);
  SIZE word{};
  GetTextExtentPoint32W(picture.dc(), u"memory", 6, &word);
  // Four pixels more than one word leaves no room for a second, so each "memory" gets a line of
  // its own.
  RECT rect{0, 0, word.cx + 4, 0};
  int height = DrawTextW(picture.dc(), u"memory memory memory", -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  EXPECT_EQ(height, 3 * metrics.tmHeight);
  EXPECT_EQ(rect.bottom, 3 * metrics.tmHeight);
  // The width shrinks to that of the widest line, and the blank at which a line was broken does
  // not count towards it.
  EXPECT_EQ(rect.right, word.cx);

  // Six characters of a 25-pixel font are far wider than 60 and contain no blank, so the text fits
  // only if it may break inside.
  RECT chinese{0, 0, 60, 0};
  int chineseHeight = DrawTextW(picture.dc(), u"照片大小设置", -1, &chinese, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  EXPECT_GE(chineseHeight, 2 * metrics.tmHeight) << "Chinese breaks between characters";
  EXPECT_LE(chinese.right, 60);

  RECT lines{0, 0, 400, 0};
  // A line feed and a carriage return with line feed each end one line, even without DT_WORDBREAK,
  // which gives three lines and not four.
  EXPECT_EQ(DrawTextW(picture.dc(), u"one\ntwo\r\nthree", -1, &lines, DT_CALCRECT | DT_NOPREFIX), 3 * metrics.tmHeight);
  RECT single{0, 0, 400, 0};
  // DT_SINGLELINE takes the line feed as no break, so the height stays that of one line.
  EXPECT_EQ(DrawTextW(picture.dc(), u"one\ntwo", -1, &single, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX),
            metrics.tmHeight);
}

struct PlacementCase {
  const char* name;
  UINT format;
  // Where the ink's box must sit in the 200 x 60 rectangle at (20, 10): 0 start, 1 centre, 2 end.
  int horizontal;
  // Uses the same codes as horizontal: 0 top, 1 centre, 2 bottom.
  int vertical;
};

class GdiTextPlacement : public FontFixture, public testing::WithParamInterface<PlacementCase> {};

TEST_P(GdiTextPlacement, PutsTheInkWhereTheFlagsSay) {
  OffscreenPicture picture(240, 80);
  SelectObject(picture.dc(), m_font);
  SetBkMode(picture.dc(), TRANSPARENT);
  RECT rect{20, 10, 220, 70};
  ASSERT_GT(DrawTextW(picture.dc(), u"Zoom", -1, &rect, GetParam().format | DT_NOPREFIX), 0);
  RECT ink = picture.inkBox(0xFFFFFF);
  // An empty picture would give no usable box for the checks below.
  ASSERT_GT(ink.right, ink.left);
  int centreX = (ink.left + ink.right) / 2;
  int centreY = (ink.top + ink.bottom) / 2;
  switch (GetParam().horizontal) {
    // The few pixels of tolerance allow for the space a glyph keeps at its sides. The centre of
    // the rectangle is (20 + 220) / 2 = 120 across and (10 + 70) / 2 = 40 down.
    case 0: EXPECT_NEAR(ink.left, 20, 3); break;
    case 1: EXPECT_NEAR(centreX, 120, 3); break;
    default: EXPECT_NEAR(ink.right, 220, 3); break;
  }
  switch (GetParam().vertical) {
    // The flags place the whole text cell, not its ink. The ink starts some rows below the top of
    // the cell, so it need only begin within ten rows of the rectangle's top.
    case 0: EXPECT_LT(ink.top, 20); break;
    case 1: EXPECT_NEAR(centreY, 40, 5); break;
    // "Zoom" has nothing below the baseline, so its ink ends above the rectangle's bottom at 70 by
    // the descent of the font.
    default: EXPECT_GT(ink.bottom, 62); break;
  }
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.right, 220);
}

// RightCentredMultiLine expects vertical centring without DT_SINGLELINE. CentredWordBreak names no
// vertical flag and expects the top, since DT_TOP is zero.
INSTANTIATE_TEST_SUITE_P(
    Flags, GdiTextPlacement,
    testing::Values(PlacementCase{"TopLeft", DT_LEFT | DT_TOP | DT_SINGLELINE, 0, 0},
                    PlacementCase{"Centred", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 1, 1},
                    PlacementCase{"RightBottom", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 2, 2},
                    PlacementCase{"RightCentredMultiLine", DT_RIGHT | DT_VCENTER, 2, 1},
                    PlacementCase{"CentredWordBreak", DT_CENTER | DT_WORDBREAK, 1, 0}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(GdiFonts, LayoutFlagsMatchTheGoldenPicture) {
  LOGFONTW logFont = uiFont(-16);
  HFONT font = CreateFontIndirectW(&logFont);
  LOGFONTW boldLogFont = uiFont(-16, FW_BOLD);
  HFONT bold = CreateFontIndirectW(&boldLogFont);
  OffscreenPicture picture(240, 150, RGB(0x2B, 0x2B, 0x2B));
  HDC dc = picture.dc();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  HPEN frame = CreatePen(PS_DOT, 1, RGB(120, 120, 120));
  SelectObject(dc, frame);
  struct Box {
    RECT rect;
    const char16_t* text;
    UINT format;
    HFONT font;
  } boxes[] = {
      {{4, 4, 116, 70}, u"Delete this picture from the card?", DT_WORDBREAK | DT_CENTER, font},
      {{124, 4, 236, 70}, u"照片已保存到存储卡", DT_WORDBREAK, font},
      {{4, 76, 116, 100}, u"A long file name that does not fit", DT_SINGLELINE | DT_END_ELLIPSIS, font},
      {{124, 76, 236, 146}, u"Ok", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, bold},
      {{4, 106, 116, 146}, u"Ναι Нет", DT_SINGLELINE | DT_CENTER | DT_VCENTER, bold},
  };
  for (Box& box : boxes) {
    // Puts the frame just outside the text rectangle. For the first box the outline lies on
    // columns 3 and 116 and rows 3 and 70, while the text may use columns 4 to 115 and rows 4 to
    // 69.
    Rectangle(dc, box.rect.left - 1, box.rect.top - 1, box.rect.right + 1, box.rect.bottom + 1);
    SelectObject(dc, box.font);
    DrawTextW(dc, box.text, -1, &box.rect, box.format | DT_NOPREFIX);
  }
  EXPECT_EQ(gditest::compareWithGolden(picture.picture(), "text_layout.png", 24, 12), "");
  // The last font and the frame pen are still selected and must leave the DC before they are
  // deleted.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(frame);
  DeleteObject(font);
  DeleteObject(bold);
}

TEST(GdiFonts, BoldChineseIsEmboldenedFromTheRegularFace) {
  LOGFONTW regularFont = uiFont();
  LOGFONTW boldFont = uiFont(-25, FW_BOLD);
  HFONT regular = CreateFontIndirectW(&regularFont);
  HFONT bold = CreateFontIndirectW(&boldFont);
  // More ink shows that the bold weight still has an effect on a Chinese character, which DejaVu
  // Sans does not supply.
  EXPECT_GT(inkOf(bold, u"照"), inkOf(regular, u"照"));
  DeleteObject(regular);
  DeleteObject(bold);
}

TEST_F(FontFixture, EndEllipsisCutsTheLineInsideTheRectangle) {
  OffscreenPicture picture(200, 40);
  SelectObject(picture.dc(), m_font);
  SetBkMode(picture.dc(), TRANSPARENT);
  RECT rect{10, 5, 110, 35};
  const char16_t* text = u"A very long storage card message";
  // DT_NOCLIP is set so that clipping cannot hide a line that is too long: the ink ends by 110
  // only if the text itself was shortened.
  DrawTextW(picture.dc(), text, -1, &rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP | DT_NOPREFIX);
  RECT ink = picture.inkBox(0xFFFFFF);
  EXPECT_LE(ink.right, 110);
  EXPECT_GT(ink.right, 90) << "the cut line fills the rectangle";

  // Without the ellipsis and without clipping the text runs on.
  picture.fill(RGB(255, 255, 255));
  DrawTextW(picture.dc(), text, -1, &rect, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
  // Proves that the text is really too long for the rectangle; otherwise the checks before and
  // after this one would pass without any cutting.
  EXPECT_GT(picture.inkBox(0xFFFFFF).right, 150);
  // Clipped by default.
  picture.fill(RGB(255, 255, 255));
  DrawTextW(picture.dc(), text, -1, &rect, DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_LE(picture.inkBox(0xFFFFFF).right, 110);
}

TEST_F(FontFixture, OpaqueModeFillsTheTextCellWithTheBackground) {
  OffscreenPicture picture(120, 40);
  SelectObject(picture.dc(), m_font);
  SetBkMode(picture.dc(), OPAQUE);
  SetBkColor(picture.dc(), RGB(0, 0, 255));
  SIZE extent{};
  GetTextExtentPoint32W(picture.dc(), u"Ok", 2, &extent);
  ASSERT_TRUE(ExtTextOutW(picture.dc(), 5, 3, 0, nullptr, u"Ok", 2, nullptr));
  // The corners of the cell lie outside the letters, so they show the background fill. The cell
  // covers extent.cx columns from 5 on, and column 5 + extent.cx is the first one left white.
  EXPECT_EQ(picture.at(5, 3), 0x0000FFu);
  EXPECT_EQ(picture.at(5 + extent.cx - 1, 3 + extent.cy - 1), 0x0000FFu);
  EXPECT_EQ(picture.at(5 + extent.cx, 3), 0xFFFFFFu);
}

TEST_F(FontFixture, PrefixCharactersAreDroppedUnlessNoPrefix) {
  OffscreenPicture picture(8, 8);
  SelectObject(picture.dc(), m_font);
  RECT plain{0, 0, 0, 0}, prefixed{0, 0, 0, 0}, literal{0, 0, 0, 0};
  DrawTextW(picture.dc(), u"Save", -1, &plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  DrawTextW(picture.dc(), u"&Save", -1, &prefixed, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(picture.dc(), u"&Save", -1, &literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // The ampersand marks the next letter and takes no width itself. With DT_NOPREFIX it is an
  // ordinary character and widens the text.
  EXPECT_EQ(prefixed.right, plain.right);
  EXPECT_GT(literal.right, plain.right);
}

TEST_F(FontFixture, OutlinedTextTouchesThePixelsAroundTheGlyphs) {
  // The widgets' outline: black at every offset of one pixel, then the text in white, over the colour key.
  constexpr uint32_t key = 0x0F000F;
  OffscreenPicture picture(80, 40, RGB(0x0F, 0x00, 0x0F));
  SelectObject(picture.dc(), m_font);
  SetBkMode(picture.dc(), TRANSPARENT);
  RECT rect{10, 5, 70, 35};
  SetTextColor(picture.dc(), RGB(0, 0, 0));
  // Nine passes, the middle one included, put black on every neighbour of every text pixel.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      RECT moved{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
      DrawTextW(picture.dc(), u"Ok", -1, &moved, DT_NOPREFIX);
    }
  SetTextColor(picture.dc(), RGB(255, 255, 255));
  // The white text must come last, or the black passes would cover parts of it.
  DrawTextW(picture.dc(), u"Ok", -1, &rect, DT_NOPREFIX);
  int white = 0;
  // Leaves out the border pixels so that reading the eight neighbours stays inside the picture.
  for (int y = 1; y < picture.height() - 1; ++y)
    for (int x = 1; x < picture.width() - 1; ++x) {
      if (picture.at(x, y) != 0xFFFFFF) continue;
      ++white;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          ASSERT_NE(picture.at(x + dx, y + dy), key) << "no outline next to " << x << "," << y;
    }
  // Without any white pixel the loop above would check nothing and pass.
  EXPECT_GT(white, 10);
  EXPECT_EQ(gditest::compareWithGolden(picture.picture(), "text_outlined.png", 24, 6), "");
}

TEST_F(FontFixture, BadTextArgumentsAreRefused) {
  OffscreenPicture picture(8, 8);
  RECT rect{0, 0, 8, 8};
  // A value that no call here sets, so an error left over from earlier cannot pass for the
  // expected one.
  SetLastError(0xdeadbeef);
  // -1 means that the text ends at its zero; other negative lengths are refused.
  EXPECT_EQ(DrawTextW(picture.dc(), u"x", -2, &rect, DT_NOPREFIX), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DrawTextW(picture.dc(), u"x", 1, nullptr, DT_NOPREFIX), 0);
  SetLastError(0xdeadbeef);
  // A layout flag that is not supported makes the call fail with its own error, and is not
  // silently ignored.
  EXPECT_EQ(DrawTextW(picture.dc(), u"x", 1, &rect, DT_NOPREFIX | DT_TABSTOP), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  SIZE size{};
  // Unlike DrawTextW, this call has no -1 for zero-terminated text and needs the real length.
  EXPECT_FALSE(GetTextExtentPoint32W(picture.dc(), u"x", -1, &size));
}
