/*
 * Checks what OutputDebugStringW adds to the journal file. Both tests count the debug lines before
 * and after a call, so entries already there do not matter.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/journal.h"
#include "platform/kernel.h"

namespace {

std::vector<std::string> debugLines() {
  std::ifstream in(platform::journalPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"kind\":\"debug\"") != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(DebugOutput, TheTextIsJournalledInUtf8WithoutItsLineBreak) {
  const size_t before = debugLines().size();
  OutputDebugStringW(u"Aufnahme gestoppt: \u00fcber \"Grenze\"\r\n");
  const std::vector<std::string> lines = debugLines();
  ASSERT_EQ(lines.size(), before + 1);
  // The literal is split after \xbc because the b and e of "ber" would otherwise be read as
  // further hex digits. C3 BC is U+00FC in UTF-8.
  EXPECT_NE(lines.back().find("\"text\":\"Aufnahme gestoppt: \xc3\xbc" "ber \\\"Grenze\\\"\""), std::string::npos)
      << lines.back();
}

TEST(DebugOutput, ANullTextWritesNothing) {
  const size_t before = debugLines().size();
  OutputDebugStringW(nullptr);
  EXPECT_EQ(debugLines().size(), before);
}

}  // namespace
