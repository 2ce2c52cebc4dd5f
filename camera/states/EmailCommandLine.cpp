#include "EmailCommandLine.h"

void appendQuotedArgument(std::u16string& line, const WCHAR* text) {
  line.push_back(u'"');
  size_t backslashes = 0;
  for (const WCHAR* c = text; c && *c; ++c) {
    if (*c == u'\\') {
      ++backslashes;
      continue;
    }
    if (*c == u'"') {
      // The backslashes before it stay literal only when doubled; one more escapes the mark itself.
      line.append(2 * backslashes + 1, u'\\');
    } else {
      line.append(backslashes, u'\\');
    }
    backslashes = 0;
    line.push_back(*c);
  }
  // Backslashes at the end come before the closing mark.
  line.append(2 * backslashes, u'\\');
  line.push_back(u'"');
}

std::u16string buildEmailCommandLine(const WCHAR* subject, const WCHAR* body, const WCHAR* attachment) {
  std::u16string line;
  auto piece = [&line](const char16_t* name, const WCHAR* value) {
    if (!line.empty()) line.push_back(u' ');
    line += name;
    line.push_back(u' ');
    appendQuotedArgument(line, value);
  };
  if (subject) piece(u"-subject", subject);
  if (body) piece(u"-body", body);
  if (attachment) piece(u"-attach", attachment);
  return line;
}
