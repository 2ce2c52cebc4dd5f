/*
 * Chooses faces and metrics for a LOGFONT and lays text out with them. Font::create settles a
 * primary face, a fallback face and the em size; advances and draw then walk the text one code
 * point at a time, ask faceFor for the face and fetch the glyph from the shared FontEngine. The
 * engine's lookups take no lock themselves, so the methods here hold its mutex around them.
 */
#include "gdi/Font.h"

#include <mutex>

#include "platform/wstring.h"

namespace platform::gdi {

// i must be below text.size(). A valid pair such as D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
// = 0x1F600 and moves i by two; a high surrogate without its low half moves i by one, so the unit
// after it is decoded on its own.
char32_t nextCodepoint(std::u16string_view text, size_t& i) {
  char16_t c = text[i++];
  if (c >= 0xD800 && c < 0xDC00) {
    if (i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
      char32_t low = text[i++];
      return 0x10000u + ((static_cast<char32_t>(c) - 0xD800u) << 10) + (low - 0xDC00u);
    }
    return 0xFFFD;
  }
  if (c >= 0xDC00 && c < 0xE000) return 0xFFFD;
  return c;
}

std::shared_ptr<Font> Font::create(const LOGFONTW& logFont) {
  std::shared_ptr<Font> font(new Font);
  font->m_logFont = logFont;
  // The name may fill the whole array, so a terminator is forced before it is read as a string.
  font->m_logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  std::u16string_view name(font->m_logFont.lfFaceName);
  name = name.substr(0, name.find(u'\0'));
  bool bold = logFont.lfWeight >= FW_SEMIBOLD;
  bool italic = logFont.lfItalic != 0;

  FontEngine& engine = FontEngine::instance();
  std::lock_guard lock(engine.mutex());
  // The requested family comes first, then the engine's default, then the fallback face; with none
  // of them there is no font. An empty name already means the default, so it is not tried twice.
  font->m_primary = engine.face(utf16ToUtf8(name), bold, italic);
  if (!font->m_primary.handle && !name.empty()) font->m_primary = engine.face("", bold, italic);
  font->m_fallback = engine.fallbackFace(bold, italic);
  if (!font->m_primary.handle) font->m_primary = font->m_fallback;
  if (!font->m_primary.handle) return nullptr;
  font->m_em = engine.emPixels(font->m_primary, logFont.lfHeight);
  FontEngine::Metrics metrics = engine.metrics(font->m_primary, font->m_em);
  font->m_ascent = metrics.ascent;
  font->m_descent = metrics.descent;
  if (logFont.lfHeight > 0 && metrics.ascent + metrics.descent > 0) {
    // A cell height is kept exactly, shared between ascent and descent as the face shares them.
    int cell = logFont.lfHeight;
    // With a cell of 20 and face metrics 15 and 4, the ascent is 20 * 15 / 19 = 15 and the descent
    // takes the remaining 5, so the sum is 20 whatever the rounding.
    font->m_ascent = static_cast<int>(static_cast<long long>(cell) * metrics.ascent / (metrics.ascent + metrics.descent));
    font->m_descent = cell - font->m_ascent;
  }
  font->m_averageWidth = metrics.averageWidth;
  font->m_maxWidth = metrics.maxWidth;
  return font;
}

std::shared_ptr<Font> Font::systemFont() {
  LOGFONTW logFont{};
  logFont.lfHeight = 16;
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = DEFAULT_CHARSET;
  std::shared_ptr<Font> font = create(logFont);
  if (font) return font;
  // Without any face installed the DC still needs a font object; it measures and draws nothing.
  std::shared_ptr<Font> empty(new Font);
  empty->m_logFont = logFont;
  return empty;
}

void Font::textMetrics(TEXTMETRICW& metrics) const {
  metrics = TEXTMETRICW{};
  metrics.tmHeight = height();
  metrics.tmAscent = m_ascent;
  metrics.tmDescent = m_descent;
  metrics.tmInternalLeading = height() > m_em ? height() - m_em : 0;
  metrics.tmExternalLeading = 0;
  metrics.tmAveCharWidth = m_averageWidth;
  metrics.tmMaxCharWidth = m_maxWidth;
  metrics.tmWeight = m_logFont.lfWeight == 0 ? FW_NORMAL : m_logFont.lfWeight;
  metrics.tmDigitizedAspectX = 96;
  metrics.tmDigitizedAspectY = 96;
  metrics.tmFirstChar = 0x20;
  metrics.tmLastChar = 0xFFFC;
  metrics.tmDefaultChar = 0x20;
  metrics.tmBreakChar = 0x20;
  metrics.tmItalic = m_logFont.lfItalic ? 1 : 0;
  metrics.tmPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  metrics.tmCharSet = m_logFont.lfCharSet;
}

// Needs the engine's mutex held. If neither face has the character the primary is used, and its
// glyph 0 stands for it.
const FontEngine::Face& Font::faceFor(char32_t codepoint) const {
  FontEngine& engine = FontEngine::instance();
  if (engine.hasGlyph(m_primary, codepoint) || !engine.hasGlyph(m_fallback, codepoint)) return m_primary;
  return m_fallback;
}

std::string Font::familyFor(char32_t codepoint) const {
  std::lock_guard lock(FontEngine::instance().mutex());
  return faceFor(codepoint).family;
}

namespace {

// Control characters take no room and draw nothing; a tab draws as a blank.
bool isInvisible(char32_t c) { return c < 0x20 && c != u'\t'; }

}  // namespace

int Font::measure(std::u16string_view text) const {
  int width = 0;
  for (int advance : advances(text)) width += advance;
  return width;
}

std::vector<int> Font::advances(std::u16string_view text) const {
  std::vector<int> result(text.size(), 0);
  if (!m_primary.handle) return result;
  FontEngine& engine = FontEngine::instance();
  std::lock_guard lock(engine.mutex());
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = nextCodepoint(text, i);
    if (isInvisible(c)) continue;
    if (c == u'\t') c = u' ';
    result[start] = engine.glyph(faceFor(c), m_em, c)->advance;
  }
  return result;
}

