/*
 * Walks the line once with a single index: each outer round skips blanks, then gathers one
 * argument up to an unquoted blank or the end of the line.
 */
#include "CommandLine.h"

namespace messaging {

std::vector<std::u16string> splitArguments(std::u16string_view line) {
  std::vector<std::u16string> arguments;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= n) break;
    std::u16string argument;
    bool quoted = false;
    while (i < n) {
      char16_t c = line[i];
      if (c == u'\\') {
        size_t backslashes = 0;
        while (i < n && line[i] == u'\\') {
          ++backslashes;
          ++i;
        }
        // Three backslashes before a mark give 3 / 2 = 1 backslash and, being odd, a literal mark;
        // the same three before a letter stay three.
        if (i < n && line[i] == u'"') {
          argument.append(backslashes / 2, u'\\');
          if (backslashes % 2) {
            argument.push_back(u'"');
            ++i;
          }
          // An even count leaves the quotation mark for the next round, where it opens or closes.
        } else {
          argument.append(backslashes, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        if (quoted && i + 1 < n && line[i + 1] == u'"') {
          argument.push_back(u'"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && (c == u' ' || c == u'\t')) break;
      argument.push_back(c);
      ++i;
    }
    // Pushed even when empty, so "" counts as an argument; an unclosed quotation ends with the
    // line.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace messaging
