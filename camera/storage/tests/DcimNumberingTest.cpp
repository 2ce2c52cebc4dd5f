// Folder and file numbering: the next name is always one that no file on the disk holds.
#include <string>
#include <vector>

#include "StorageFixture.h"

namespace {

using DcimNumbering = StorageFixture;

// The counter holds the next number to try. It moves from 1 to 2 when the name is given out,
// before a file of that name exists.
TEST_F(DcimNumbering, FreshPhoneMemoryGivesTheFirstPictureAndAdvancesTheCounter) {
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), u"\\My Documents\\My Pictures\\Camera\\100TAVLO\\DSC_0001.jpg");
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 2);
  EXPECT_EQ(dcim->getFolderNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 100);
  // Asking for the name creates the folder.
  EXPECT_TRUE(exists(u"\\My Documents\\My Pictures\\Camera\\100TAVLO"));
}

// The folder of the last name is not looked for again, but one removed since is made again for the next name.
TEST_F(DcimNumbering, AFolderRemovedBetweenTwoNamesIsMadeAgain) {
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_0001.jpg");
  ASSERT_TRUE(RemoveDirectoryW((std::u16string(kPictures) + u"\\100TAVLO").c_str()));
  ASSERT_TRUE(RemoveDirectoryW(kPictures));
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_0002.jpg");
  EXPECT_TRUE(exists(std::u16string(kPictures) + u"\\100TAVLO"));
  // A file there since the last name still takes its number.
  touch(std::u16string(kPictures) + u"\\100TAVLO", u"DSC_0003.jpg");
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_0004.jpg");
}

// In phone memory each kind counts for itself: a clip moves the clip counter to 2 and leaves the
// picture counter at 1.
TEST_F(DcimNumbering, ClipsHaveTheirOwnRootAndCounters) {
  EXPECT_EQ(nextName(DCIM_KIND_CLIP), u"\\My Documents\\My Videos\\Camera\\100TAVLO\\MOV_0001.3gp");
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_CLIP), 2);
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 1);
}

// The disk outranks the counter: starting at 1 with 1 and 2 taken, the answer is 3 and the counter
// jumps to 4.
TEST_F(DcimNumbering, AFileLeftByAnEarlierRunIsNeverReused) {
  // The counter lags behind the disk, as after a crash before the counters were saved.
  touch(std::u16string(kPictures) + u"\\100TAVLO", u"DSC_0001.jpg");
  touch(std::u16string(kPictures) + u"\\100TAVLO", u"DSC_0002.jpg");
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_0003.jpg");
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 4);
}

// One row: the files laid out in 100TAVLO, the counter set before the request, and the file name
// that must come back.
struct FolderCase {
  // Becomes part of the generated test's name, so it has to be unique and free of spaces and
  // punctuation.
  const char* name;
  std::vector<std::u16string> files;  // in 100TAVLO
  int32_t counter;
  uint32_t kind;
  std::u16string expected;  // file name in 100TAVLO
};

// Joins the storage fixture with the rows, so every row starts from a fixture of its own.
class DcimFolderContents : public StorageFixture, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(DcimFolderContents, NextNameIsTheLowestFreeNumberAtOrAboveTheCounter) {
  const FolderCase& row = GetParam();
  // The same folder number exists under both roots, so the row's kind decides where the files go.
  std::u16string folder = std::u16string(row.kind == DCIM_KIND_CLIP ? kClips : kPictures) + u"\\100TAVLO";
  for (const std::u16string& file : row.files) touch(folder, file);
  ASSERT_EQ(dcim->setFileNumber(row.counter, DCIM_STORAGE_PHONE, row.kind), DCIM_OK);
  EXPECT_EQ(nextName(row.kind), folder + u"\\" + row.expected);
}

