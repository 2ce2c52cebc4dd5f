// The resource container reader: entries found by id, payloads read once, malformed containers treated as empty.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "resources/BlobFile.h"
#include "TestDevice.h"

using resourcetest::container;
using resourcetest::putU32;

namespace {

// Writes `bytes` to a file of the phone memory and answers its device path.
std::u16string placeFile(const char* name, const std::string& bytes) {
  // The device path \Blobs\name stands for the host file root/Blobs/name under the device folder,
  // so the write uses the host path while the reader is handed the device one.
  resourcetest::writeFile(resourcetest::deviceFolder() / "root" / "Blobs" / name, bytes);
  std::u16string path = u"\\Blobs\\";
  // Widens one char at a time, which is right for plain ASCII file names only.
  for (const char* p = name; *p; ++p) path += static_cast<char16_t>(*p);
  return path;
}

const std::string kFirst = "first payload";
const std::string kSecond = "2nd";

class BlobFileModes : public ::testing::TestWithParam<BlobFile::BufferMode> {};

TEST_P(BlobFileModes, FindsEachPayloadByItsIdAndSize) {
  // The ids are deliberately out of order (7, 250, 3), so a lookup that relied on a sorted index
  // would fail here.
  std::u16string path = placeFile("good.blob", container({{7, kFirst}, {250, kSecond}, {3, "x"}}));
  BlobFile blob;
  ASSERT_TRUE(blob.open(path.c_str(), GetParam()));
  EXPECT_EQ(blob.getEntryCount(), 3u);
  EXPECT_EQ(blob.getEntrySize(250), kSecond.size());
  EXPECT_EQ(blob.getEntrySize(8), 0u);

  // A null pointer passed in asks the reader to supply the buffer. The payload carries no
  // terminator, so the comparison takes its length from the known size.
  void* data = nullptr;
  ASSERT_TRUE(blob.getEntry(250, &data));
  EXPECT_EQ(std::string(static_cast<const char*>(data), kSecond.size()), kSecond);

  // A pointer that is not null is the caller's own buffer: the payload is copied there and the
  // pointer stays as it was. The array is zero-filled, so the 13 characters of kFirst end in a
  // terminator that the container does not hold.
  char copy[32] = {};
  void* into = copy;
  ASSERT_TRUE(blob.getEntry(7, &into));
  EXPECT_EQ(into, static_cast<void*>(copy));
  EXPECT_EQ(std::string(copy), kFirst);

  void* missing = nullptr;
  EXPECT_FALSE(blob.getEntry(8, &missing));
  EXPECT_EQ(missing, nullptr);
}

// The two payloads differ in length (3 and 6 bytes), so the size alone already tells which entry
// was found. Size and payload must come from the same entry.
TEST_P(BlobFileModes, TheFirstEntryOfAnIdWins) {
  std::u16string path = placeFile("twice.blob", container({{5, "one"}, {5, "second"}}));
  BlobFile blob;
  ASSERT_TRUE(blob.open(path.c_str(), GetParam()));
  EXPECT_EQ(blob.getEntrySize(5), 3u);
  void* data = nullptr;
  ASSERT_TRUE(blob.getEntry(5, &data));
  EXPECT_EQ(std::string(static_cast<const char*>(data), 3), "one");
}

TEST_P(BlobFileModes, APayloadIsReadFromTheFileOnlyOnce) {
  std::string bytes = container({{1, kFirst}});
  std::filesystem::path host = resourcetest::deviceFolder() / "root" / "Blobs" / "once.blob";
  std::u16string path = placeFile("once.blob", bytes);
  BlobFile blob;
  ASSERT_TRUE(blob.open(path.c_str(), GetParam()));
  void* data = nullptr;
  ASSERT_TRUE(blob.getEntry(1, &data));
  // The open reader keeps its own view; a changed file no longer matters for a payload already read.
  std::string changed = bytes;
  // The only payload ends the container, so overwriting the last 13 bytes changes the payload and
  // leaves header and index valid. Any difference seen later can then come only from reading the
  // file again.
  changed.replace(changed.size() - kFirst.size(), kFirst.size(), std::string(kFirst.size(), 'Z'));
  resourcetest::writeFile(host, changed);
  void* again = nullptr;
  ASSERT_TRUE(blob.getEntry(1, &again));
  EXPECT_EQ(again, data);
  EXPECT_EQ(std::string(static_cast<const char*>(again), kFirst.size()), kFirst);
  // The use count includes the request answered from memory, not just the one that read the file.
  EXPECT_EQ(blob.findEntry(1)->useCount, 2u);
}

// The name generator is needed for readable test names. GoogleTest accepts only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(Modes, BlobFileModes,
                         ::testing::Values(BlobFile::BufferMode::Single, BlobFile::BufferMode::PerEntry),
                         [](const auto& info) {
                           return info.param == BlobFile::BufferMode::Single ? "SingleBuffer" : "PerEntry";
                         });

