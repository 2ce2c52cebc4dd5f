#include "gdi/TextLayout.h"

namespace platform::gdi {

namespace {

std::u16string withoutPrefixes(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        result.push_back(u'&');
        ++i;
      }
      continue;
    }
    result.push_back(text[i]);
  }
  return result;
}

// Characters of scripts written without blanks between words: a line may break before or after each.
bool breaksAnywhere(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

int sum(const std::vector<int>& advances, size_t from, size_t to) {
  int total = 0;
  for (size_t i = from; i < to; ++i) total += advances[i];
  return total;
}

// The width of a line without the blanks at its end, which may hang past the rectangle.
TextLine makeLine(std::u16string_view text, const std::vector<int>& advances, size_t from, size_t to) {
  size_t end = to;
  while (end > from && isBlank(text[end - 1])) --end;
  return TextLine{std::u16string(text.substr(from, to - from)), sum(advances, from, end)};
}

void breakParagraph(std::u16string_view text, const std::vector<int>& advances, size_t from, size_t to,
                    bool wordBreak, int maxWidth, std::vector<TextLine>& lines) {
  if (!wordBreak) {
    lines.push_back(makeLine(text, advances, from, to));
    return;
  }
  size_t lineStart = from;
  while (true) {
    // Take break units (a word with its trailing blanks, or one character of a script without blanks) while
    // the line, without its trailing blanks, still fits; a unit that fits nowhere gets a line of its own.
    size_t position = lineStart;
    size_t lastFit = lineStart;
    while (position < to) {
      size_t unitEnd = position;
      if (breaksAnywhere(text[unitEnd])) {
        ++unitEnd;
      } else {
        while (unitEnd < to && !isBlank(text[unitEnd]) && !breaksAnywhere(text[unitEnd])) ++unitEnd;
      }
      size_t withBlanks = unitEnd;
      while (withBlanks < to && isBlank(text[withBlanks])) ++withBlanks;
      if (unitEnd == position) unitEnd = withBlanks;  // blanks at the start of the paragraph
      int visibleWidth = sum(advances, lineStart, unitEnd);
      if (visibleWidth > maxWidth && lastFit > lineStart) break;
      lastFit = withBlanks;
      position = withBlanks;
      if (visibleWidth > maxWidth) break;
    }
    lines.push_back(makeLine(text, advances, lineStart, lastFit));
    if (lastFit >= to) return;
    lineStart = lastFit;
  }
}

void addEllipsis(TextLine& line, const Font& font, int maxWidth) {
  if (line.width <= maxWidth) return;
  static const std::u16string dots = u"...";
  int dotsWidth = font.measure(dots);
  std::vector<int> advances = font.advances(line.text);
  size_t keep = 0;
  int width = 0;
  while (keep < line.text.size() && width + advances[keep] + dotsWidth <= maxWidth) {
    width += advances[keep];
    ++keep;
  }
  // Never split a surrogate pair.
  if (keep > 0 && keep < line.text.size() && line.text[keep] >= 0xDC00 && line.text[keep] < 0xE000) {
    --keep;
    width -= advances[keep];
  }
  line.text = line.text.substr(0, keep) + dots;
  line.width = width + dotsWidth;
}

}  // namespace

std::vector<TextLine> layoutText(const Font& font, std::u16string_view original, UINT format, int maxWidth) {
  std::u16string text = (format & DT_NOPREFIX) ? std::u16string(original) : withoutPrefixes(original);
  std::vector<TextLine> lines;
  if (format & DT_SINGLELINE) {
    std::u16string flat;
    for (char16_t c : text)
      if (c != u'\r' && c != u'\n') flat.push_back(c);
    text = std::move(flat);
  }
  std::vector<int> advances = font.advances(text);
  bool wordBreak = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    bool end = i == text.size();
    if (!end && text[i] != u'\r' && text[i] != u'\n') continue;
    breakParagraph(text, advances, start, i, wordBreak, maxWidth, lines);
    if (end) break;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (lines.empty()) lines.push_back(TextLine{});
  if (format & DT_END_ELLIPSIS)
    for (TextLine& line : lines) addEllipsis(line, font, maxWidth);
  return lines;
}

}  // namespace platform::gdi
