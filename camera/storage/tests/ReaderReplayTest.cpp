// The fuzzers' seeds and every input a fuzzer ever found fault with, through the readers from a file on the
// device and from memory: each ends with a status, and both sources agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"
#include "storage/ClipInfo.h"
#include "storage/GalJPGParser.h"
#include "storage/GalTiffParser.h"

using namespace readertest;

namespace {

// Gathers the regular files of both corpus folders for one reader. Passing an error code makes a
// missing folder yield no entries instead of throwing, so a reader without findings still runs on
// its seeds. The order is whatever the file system gives.
std::vector<std::filesystem::path> inputsOf(const std::string& reader) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"seeds", "findings"}) {
    const std::filesystem::path dir = std::filesystem::path(READER_FUZZ_DIR) / folder / reader;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

// Checks for a terminator inside the field's own bounds, so a missing one is reported without
// reading past its end.
bool terminated(const ExifSummary& summary) {
  for (WCHAR c : summary.dateTime)
    if (c == 0) return true;
  return false;
}

TEST(ReaderReplay, JpegInputs) {
  const auto inputs = inputsOf("jpeg");
  // Without this, a wrong or empty folder would let the test pass with the loop never entered.
  ASSERT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.string());
    const std::string bytes = readHostFile(input);
    // Each input overwrites the same device file, so the trace carries the host path to tell which
    // input failed.
    const std::u16string path = placeOnDevice("replay.jpg", bytes);
    ExifSummary fromFile = {}, fromMemory = {};
    GalJPGParser fileParser(path.c_str());
    GalJPGParser memoryParser(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    const HRESULT fileResult = fileParser.parse(&fromFile);
    EXPECT_EQ(memoryParser.parse(&fromMemory), fileResult);
    // The summary's status has to follow the result: zero or above means parsed, negative means
    // failed.
    EXPECT_EQ(fromFile.status, fileResult >= 0 ? EXIF_STATUS_PARSED : EXIF_STATUS_FAILED);
    EXPECT_TRUE(terminated(fromFile));
    EXPECT_EQ(fromFile.width, fromMemory.width);
    EXPECT_EQ(fromFile.thumbnailOffset, fromMemory.thumbnailOffset);
  }
}

TEST(ReaderReplay, TiffInputs) {
  const auto inputs = inputsOf("tiff");
  ASSERT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.string());
    const std::string bytes = readHostFile(input);
    const std::u16string path = placeOnDevice("replay.tif", bytes);
    ExifSummary fromFile = {}, fromMemory = {};
    GalTiffParser fileParser(path.c_str());
    GalTiffParser memoryParser(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    const HRESULT fileResult = fileParser.parse(&fromFile);
    // Both parsers get the same bytes, so even a refusal must carry the same error code.
    EXPECT_EQ(memoryParser.parse(&fromMemory), fileResult);
    EXPECT_EQ(fromFile.status, fileResult >= 0 ? EXIF_STATUS_PARSED : EXIF_STATUS_FAILED);
    EXPECT_TRUE(terminated(fromFile));
    EXPECT_EQ(fromFile.height, fromMemory.height);
  }
}

TEST(ReaderReplay, ClipInputs) {
  const auto inputs = inputsOf("clip");
  ASSERT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.string());
    const std::string bytes = readHostFile(input);
    const std::u16string path = placeOnDevice("replay.mp4", bytes);
    uint32_t w1 = 0, h1 = 0, s1 = 0, w2 = 0, h2 = 0, s2 = 0;
    const BOOL fromFile = readClipInfo(path.c_str(), &w1, &h1, &s1);
    GalByteSource memory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(readClipInfo(memory, &w2, &h2, &s2), fromFile);
    // Compared after a failure too: all six values start at zero, so whatever one source leaves
    // behind the other must leave as well.
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(s1, s2);
    // Only a successful read promises a picture size; a refused clip may leave the zeros.
    if (fromFile) {
      EXPECT_TRUE(w1 != 0 && h1 != 0);
    }
  }
}

}  // namespace
