/*
 * Matches names against patterns in one pass, with a second try for patterns that end in ".*".
 */
#include "files/Wildcard.h"

#include "platform/wstring.h"

namespace platform {
namespace {

// Greedy matching with one back-track point for the last '*', which is enough for '*' and '?' alone.
bool match(std::u16string_view pattern, std::u16string_view name) {
  // For "a*bc" and "abbc", the star first takes nothing; "c" then fails on the second "b", so the
  // star takes one more character and matching resumes after it.
  size_t p = 0, n = 0;
  size_t starAt = std::u16string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || w16lower(pattern[p]) == w16lower(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::u16string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Leftover pattern characters other than stars mean the name was too short.
  return p == pattern.size();
}

}  // namespace

bool hasWildcard(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

bool matchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  if (match(pattern, name)) return true;
  // "read.*" matches "read" this way, by dropping the ending; a name with a dot gets no second
  // try.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
      name.find(u'.') == std::u16string_view::npos)
    return match(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

}  // namespace platform
