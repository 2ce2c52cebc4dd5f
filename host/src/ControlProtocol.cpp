/*
 * Turns request lines into words and text back into words that fit on a line. The functions keep
 * no state between calls. tokenize() takes the whole line apart, and its words can then go to
 * wordValue() or parseInteger(). quoteWord() works the other way and adds the quotes and escapes
 * that tokenize() takes off again. Bad input is answered with an error text or nullopt.
 */
#include "ControlProtocol.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace host {

Tokens tokenize(const std::string& line) {
  Tokens result;
  if (line.size() > kMaxRequestBytes) {
    result.error = "request longer than " + std::to_string(kMaxRequestBytes) + " bytes";
    return result;
  }
  std::string word;
  // Kept apart from `word` so that "" still counts as a word, an empty one. Quotes may also open
  // in mid-word: a="b c" gives the single word a=b c.
  bool inWord = false;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 && c != '\t') {
      result.error = "control character in request";
      return result;
    }
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        // A backslash at the very end leaves `quoted` set, so the check after the loop reports an
        // unterminated quote.
        if (i + 1 >= line.size()) break;
        const char next = line[++i];
        if (next == 'n') {
          word += '\n';
        } else if (next == '"' || next == '\\') {
          word += next;
        } else {
          result.error = "unknown escape \\" + std::string(1, next) + " in quoted word";
          return result;
        }
      } else {
        word += static_cast<char>(c);
      }
    } else if (c == ' ' || c == '\t') {
      if (inWord) result.words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else {
      word += static_cast<char>(c);
      inWord = true;
    }
  }
  if (quoted) {
    result.error = "unterminated quote";
    result.words.clear();
    return result;
  }
  if (inWord) result.words.push_back(word);
  return result;
}

std::string quoteWord(const std::string& text) {
  // Unquoted, an empty text would vanish between the blanks around it.
  bool plain = !text.empty();
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) plain = false;
  }
  if (plain) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';  // other control characters cannot travel in a line
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::optional<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max) {
  if (text.empty() || text.size() > 24) return std::nullopt;
  const bool negative = text[0] == '-';
  std::string digits = negative ? text.substr(1) : text;
  int base = 10;
  // "-0x1F" has lost its sign by now and "1F" is read in base 16, giving -31. A bare "0x" stays
  // decimal and fails on the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits = digits.substr(2);
  }
  if (digits.empty()) return std::nullopt;
  // strtoll alone would also take leading blanks and a second sign, so " 5", "+5" and "--5" are
  // refused here.
  for (char c : digits) {
    const bool ok =
        base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c));
    if (!ok) return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(digits.c_str(), &end, base);
  if (errno == ERANGE || !end || *end) return std::nullopt;
  if (negative) value = -value;
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<std::string> wordValue(const std::vector<std::string>& words, const std::string& key) {
  const std::string prefix = key + "=";
  for (const std::string& word : words) {
    // The first match wins. The "=" in the prefix keeps the key "id" from matching "idle=3", and
    // "id=" gives an empty value, not nullopt.
    if (word.compare(0, prefix.size(), prefix) == 0) return word.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace host
