// A small built-in 5 x 7 bitmap font for the texts the emulation prints into pictures: the date stamp, the scene's
// clock and its test lettering. Digits, capital letters (small ones print as capitals) and common punctuation.
#pragma once

#include <string_view>

#include "Nv21Image.h"

namespace camemu {

class BitmapFont {
 public:
  static constexpr int kGlyphWidth = 5;
  static constexpr int kGlyphHeight = 7;
  static constexpr int kAdvance = 6;  // glyph width and one column of space

  // The 7 rows of a glyph, bit 4 the leftmost pixel; a blank glyph for characters the font lacks.
  static const uint8_t* glyph(char c);
  // Size of `text` drawn at `scale` pixels per font pixel.
  static int textWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * kAdvance * scale; }
  static int textHeight(int scale) { return kGlyphHeight * scale; }
  // Draws `text` with its top-left corner at (x, y), clipped to the picture. The chroma of a pixel pair is set
  // wherever either pixel of the pair is inked.
  static void draw(Nv21Image& image, int x, int y, int scale, std::string_view text, Yuv colour);
  // The same into a raw NV21 buffer.
  static void draw(uint8_t* frame, int width, int height, int x, int y, int scale, std::string_view text, Yuv colour);
};

}  // namespace camemu
