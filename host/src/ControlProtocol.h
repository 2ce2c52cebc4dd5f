// The control channel's line format, shared by the host and devicectl.
//
// A request is one line of words separated by blanks; a word may be quoted ("two words") with \" \\ and \n
// escapes inside the quotes. The reply is one or more lines, the last of which is "ok" or "error: <why>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

constexpr size_t kMaxRequestBytes = 4096;

struct Tokens {
  std::vector<std::string> words;
  std::string error;  // empty when the line was well formed
};

// Splits a request line (without its newline). Control characters, an open quote or an overlong line are errors.
Tokens tokenize(const std::string& line);

// A word that tokenize() reads back as `text`: quoted when it is empty or holds blanks, quotes or backslashes.
std::string quoteWord(const std::string& text);

// Decimal or 0x-hexadecimal, within [min, max]; nullopt otherwise.
std::optional<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max);

// The value of "key=value" words (as the "windows" reply writes them), or nullopt.
std::optional<std::string> wordValue(const std::vector<std::string>& words, const std::string& key);

}  // namespace host