// A number is held by its four digits whatever the prefix, extension or case, which is stricter
// than the file list, where foreign names are skipped. The search starts at the counter: with 1
// and 3 present, counter 1 gives 2, while counter 3 with only 5 present gives 3. The foreign file
// sits once on the counter itself (7 gives 8) and once just after it (1 and 2 taken give 3).
INSTANTIATE_TEST_SUITE_P(
    Cases, DcimFolderContents,
    ::testing::Values(
        FolderCase{"PicturesAndClipsShareOneNumberSpace",
                   {u"DSC_0001.jpg", u"DSC_0002.jpg", u"DSC_0003.jpg", u"DSC_0004.jpg", u"MOV_0005.3gp"},
                   1,
                   DCIM_KIND_CLIP,
                   u"MOV_0006.3gp"},
        FolderCase{"AForeignFileTakesItsNumberAtTheProbe", {u"ABCD0007.txt"}, 7, DCIM_KIND_PICTURE, u"DSC_0008.jpg"},
        FolderCase{"AForeignFileTakesItsNumberInTheScan",
                   {u"DSC_0001.jpg", u"XYZW0002.bmp"},
                   1,
                   DCIM_KIND_PICTURE,
                   u"DSC_0003.jpg"},
        FolderCase{"AGapIsFilled", {u"DSC_0001.jpg", u"DSC_0003.jpg"}, 1, DCIM_KIND_PICTURE, u"DSC_0002.jpg"},
        FolderCase{"NumbersBelowTheCounterAreLeftAlone", {u"DSC_0005.jpg"}, 3, DCIM_KIND_PICTURE, u"DSC_0003.jpg"},
        FolderCase{
            "ALowerCaseNameHoldsItsNumber", {u"dsc_0001.jpg", u"mov_0002.3GP"}, 1, DCIM_KIND_PICTURE, u"DSC_0003.jpg"},
        FolderCase{"NumbersAbove1000AreIgnored", {u"DSC_5000.jpg"}, 1, DCIM_KIND_PICTURE, u"DSC_0001.jpg"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// 1000 is the last number of a folder. When it is taken the search moves on to folder 101 and
// starts at 1, and both counters follow: folder 101, file 2.
TEST_F(DcimNumbering, Number1000TakenRollsOverToTheNextFolder) {
  touch(std::u16string(kPictures) + u"\\100TAVLO", u"DSC_1000.jpg");
  ASSERT_EQ(dcim->setFileNumber(1000, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\101TAVLO\\DSC_0001.jpg");
  EXPECT_EQ(dcim->getFolderNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 101);
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 2);
}

// The next folder is searched like the first one: a picture holds 1 and a clip holds 2, so the new
// picture gets 3.
TEST_F(DcimNumbering, TheRolloverTakesTheFirstFreeNumberOfTheNextFolder) {
  touch(std::u16string(kPictures) + u"\\100TAVLO", u"DSC_1000.jpg");
  touch(std::u16string(kPictures) + u"\\101TAVLO", u"DSC_0001.jpg");
  touch(std::u16string(kPictures) + u"\\101TAVLO", u"MOV_0002.3gp");
  ASSERT_EQ(dcim->setFileNumber(1000, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\101TAVLO\\DSC_0003.jpg");
}

// The setter refuses 1001, so the counter only gets there by giving out 1000, as the first request
// does here.
TEST_F(DcimNumbering, CounterPast1000StartsTheNextFolder) {
  ASSERT_EQ(dcim->setFileNumber(1000, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_1000.jpg");
  // The counter now stands at 1001: the next request starts folder 101.
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\101TAVLO\\DSC_0001.jpg");
}

// Folder 999 is the last, so the search goes round to 100 when no number in it is free. DSC_0001
// is already there, which shows that the wrap also respects files on the disk.
TEST_F(DcimNumbering, ALastFolderThatIsFullWrapsToTheFirstFolder) {
  std::u16string last = std::u16string(kPictures) + u"\\999TAVLO";
  makeFolder(last);
  for (int number = 1; number <= 1000; ++number) {
    // The longest name, DSC_1000.jpg, takes 12 characters and the terminator.
    WCHAR name[16];
    w16sprintf(name, 16, u"DSC_%04d.jpg", number);
    touch(last, name);
  }
  touch(std::u16string(kPictures) + u"\\100TAVLO", u"DSC_0001.jpg");
  ASSERT_EQ(dcim->setFolderNumber(999, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  ASSERT_EQ(dcim->setFileNumber(1, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_0002.jpg");
  EXPECT_EQ(dcim->getFolderNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 100);
}

// Two states look alike but end differently. With the counter at 1000 and that number taken,
// folder 999 wraps to 100. With the counter already at 1001 in folder 999, the request is answered
// with DCIM_EXHAUSTED and does not wrap.
TEST_F(DcimNumbering, ExhaustedNumbersAnswerSixWithoutTouchingTheDisk) {
  ASSERT_EQ(dcim->setFolderNumber(999, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  ASSERT_EQ(dcim->setFileNumber(1000, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  touch(std::u16string(kPictures) + u"\\999TAVLO", u"DSC_1000.jpg");
  // First request: 1000 is taken in 999, the wrap goes to 100, which is free.
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_0001.jpg");

  // The first request moved the counters to folder 100, so both are set again. With the folders
  // cleared, 1000 is free and is given out, which leaves 1001 behind.
  clearFolders();
  ASSERT_EQ(dcim->setFolderNumber(999, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  ASSERT_EQ(dcim->setFileNumber(1000, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), DCIM_OK);
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\999TAVLO\\DSC_1000.jpg");
  // The counter is now 1001 in folder 999: nothing is left.
  clearFolders();
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE, DCIM_EXHAUSTED), u"");
  // The refusal comes before any folder is created, so the tree cleared above stays away.
  EXPECT_FALSE(exists(kPictures));
}

// One setter call and its expected result. A refused row also has to leave the old numbers in
// place.
struct RangeCase {
  const char* name;
  // True calls setFolderNumber, false setFileNumber.
  bool folder;
  int32_t value;
  uint32_t storage;
  uint32_t kind;
  DcimResult expected;
};

class DcimCounterRange : public StorageFixture, public ::testing::WithParamInterface<RangeCase> {};

// Reads both counters before the call, so that a refusal can be shown to change neither of them,
// not just the one being set.
TEST_P(DcimCounterRange, SettersCheckTheRangeAndTheStorage) {
  const RangeCase& row = GetParam();
  int32_t fileBefore = dcim->getFileNumber(row.storage, row.kind);
  int32_t folderBefore = dcim->getFolderNumber(row.storage, row.kind);
  DcimResult result = row.folder ? dcim->setFolderNumber(row.value, row.storage, row.kind)
                                 : dcim->setFileNumber(row.value, row.storage, row.kind);
  EXPECT_EQ(result, row.expected);
  if (row.expected != DCIM_OK) {
    EXPECT_EQ(dcim->getFileNumber(row.storage, row.kind), fileBefore);
    EXPECT_EQ(dcim->getFolderNumber(row.storage, row.kind), folderBefore);
  } else {
    EXPECT_EQ(row.folder ? dcim->getFolderNumber(row.storage, row.kind) : dcim->getFileNumber(row.storage, row.kind),
              row.value);
  }
}

// File numbers end at 1000 and folder numbers run from 100 to 999; values outside give
// DCIM_INVALID_ARGUMENT. An unknown storage, or an unknown kind in phone memory, gives
// DCIM_FILE_ERROR instead. The card ignores the kind, so even 7 is accepted there.
INSTANTIATE_TEST_SUITE_P(Cases, DcimCounterRange,
                         ::testing::Values(RangeCase{"FileZero", false, 0, 0, 0, DCIM_INVALID_ARGUMENT},
                                           RangeCase{"File1001", false, 1001, 0, 0, DCIM_INVALID_ARGUMENT},
                                           RangeCase{"File1000", false, 1000, 0, 1, DCIM_OK},
                                           RangeCase{"Folder1000", true, 1000, 0, 0, DCIM_INVALID_ARGUMENT},
                                           RangeCase{"Folder99", true, 99, 1, 0, DCIM_INVALID_ARGUMENT},
                                           RangeCase{"Folder999OnTheCardWhateverTheKind", true, 999, 1, 7, DCIM_OK},
                                           RangeCase{"PhoneMemoryOtherKind", false, 5, 0, 2, DCIM_FILE_ERROR},
                                           RangeCase{"OtherStorage", true, 200, 2, 0, DCIM_FILE_ERROR}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// Changes a file counter, a folder counter and the card's counter, then checks all four
// combinations, so counters that were not touched are covered too. File numbers restart at 1 and
// folder numbers at 100.
TEST_F(DcimNumbering, ResetNumbersStartsEveryCounterAgain) {
  dcim->setFileNumber(40, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE);
  dcim->setFolderNumber(300, DCIM_STORAGE_PHONE, DCIM_KIND_CLIP);
  dcim->setFileNumber(9, DCIM_STORAGE_CARD, DCIM_KIND_PICTURE);
  dcim->resetNumbers();
  for (uint32_t storage : {0u, 1u}) {
    for (uint32_t kind : {0u, 1u}) {
      EXPECT_EQ(dcim->getFileNumber(storage, kind), 1);
      EXPECT_EQ(dcim->getFolderNumber(storage, kind), 100);
    }
  }
}

// Here an unknown kind is an invalid argument, whereas the counter setters answer DCIM_FILE_ERROR
// for it in phone memory.
TEST_F(DcimNumbering, OtherKindsAreRefused) {
  EXPECT_EQ(nextName(2, DCIM_INVALID_ARGUMENT), u"");
}

// While a request name is set it replaces the numbering, so the file counter is still 1 after two
// names.
TEST_F(DcimNumbering, ACaptureRequestNameIsUsedAsGivenWithoutTouchingTheCounters) {
  dcim->setCaptureRequestName(u"\\Temp", u"shot.jpg");
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), u"\\Temp\\shot.jpg");
  // A directory that already ends in a backslash does not get a second one.
  dcim->setCaptureRequestName(u"\\Temp\\", u"shot.jpg");
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), u"\\Temp\\shot.jpg");
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 1);
}

// The name has to be a single file name: separators, "..", a drive colon and wildcards are
// refused. The error shows up when the next name is asked for, and no numbered name is given in
// its place.
TEST_F(DcimNumbering, ACaptureRequestNameThatLeavesItsDirectoryIsRefused) {
  for (const char16_t* name : {u"..\\..\\Windows\\x.jpg", u"a\\b.jpg", u"..", u"c:x", u"a*.jpg"}) {
    dcim->setCaptureRequestName(u"\\Temp", name);
    EXPECT_EQ(nextName(DCIM_KIND_PICTURE, DCIM_INVALID_ARGUMENT), u"");
  }
  // Null for both parts drops the request and numbering resumes. It starts at DSC_0001, so the
  // refused requests used up no number.
  dcim->setCaptureRequestName(nullptr, nullptr);
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_0001.jpg");
}

TEST_F(DcimNumbering, APathTooLongForTheCallersBufferIsRefused) {
  // With 228 characters for the camera folder the full path comes to 276, more than the 260 of
  // MAX_PATH.
  std::u16string longName(228, u'x');
  dcim->setCameraFolderName(longName.c_str());
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE, DCIM_OUT_OF_MEMORY), u"");
  // The default path to DSC_0001.jpg has 54 characters, so 20 cannot hold it. The call reports an
  // error instead of cutting the path short.
  WCHAR small[20] = {};
  dcim->setCameraFolderName(nullptr);
  EXPECT_EQ(dcim->getNextFileName(DCIM_KIND_PICTURE, small, 20), DCIM_OUT_OF_MEMORY);
}

// The name replaces only the Camera level of the path; the numbered folder and the file name below
// it stay the same.
TEST_F(DcimNumbering, TheCameraFolderFollowsItsName) {
  dcim->setCameraFolderName(u"Kamera");
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), u"\\My Documents\\My Pictures\\Kamera\\100TAVLO\\DSC_0001.jpg");
  // The request created Kamera next to the usual Camera folder, so the test removes it itself.
  // Passing an error code keeps a failed removal from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(platform::deviceRoot() / "root" / "My Documents" / "My Pictures" / "Kamera", ignored);
}

TEST_F(DcimNumbering, AnUnsafeCameraFolderNameFallsBackToCamera) {
  // The name serves as one directory level, so an empty name, dot names, separators, a colon and
  // wildcards cannot stand there.
  for (const char16_t* name : {u"", u".", u"..", u"a\\b", u"a/b", u"c:", u"x*", u"x?"}) {
    dcim->setCameraFolderName(name);
    EXPECT_STREQ(reinterpret_cast<const char*>(dcim->cameraFolderName()), reinterpret_cast<const char*>(u"Camera"))
        << "for one of the unsafe names";
  }
}

// On the card both kinds go into the same folder and draw on one counter: the picture takes 1, the
// clip 2, and the counter stands at 3. The phone's counter stays at 1.
TEST_F(DcimNumbering, TheCardHasOneCounterPairForBothKinds) {
  platform::DeviceState::instance().setCardInserted(true);
  ASSERT_EQ(dcim->setStorage(DCIM_STORAGE_CARD), DCIM_OK);
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), u"\\Storage Card\\DCIM\\100TAVLO\\DSC_0001.jpg");
  EXPECT_EQ(nextName(DCIM_KIND_CLIP), u"\\Storage Card\\DCIM\\100TAVLO\\MOV_0002.3gp");
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_CARD, DCIM_KIND_PICTURE), 3);
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 1);
}

// The card is looked at again when a name is asked for, not only when the storage is chosen. Once
// it is gone the request fails and does not switch to phone memory.
TEST_F(DcimNumbering, ACardThatWentAwayGivesNoName) {
  platform::DeviceState::instance().setCardInserted(true);
  ASSERT_EQ(dcim->setStorage(DCIM_STORAGE_CARD), DCIM_OK);
  platform::DeviceState::instance().setCardInserted(false);
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE, DCIM_FILE_ERROR), u"");
}

}  // namespace
