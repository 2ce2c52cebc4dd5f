/*
 * Builds small containers word by word, writes them to gtest's temporary folder and loads them
 * back. One test covers a good file with a repeated id; a table of damaged ones checks that load()
 * refuses, gives a message and keeps no entries.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "BlobContents.h"

namespace {

// Writes the words little-endian: 0xDEADC0DE becomes DE C0 AD DE.
std::string words(std::initializer_list<uint32_t> values) {
  std::string out;
  for (uint32_t value : values)
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char((value >> shift) & 0xFF));
  return out;
}

std::string writeTemporary(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(BlobContents, ReadsEntriesInIndexOrderAndFindsTheFirstOfAnId) {
  // After magic and count 3, the pairs are (7, 2), (9, 1) and (7, 3), so the payloads are "ab",
  // "c" and "def".
  const std::string path =
      writeTemporary("blob-good.blob", words({0xDEADC0DE, 3, 7, 2, 9, 1, 7, 3}) + "ab" + "c" + "def");
  BlobContents blob;
  std::string error;
  ASSERT_TRUE(blob.load(path, &error)) << error;
  ASSERT_EQ(blob.entries().size(), 3u);
  EXPECT_EQ(blob.entries()[1].id, 9u);
  EXPECT_EQ(blob.entries()[1].payload, "c");
  ASSERT_NE(blob.find(7), nullptr);
  EXPECT_EQ(blob.find(7)->payload, "ab");
  EXPECT_EQ(blob.find(8), nullptr);
}

struct BadContainer {
  const char* name;
  std::string bytes;
};

void PrintTo(const BadContainer& bad, std::ostream* out) { *out << bad.name; }

class BlobContentsRefuses : public ::testing::TestWithParam<BadContainer> {};

TEST_P(BlobContentsRefuses, AndHoldsNoEntries) {
  BlobContents blob;
  std::string error;
  EXPECT_FALSE(blob.load(writeTemporary(std::string("blob-") + GetParam().name + ".blob", GetParam().bytes), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(blob.entries().empty());
}

// The huge values guard the 64-bit sums in load(). In 32 bits, 8 + 8 x 0xFFFFFFFF would wrap to 0
// and pass as an index end, and 24 + 0xFFFFFFFF would wrap to 23, inside the 26-byte file.
INSTANTIATE_TEST_SUITE_P(
    Table, BlobContentsRefuses,
    ::testing::Values(BadContainer{"WrongMagic", words({0xC0DEDEAD, 1, 1, 1}) + "x"},
                      BadContainer{"CountZero", words({0xDEADC0DE, 0})},
                      BadContainer{"ShortIndex", words({0xDEADC0DE, 2, 1, 1})},
                      BadContainer{"HugeCount", words({0xDEADC0DE, 0xFFFFFFFF, 1, 1})},
                      BadContainer{"PayloadPastTheEnd", words({0xDEADC0DE, 1, 1, 5}) + "abc"},
                      BadContainer{"HugeSize", words({0xDEADC0DE, 2, 1, 0xFFFFFFFF, 2, 2}) + "ab"},
                      BadContainer{"BytesAfterTheLastPayload", words({0xDEADC0DE, 1, 1, 1}) + "xy"}),
    [](const ::testing::TestParamInfo<BadContainer>& info) { return info.param.name; });

}  // namespace
