// Internal: a GDI font: the LOGFONT it was made from, its faces and its metrics. Text is measured and drawn
// a character at a time, each from the first face that has it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/FontEngine.h"
#include "gdi/GdiObject.h"
#include "gdi/PixelView.h"

namespace platform::gdi {

class Font : public GdiObject {
 public:
  static std::shared_ptr<Font> create(const LOGFONTW& logFont);
  // The font a DC starts with: the default face, 16-pixel cell.
  static std::shared_ptr<Font> systemFont();

  GdiKind kind() const override { return GdiKind::Font; }
  const LOGFONTW& logFont() const { return m_logFont; }

  int ascent() const { return m_ascent; }
  int descent() const { return m_descent; }
  int height() const { return m_ascent + m_descent; }
  int em() const { return m_em; }
  void textMetrics(TEXTMETRICW& metrics) const;

  // The family of the face that draws a character (the fallback face's for what the first face lacks).
  std::string familyFor(char32_t codepoint) const;

  // Width in pixels of a text (the sum of the advances).
  int measure(std::u16string_view text) const;
  // The advance of each UTF-16 unit (the second unit of a surrogate pair has 0).
  std::vector<int> advances(std::u16string_view text) const;
  // Draws a text with its top-left at (x, y) in `pixel`, clipped to `clip`. `dx` (may be null) gives each
  // character's advance. Answers the box of the pixels written (empty if none).
  Box draw(const PixelView& view, const Box& clip, int x, int y, std::u16string_view text, const INT* dx,
           uint32_t pixel) const;

 private:
  Font() = default;
  const FontEngine::Face& faceFor(char32_t codepoint) const;

  LOGFONTW m_logFont{};
  FontEngine::Face m_primary;
  FontEngine::Face m_fallback;
  int m_em = 16;
  int m_ascent = 0;
  int m_descent = 0;
  int m_averageWidth = 0;
  int m_maxWidth = 0;
};

// Decodes one character of UTF-16 at `i` and advances `i` past it (a lone surrogate decodes as U+FFFD).
char32_t nextCodepoint(std::u16string_view text, size_t& i);

}  // namespace platform::gdi