// After a failed open the reader must still answer queries, as an empty container. The same object
// also takes a second open after the first one failed.
TEST(BlobFile, ANullPathOrAMissingFileFails) {
  BlobFile blob;
  EXPECT_FALSE(blob.open(nullptr, BlobFile::BufferMode::Single));
  EXPECT_FALSE(blob.open(u"\\Blobs\\none.blob", BlobFile::BufferMode::Single));
  EXPECT_EQ(blob.getEntryCount(), 0u);
  void* data = nullptr;
  EXPECT_FALSE(blob.getEntry(1, &data));
}

struct MalformedContainer {
  const char* name;
  std::string bytes;
};

std::string header(uint32_t magic, uint32_t count) {
  std::string out;
  putU32(out, magic);
  putU32(out, count);
  return out;
}

// The count, the index pairs and the number of payload bytes are independent of each other, so a
// container can claim more entries or larger payloads than it holds.
std::string withIndex(uint32_t count, std::initializer_list<std::pair<uint32_t, uint32_t>> index,
                      size_t payloadBytes) {
  std::string out = header(0xDEADC0DEu, count);
  for (auto [id, size] : index) {
    putU32(out, id);
    putU32(out, size);
  }
  out += std::string(payloadBytes, 'p');
  return out;
}

class BlobFileMalformed : public ::testing::TestWithParam<MalformedContainer> {};

// Both buffer modes must refuse the container already in open, and a refused one leaves no entry
// behind, not even those whose index record was intact.
TEST_P(BlobFileMalformed, IsTreatedAsEmpty) {
  for (BlobFile::BufferMode mode : {BlobFile::BufferMode::Single, BlobFile::BufferMode::PerEntry}) {
    std::u16string path = placeFile("bad.blob", GetParam().bytes);
    BlobFile blob;
    EXPECT_FALSE(blob.open(path.c_str(), mode));
    EXPECT_EQ(blob.getEntryCount(), 0u);
    EXPECT_EQ(blob.getEntrySize(1), 0u);
    void* data = nullptr;
    EXPECT_FALSE(blob.getEntry(1, &data));
    EXPECT_EQ(data, nullptr);
  }
}

// Several cases aim at 32-bit arithmetic. 0x20000000 entries of 8 index bytes multiply to 2^32,
// which wraps to 0, and 0xFFFFFFF0 + 0x20 wraps to 16, exactly the payload bytes present.
// PayloadPastTheEnd is one byte over: 4 + 9 = 13 against 12. ShortIndex holds one and a half of
// its two index records, and MissingCount keeps only two bytes of the count.
INSTANTIATE_TEST_SUITE_P(
    Containers, BlobFileMalformed,
    ::testing::Values(
        MalformedContainer{"Empty", ""},
        MalformedContainer{"ShortMagic", std::string("\xDE\xC0", 2)},
        MalformedContainer{"WrongMagic", header(0xC0DEDEADu, 1) + std::string(8, '\0') + "x"},
        MalformedContainer{"MissingCount", header(0xDEADC0DEu, 1).substr(0, 6)},
        MalformedContainer{"CountZero", header(0xDEADC0DEu, 0) + std::string(16, 'p')},
        MalformedContainer{"ShortIndex", withIndex(2, {{1, 0}}, 0) + std::string(4, '\0')},
        MalformedContainer{"CountBeyondTheFile", withIndex(0x20000000u, {{1, 4}}, 4)},
        MalformedContainer{"HugeCount", withIndex(0xFFFFFFFFu, {{1, 4}}, 4)},
        MalformedContainer{"PayloadPastTheEnd", withIndex(2, {{1, 4}, {2, 9}}, 12)},
        MalformedContainer{"SizesWrapAround", withIndex(2, {{1, 0xFFFFFFF0u}, {2, 0x20}}, 16)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlobFile, AFileTruncatedAfterOpenFailsTheRead) {
  std::string bytes = container({{1, std::string(64, 'a')}});
  std::u16string path = placeFile("cut.blob", bytes);
  BlobFile blob;
  ASSERT_TRUE(blob.open(path.c_str(), BlobFile::BufferMode::PerEntry));
  // The open has checked the full file by now. The cut leaves 54 of the 64 payload bytes, so the
  // read comes up short.
  std::filesystem::resize_file(resourcetest::deviceFolder() / "root" / "Blobs" / "cut.blob", bytes.size() - 10);
  void* data = nullptr;
  EXPECT_FALSE(blob.getEntry(1, &data));
  EXPECT_EQ(data, nullptr);
  // A failed read must leave no half-filled payload in the entry, or the next request would be
  // served from it. It does not count as a use either.
  EXPECT_EQ(blob.findEntry(1)->payload, nullptr);
  EXPECT_EQ(blob.findEntry(1)->useCount, 0u);
}

}  // namespace
