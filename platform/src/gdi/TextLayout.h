// Internal: how DrawTextW lays a text out in lines: prefix characters, line breaks, word breaks and the end
// ellipsis, from the advances of a font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gdi/Font.h"

namespace platform::gdi {

struct TextLine {
  std::u16string text;
  int width = 0;
};

// The lines of a text for a DrawTextW format and a rectangle `maxWidth` pixels wide. Never empty: an empty
// text is one empty line.
std::vector<TextLine> layoutText(const Font& font, std::u16string_view text, UINT format, int maxWidth);

}  // namespace platform::gdi
