// The packer's manifest reading and the container it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlobWriter.h"

namespace {

// Goes through unsigned char because plain char may be signed: 0xDE would widen to 0xFFFFFFDE and
// spoil the higher bytes. The string must hold four bytes from at.
uint32_t wordAt(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

TEST(BlobPackManifest, ReadsIdsPathsAndRawBlocks) {
  std::vector<blobpack::ManifestEntry> entries;
  std::string error;
  // One text covers a comment, a blank line, a CRLF ending, the raw prefix and a last line without
  // a newline.
  ASSERT_TRUE(blobpack::parseManifest("# pictures\n\n1\tbuttons/ok.png\r\n123\traw-argb:splash.argb\n250\tz.png",
                                      &entries, &error))
      << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, 1u);
  EXPECT_EQ(entries[0].path, "buttons/ok.png");
  EXPECT_FALSE(entries[0].rawArgb);
  EXPECT_EQ(entries[1].id, 123u);
  EXPECT_EQ(entries[1].path, "splash.argb");
  EXPECT_TRUE(entries[1].rawArgb);
  EXPECT_EQ(entries[2].line, 5);
}

struct BadManifest {
  const char* name;
  const char* text;
};

class BlobPackRefuses : public ::testing::TestWithParam<BadManifest> {};

TEST_P(BlobPackRefuses, AManifestLineNamingItsFault) {
  std::vector<blobpack::ManifestEntry> entries;
  std::string error;
  EXPECT_FALSE(blobpack::parseManifest(GetParam().text, &entries, &error));
  EXPECT_NE(error.find("line "), std::string::npos) << error;
}

// 4294967296 has ten digits, so it passes the length check and fails only on its value. The raw
// path becomes empty only once its prefix is removed. The names end up in the test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Manifests, BlobPackRefuses,
                         ::testing::Values(BadManifest{"NoTab", "1 a.png\n"}, BadManifest{"NotANumber", "x\ta.png\n"},
                                           BadManifest{"IdTooLarge", "4294967296\ta.png\n"},
                                           BadManifest{"EmptyPath", "1\t\n"}, BadManifest{"EmptyRawPath", "1\traw-argb:\n"},
                                           BadManifest{"IdTwice", "1\ta.png\n1\tb.png\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlobPackContainer, HeaderIndexThenPayloadsInOrder) {
  std::string out, error;
  ASSERT_TRUE(blobpack::buildContainer({{7, "abc"}, {2, ""}, {300, "defgh"}}, &out, &error)) << error;
  ASSERT_EQ(out.size(), 8u + 24u + 8u);
  EXPECT_EQ(wordAt(out, 0), 0xDEADC0DEu);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xDEu);
  EXPECT_EQ(wordAt(out, 4), 3u);
  EXPECT_EQ(wordAt(out, 8), 7u);
  EXPECT_EQ(wordAt(out, 12), 3u);
  EXPECT_EQ(wordAt(out, 16), 2u);
  // buildContainer accepts an empty payload and keeps its index pair with size 0; refusing empty
  // files is left to the packer's main.
  EXPECT_EQ(wordAt(out, 20), 0u);
  EXPECT_EQ(wordAt(out, 24), 300u);
  EXPECT_EQ(wordAt(out, 28), 5u);
  // Payloads start at 8 + 3 * 8 = 32, and the empty one leaves no gap between its neighbours.
  EXPECT_EQ(out.substr(32), "abcdefgh");
}

TEST(BlobPackContainer, AContainerWithoutEntriesIsRefused) {
  std::string out, error;
  EXPECT_FALSE(blobpack::buildContainer({}, &out, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