// Passing the result of advances as dx gives the same layout as a null dx, since both index by the
// first unit of a character.
Box Font::draw(const PixelView& view, const Box& clip, int x, int y, std::u16string_view text, const INT* dx,
               uint32_t pixel) const {
  Box inked;
  if (!m_primary.handle || !view.valid()) return inked;
  Box bounds = intersect(clip, Box{0, 0, view.width, view.height});
  if (bounds.empty()) return inked;
  FontEngine& engine = FontEngine::instance();
  std::lock_guard lock(engine.mutex());
  long long penX = x;
  long long baseline = static_cast<long long>(y) + m_ascent;
  size_t unit = 0;  // index of the UTF-16 unit, for dx
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = nextCodepoint(text, i);
    unit = start;
    if (c == u'\t') c = u' ';
    if (isInvisible(c)) {
      if (dx) penX += dx[unit];
      continue;
    }
    const Glyph* g = engine.glyph(faceFor(c), m_em, c);
    long long left = penX + g->left;
    long long top = baseline - g->top;
    // The pen is 64 bits wide so that large dx values do not overflow it; clamping to half the int
    // range leaves room to add the glyph's size.
    Box glyphBox{static_cast<int>(std::clamp<long long>(left, INT32_MIN / 2, INT32_MAX / 2)),
                 static_cast<int>(std::clamp<long long>(top, INT32_MIN / 2, INT32_MAX / 2)), 0, 0};
    glyphBox.right = glyphBox.left + g->width;
    glyphBox.bottom = glyphBox.top + g->height;
    Box visible = intersect(glyphBox, bounds);
    for (int py = visible.top; py < visible.bottom; ++py) {
      // Skips the rows and columns of coverage cut off by the bounds: a glyph at left -3 drawn
      // from 0 starts 3 bytes into each row.
      const uint8_t* cov = g->coverage.data() + static_cast<size_t>(py - glyphBox.top) * static_cast<size_t>(g->width) +
                           (visible.left - glyphBox.left);
      uint32_t* row = view.row(py) + visible.left;
      int count = visible.right - visible.left;
      for (int i = 0; i < count; ++i) row[i] = blendCoverage(row[i], pixel, cov[i]);
    }
    if (!visible.empty()) inked = unite(inked, visible);
    penX += dx ? dx[unit] : g->advance;
  }
  return inked;
}

}  // namespace platform::gdi
