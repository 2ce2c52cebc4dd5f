// The fallback list of captured files: folders ordered by their newest file, and the cursor over them.
#include <string>

#include "StorageFixture.h"

namespace {

// Builds small DCIM trees, has the fixture's dcim object list them and checks the cursor that
// walks the result. make() stamps creation times because folders are ordered by their newest file
// and the cursor starts on the newest file of all. Inside a folder the files go by number, not by
// time. refreshFileList has to run before the cursor calls, which then fill an entry with path,
// position and total.
class DcimFileList : public StorageFixture {
 protected:
  // A file whose creation time is `minutes` after an arbitrary start.
  void make(const std::u16string& folder, const std::u16string& name, int minutes) {
    touch(folder, name);
    // OPEN_EXISTING creates nothing, so touch() has to come first.
    HANDLE file = CreateFileW((folder + u"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A fatal assertion returns from make() only; the calling test carries on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // FILETIME counts units of 100 ns, so 600000000 of them make one minute.
    uint64_t ticks = 133000000000000000ull + static_cast<uint64_t>(minutes) * 600000000ull;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(file, &time, nullptr, nullptr);
    FILETIME readBack{};
    GetFileTime(file, &readBack, nullptr, nullptr);
    CloseHandle(file);
    // A file system that drops or rounds creation times would make the expected order meaningless.
    // One mismatch is enough to clear the flag for the whole test.
    if (CompareFileTime(&readBack, &time) != 0) m_timesKept = false;
  }

  std::u16string name(const DcimCursorEntry& entry) {
    std::u16string path(entry.path);
    return path.substr(path.size() - 20);  // "100TAVLO\DSC_0001.jpg" less its first character
  }

  bool m_timesKept = true;
};

// The folder numbers run against the times: 101TAVLO is newest at minute 2, 100TAVLO at minute 5.
// Ordering by name would therefore fail here.
TEST_F(DcimFileList, FoldersAreOrderedByTheirNewestFileAndTheCursorStartsOnTheNewest) {
  std::u16string older = std::u16string(kPictures) + u"\\101TAVLO";
  std::u16string newer = std::u16string(kPictures) + u"\\100TAVLO";
  make(older, u"DSC_0001.jpg", 1);
  make(older, u"DSC_0003.jpg", 2);
  make(newer, u"DSC_0002.jpg", 5);
  make(newer, u"DSC_0007.jpg", 4);
  make(newer, u"DSC_5000.jpg", 9);   // above 1000: not ours
  make(newer, u"IMG_0008.jpg", 10);  // not ours
  if (!m_timesKept) GTEST_SKIP() << "the host's file system keeps no creation times";

  uint32_t total = 0;
  ASSERT_EQ(dcim->refreshFileList(DCIM_KIND_PICTURE, DCIM_STORAGE_PHONE, &total), DCIM_OK);
  // Of the six files, four count. The two left out carry the latest times, 9 and 10, so counting
  // either would also move the newest file.
  EXPECT_EQ(total, 4u);
  ASSERT_EQ(dcim->folderRecords().size(), 2u);
  EXPECT_EQ(dcim->folderRecords()[0].path, older);
  EXPECT_EQ(dcim->folderRecords()[1].newestNumber, 2u);
  // The ordinal is 1-based within the folder: DSC_0002 comes before DSC_0007, although it is the
  // later of the two.
  EXPECT_EQ(dcim->folderRecords()[1].newestOrdinal, 1u);

  DcimCursorEntry entry;
  ASSERT_EQ(dcim->getCurrentFile(&entry), DCIM_OK);
  EXPECT_EQ(std::u16string(entry.path), newer + u"\\DSC_0002.jpg");
  // Two files of the older folder plus ordinal 1 in the newer one give position 3.
  EXPECT_EQ(entry.position, 3u);
  EXPECT_EQ(entry.total, 4u);
  EXPECT_EQ(entry.kind, DCIM_KIND_PICTURE);

  ASSERT_EQ(dcim->nextFile(&entry), DCIM_OK);
  EXPECT_EQ(std::u16string(entry.path), newer + u"\\DSC_0007.jpg");
  EXPECT_EQ(entry.position, 4u);
  // From the newest folder's last file the cursor wraps to the oldest folder.
  ASSERT_EQ(dcim->nextFile(&entry), DCIM_OK);
  EXPECT_EQ(std::u16string(entry.path), older + u"\\DSC_0001.jpg");
  EXPECT_EQ(entry.position, 1u);
  ASSERT_EQ(dcim->previousFile(&entry), DCIM_OK);
  EXPECT_EQ(std::u16string(entry.path), newer + u"\\DSC_0007.jpg");
  EXPECT_EQ(entry.position, 4u);
  // Two steps back go from position 4 over 3 to 2, crossing from the newer folder into the last
  // file of the older one.
  ASSERT_EQ(dcim->previousFile(&entry), DCIM_OK);
  ASSERT_EQ(dcim->previousFile(&entry), DCIM_OK);
  EXPECT_EQ(std::u16string(entry.path), older + u"\\DSC_0003.jpg");
  EXPECT_EQ(entry.position, 2u);
}

// deleteMediaFile removes the file and afterDelete then repairs the cursor. The file after the
// deleted one moves into its position; when the last one goes, the cursor falls back to the new
// last.
TEST_F(DcimFileList, AfterADeletionTheCursorShowsTheNeighbour) {
  std::u16string folder = std::u16string(kPictures) + u"\\100TAVLO";
  make(folder, u"DSC_0001.jpg", 1);
  make(folder, u"DSC_0002.jpg", 2);
  make(folder, u"DSC_0003.jpg", 3);
  uint32_t total = 0;
  ASSERT_EQ(dcim->refreshFileList(kDcimFilterBoth, kDcimFilterBoth, &total), DCIM_OK);
  ASSERT_EQ(total, 3u);
  DcimCursorEntry entry;
  ASSERT_EQ(dcim->getCurrentFile(&entry), DCIM_OK);
  ASSERT_EQ(std::u16string(entry.path), folder + u"\\DSC_0003.jpg");

  ASSERT_TRUE(dcim->deleteMediaFile(entry.path));
  ASSERT_EQ(dcim->afterDelete(&entry), DCIM_OK);
  EXPECT_EQ(std::u16string(entry.path), folder + u"\\DSC_0002.jpg");
  EXPECT_EQ(entry.position, 2u);
  EXPECT_EQ(entry.total, 2u);

  ASSERT_EQ(dcim->nextFile(&entry), DCIM_OK);  // wraps to the first
  ASSERT_EQ(std::u16string(entry.path), folder + u"\\DSC_0001.jpg");
  // Deleting the first of two leaves DSC_0002, which moves from position 2 to 1.
  ASSERT_TRUE(dcim->deleteMediaFile(entry.path));
  ASSERT_EQ(dcim->afterDelete(&entry), DCIM_OK);
  EXPECT_EQ(std::u16string(entry.path), folder + u"\\DSC_0002.jpg");
  EXPECT_EQ(entry.position, 1u);
  EXPECT_EQ(entry.total, 1u);

  ASSERT_TRUE(dcim->deleteMediaFile(entry.path));
  // With the list empty there is no neighbour, and later cursor calls report the same result.
  EXPECT_EQ(dcim->afterDelete(&entry), DCIM_NOT_FOUND);
  EXPECT_EQ(dcim->getCurrentFile(&entry), DCIM_NOT_FOUND);
}

TEST_F(DcimFileList, TheFiltersChooseTheKindAndTheVolume) {
  platform::DeviceState::instance().setCardInserted(true);
  make(std::u16string(kPictures) + u"\\100TAVLO", u"DSC_0001.jpg", 1);
  make(std::u16string(kClips) + u"\\100TAVLO", u"MOV_0001.3gp", 2);
  make(u"\\Storage Card\\DCIM\\100TAVLO", u"DSC_0001.jpg", 3);
  make(u"\\Storage Card\\DCIM\\ABCTAVLO", u"DSC_0002.jpg", 4);  // not a numbered folder
  uint32_t total = 0;
  ASSERT_EQ(dcim->refreshFileList(kDcimFilterBoth, kDcimFilterBoth, &total), DCIM_OK);
  // One phone picture, one phone clip and one card picture; the file in ABCTAVLO is not counted.
  EXPECT_EQ(total, 3u);
  ASSERT_EQ(dcim->refreshFileList(DCIM_KIND_CLIP, kDcimFilterBoth, &total), DCIM_OK);
  EXPECT_EQ(total, 1u);
  ASSERT_EQ(dcim->refreshFileList(kDcimFilterBoth, DCIM_STORAGE_CARD, &total), DCIM_OK);
  EXPECT_EQ(total, 1u);
  DcimCursorEntry entry;
  ASSERT_EQ(dcim->getCurrentFile(&entry), DCIM_OK);
  EXPECT_TRUE(entry.onCard);
  EXPECT_EQ(dcim->refreshFileList(3, 0, &total), DCIM_INVALID_ARGUMENT);
}

}  // namespace
