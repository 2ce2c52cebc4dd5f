// The card, free space and capacity, deletion, file information, the save folder, the counters in the settings
// and the storage listeners.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "StorageFixture.h"
#include "platform/wstring.h"
#include "settings/Settings.h"

namespace {

using DcimStorage = StorageFixture;

// Free space of the volume that holds path, in whole kilobytes rounded down. The tests work out
// their expected figures from it, so it has to be called after setFreeSpaceLimitKb and before the
// limit is lifted. A failed query is recorded but does not stop the test.
uint64_t freeKBOf(const char16_t* path) {
  ULARGE_INTEGER freeToCaller{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER totalFree{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(path, &freeToCaller, &total, &totalFree));
  return freeToCaller.QuadPart / 1024;
}

TEST_F(DcimStorage, TheCardIsAcceptedOnlyWhileItIsInserted) {
  EXPECT_EQ(dcim->isCardPresent(DCIM_STORAGE_CARD), DCIM_FILE_ERROR);
  // The refused choice must also leave the old one standing, so the next line still finds the
  // phone selected.
  EXPECT_EQ(dcim->setStorage(DCIM_STORAGE_CARD), DCIM_FILE_ERROR);
  EXPECT_EQ(dcim->getStorage(), DCIM_STORAGE_PHONE);
  EXPECT_EQ(dcim->isCardPresent(DCIM_STORAGE_PHONE), DCIM_OK);
  // The same DCIM object accepts the card from here on, so its presence is looked up at the time
  // of the call and not remembered from creation.
  platform::DeviceState::instance().setCardInserted(true);
  EXPECT_EQ(dcim->setStorage(DCIM_STORAGE_CARD), DCIM_OK);
  EXPECT_EQ(dcim->getStorage(), DCIM_STORAGE_CARD);
  EXPECT_EQ(dcim->setStorage(DCIM_STORAGE_PHONE), DCIM_OK);
}

TEST_F(DcimStorage, ACardWhoseNameGoesOnAfterTheConfiguredNameIsFound) {
  // DCIM read "Storage Card"; the card is then mounted under a longer name.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t name[] = u"Storage Card2";
  // REG_SZ data is sized in bytes and includes the terminator: 13 characters and the zero make 14
  // units, 28 bytes. The value is written before the card is inserted, so that the card is mounted
  // under the longer name.
  RegSetValueExW(key, u"Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
  platform::DeviceState::instance().setCardInserted(true);
  std::u16string card;
  // "Storage Card" is only the beginning of the mounted name, so an exact comparison would miss
  // the card. The answer is the name found on the device, not the configured one.
  EXPECT_EQ(dcim->findCard(&card), DCIM_OK);
  EXPECT_EQ(card, u"Storage Card2");
  std::u16string full;
  // The full path is built from the name that was found. With the configured name it would be
  // "\Storage Card\DCIM", a folder that is not on this card.
  EXPECT_EQ(dcim->getDirectory(DCIM_STORAGE_CARD, 0, true, &full), DCIM_OK);
  EXPECT_EQ(full, u"\\Storage Card2\\DCIM");
  // The registry outlives the DCIM object, so the value has to go before the next DCIM is made, or
  // that one would read the longer name.
  RegDeleteValueW(key, u"Folder");
  RegCloseKey(key);

  // A DCIM made now reads the missing value as "Storage Card", which "Storage Card" itself matches.
  DCIM::destroy();
  DCIM::create();
  // The fixture's pointer still refers to the destroyed object until the new instance is fetched.
  dcim = DCIM::instance();
  EXPECT_EQ(dcim->findCard(&card), DCIM_OK);
  EXPECT_EQ(card, u"Storage Card");
}

TEST_F(DcimStorage, ACardFolderNameThatIsNoSingleNameIsNotUsed) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A name with a backslash and a parent step would lead out of the card's own folder if it were
  // pasted into a path.
  const char16_t name[] = u"..\\Windows";
  RegSetValueExW(key, u"Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
  // The configured name is read when DCIM is made, so the object from the fixture would not notice
  // the value written above.
  DCIM::destroy();
  DCIM::create();
  dcim = DCIM::instance();
  std::u16string full;
  // No card: no path at all, rather than one made of the configured name.
  EXPECT_NE(dcim->getDirectory(DCIM_STORAGE_CARD, 0, true, &full), DCIM_OK);
  platform::DeviceState::instance().setCardInserted(true);
  ASSERT_EQ(dcim->getDirectory(DCIM_STORAGE_CARD, 0, true, &full), DCIM_OK);
  // With the configured name refused, the path falls back to the default folder name, and nothing
  // of "..\Windows" shows up in it.
  EXPECT_EQ(full, u"\\Storage Card\\DCIM");
  RegDeleteValueW(key, u"Folder");
  RegCloseKey(key);
}

// Values the settings screens never write (an old or edited registry) read as the phone, as the photo screen
// reads them: the estimate is the phone's, never a card that is not chosen.
class SaveToValues : public StorageFixture, public ::testing::WithParamInterface<DWORD> {};

TEST_P(SaveToValues, OtherThanOneMeanThePhone) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera", 0, nullptr, 0, 0, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD version = 2, saveTo = GetParam();
  RegSetValueExW(key, u"RegistryVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&version), sizeof version);
  RegSetValueExW(key, u"PROPERTY_GEN_SAVE_TO", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saveTo), sizeof saveTo);
  RegCloseKey(key);
  // The values must be in the registry before the settings are created. That is how a number the
  // settings screens do not write gets in without passing through setValue.
  Settings_Create();
  ASSERT_NE(Settings_Instance(), nullptr);
  // A limit well above the reserve makes sure that the phone has room for some pictures, so a
  // count of zero cannot come from a full disk.
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, 20000);
  uint32_t count = 0;
  // No card is inserted, so a value taken for the card would give false and a count of 0, as
  // PhotosLeftUseTheStoredPictureSettings shows. Success with a positive count means that the
  // phone was measured.
  EXPECT_TRUE(dcim->estimatePhotosLeft(&count));
  EXPECT_GT(count, 0u);
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, std::nullopt);
  Settings_Destroy();
  // The limit, the settings object and the registry key are shared by all tests of the process.
  // They are put back here so that the next parameter starts without this one's values.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera");
}

// 1 is left out because it is the one value that chooses the card. 0 is the ordinary value for the
// phone, while 2 and 5 stand for numbers with no meaning of their own.
INSTANTIATE_TEST_SUITE_P(Values, SaveToValues, ::testing::Values(0u, 2u, 5u));

TEST_F(DcimStorage, TheDirectoryQueryHasAShortAndAFullForm) {
  std::u16string path;
  // The short form is only the last folder name, the full form the path from the device's root.
  // Pictures and clips share the name "Camera" on the phone and differ in the folder above it.
  EXPECT_EQ(dcim->getDirectory(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE, false, &path), DCIM_OK);
  EXPECT_EQ(path, u"Camera");
  EXPECT_EQ(dcim->getDirectory(DCIM_STORAGE_PHONE, DCIM_KIND_CLIP, true, &path), DCIM_OK);
  EXPECT_EQ(path, u"\\My Documents\\My Videos\\Camera");
  // The short form needs no card, unlike the full form, which fails while the card is out because
  // it has to find the mounted folder first.
  EXPECT_EQ(dcim->getDirectory(DCIM_STORAGE_CARD, DCIM_KIND_PICTURE, false, &path), DCIM_OK);
  EXPECT_EQ(path, u"DCIM");
  // A storage number that is neither the phone nor the card is an invalid argument, which is a
  // different answer from the file error for a missing card.
  EXPECT_EQ(dcim->getDirectory(3, DCIM_KIND_PICTURE, false, &path), DCIM_INVALID_ARGUMENT);
}

TEST_F(DcimStorage, FreeSpaceLeavesOutTheReserve) {
  // A volume limit keeps the figure steady while other programs write to the host's disk.
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, 50000);
  // The zero on the next line must not replace this reserve. If it did, the expected figure below
  // would be 3000 KB too small.
  dcim->setReserve(3000);
  dcim->setReserve(0);  // ignored
  uint32_t freeKB = 0;
  ASSERT_EQ(dcim->getFreeKB(DCIM_STORAGE_PHONE, &freeKB), DCIM_OK);
  uint64_t volume = freeKBOf(u"\\");
  // The reserve is taken off first and the result is then capped at INT32_MAX. On a volume with
  // 50000 KB free the answer is 47000. The cap matters only from about 2 TB upwards.
  EXPECT_EQ(freeKB, std::min<uint64_t>(volume - 3000, INT32_MAX));
  EXPECT_EQ(dcim->getFreeKB(DCIM_STORAGE_CARD, &freeKB), DCIM_FILE_ERROR);
  // A failed query overwrites the phone's figure left in the variable with 0, so a caller that
  // ignores the result does not go on with an old number.
  EXPECT_EQ(freeKB, 0u);
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, std::nullopt);
}

TEST_F(DcimStorage, CapacityCountsItemsInTheSpaceLeftAboveTheReserve) {
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, 20000);
  uint64_t volume = freeKBOf(u"\\");
  // The sums below subtract 500 from an unsigned number, which would wrap to a huge value on a
  // nearly full host disk. Stopping here gives a clear failure instead.
  ASSERT_GT(volume, 600u);
  uint32_t count = 0;
  ASSERT_EQ(dcim->getCapacity(0, DCIM_STORAGE_PHONE, 300, &count), DCIM_OK);
  // No reserve is set in this test, so the default of 500 KB applies. With 20000 KB free that
  // leaves 19500 KB, or 65 items of 300 KB, and a part of an item is not counted.
  EXPECT_EQ(count, (volume - 500) / 300);
  ASSERT_EQ(dcim->getCapacity(0, DCIM_STORAGE_PHONE, 0, &count), DCIM_OK);  // at least one kilobyte an item
  EXPECT_EQ(count, volume - 500);
  // Seconds of recording: fewer than six count as none.
  ASSERT_EQ(dcim->getCapacity(1, DCIM_STORAGE_PHONE, static_cast<int32_t>((volume - 500) / 5), &count), DCIM_OK);
  // The item size was chosen so that about five seconds fit: with 19500 KB left it is 3900 KB a
  // second, and 19500 / 3900 = 5. That is under the minimum of six, so the answer is 0 and not 5.
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(dcim->getCapacity(1, DCIM_STORAGE_PHONE, static_cast<int32_t>((volume - 500) / 7), &count), DCIM_OK);
  // The same space at 2785 KB a second gives 7 seconds, which is above the minimum and is
  // reported.
  EXPECT_GE(count, 6u);
  // Less free space than the reserve of 500 KB must give no items. An unsigned 400 - 500 without a
  // check would report a huge capacity.
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, 400);
  ASSERT_EQ(dcim->getCapacity(0, DCIM_STORAGE_PHONE, 10, &count), DCIM_OK);
  EXPECT_EQ(count, 0u);
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, std::nullopt);
}

TEST_F(DcimStorage, TheCardIsMeasuredOnItsOwnVolume) {
  platform::DeviceState::instance().setCardInserted(true);
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::StorageCard, 5000);
  uint32_t count = 0;
  ASSERT_EQ(dcim->getCapacity(0, DCIM_STORAGE_CARD, 100, &count), DCIM_OK);
  // 5000 KB less the reserve of 500 KB holds 45 items of 100 KB. The lower bound of 40 accepts a
  // volume that reports up to 500 KB less than its limit.
  EXPECT_LE(count, 45u);
  EXPECT_GE(count, 40u);
  // The test body does not make this folder, yet it is there once the card has been measured.
  EXPECT_TRUE(exists(u"\\Storage Card\\DCIM"));
  uint32_t percent = 100;
  EXPECT_EQ(dcim->getUsedPercent(DCIM_STORAGE_CARD, &percent), DCIM_OK);
  EXPECT_LE(percent, 100u);
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::StorageCard, std::nullopt);
}

// One row of the size table: the picture settings as the numbers the settings store, and the
// expected size in kilobytes. The name becomes part of the test's name, so it may hold only
// letters and digits and must be unique.
struct EstimateCase {
  const char* name;
  uint32_t size;
  uint32_t quality;
  bool widescreen;
  int32_t kilobytes;
};

class DcimEstimate : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(DcimEstimate, PictureSizesComeFromTheTable) {
  const EstimateCase& row = GetParam();
  // The estimate is a static function of its three arguments, so these cases need neither a DCIM
  // object nor the fixture's folders.
  EXPECT_EQ(DCIM::estimatedPictureKB(row.size, row.quality, row.widescreen), row.kilobytes);
}

// The rows pick single cells from the table and both of its edges. Quality 3 and size 5 are one
// past the last index, and both read as 0 KB instead of reaching outside the table.
INSTANTIATE_TEST_SUITE_P(Cases, DcimEstimate,
                         ::testing::Values(EstimateCase{"ThreeMegaFine", 0, 0, false, 713},
                                           EstimateCase{"ThreeMegaFineWide", 0, 0, true, 546},
                                           EstimateCase{"OneMegaNormal", 2, 1, false, 95},
                                           EstimateCase{"VgaEconomyWide", 3, 2, true, 38},
                                           EstimateCase{"QvgaEconomy", 4, 2, false, 8},
                                           EstimateCase{"QualityOutsideTheTable", 1, 3, false, 0},
                                           EstimateCase{"SizeOutsideTheTable", 5, 0, false, 0}),
                         [](const ::testing::TestParamInfo<EstimateCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DcimStorage, PhotosLeftUseTheStoredPictureSettings) {
  Settings_Create();
  Settings* settings = Settings_Instance();
  ASSERT_NE(settings, nullptr);
  // Size 2, quality 1 and aspect ratio 0 select the cell that the OneMegaNormal row above checks,
  // 95 KB a picture.
  settings->setValue(PROPERTY_PHOTO_PICTURE_SIZE, 2, PropertyScope::Persistent);
  settings->setValue(PROPERTY_PHOTO_QUALITY, 1, PropertyScope::Persistent);
  settings->setValue(PROPERTY_PHOTO_ASPECT_RATIO, 0, PropertyScope::Persistent);
  settings->setValue(PROPERTY_GEN_SAVE_TO, 0, PropertyScope::Persistent);
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, 20000);
  uint64_t volume = freeKBOf(u"\\");
  uint32_t count = 0;
  EXPECT_TRUE(dcim->estimatePhotosLeft(&count));
  // With 20000 KB free this is 19500 / 95 = 205 pictures. A count from any other cell of the table
  // would differ, so the figure shows that the three stored settings were really used.
  EXPECT_EQ(count, (volume - 500) / 95);
  // Saving to a card that is not there: no estimate.
  settings->setValue(PROPERTY_GEN_SAVE_TO, 1, PropertyScope::Persistent);
  EXPECT_FALSE(dcim->estimatePhotosLeft(&count));
  // The count is cleared along with the failure, so the 205 from the phone does not linger as if
  // it belonged to the card.
  EXPECT_EQ(count, 0u);
  settings->setValue(PROPERTY_GEN_SAVE_TO, 0, PropertyScope::Persistent);
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, std::nullopt);
  Settings_Destroy();
}

TEST_F(DcimStorage, CountersGoIntoTheSettingsAndComeBack) {
  Settings_Create();
  ASSERT_NE(Settings_Instance(), nullptr);
  // The four numbers all differ, so a mix-up of storages, kinds or of file and folder shows up
  // below. The card's file number and the folder number for clips are left at their start values.
  dcim->setFileNumber(42, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE);
  dcim->setFolderNumber(101, DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE);
  dcim->setFileNumber(7, DCIM_STORAGE_PHONE, DCIM_KIND_CLIP);
  dcim->setFolderNumber(999, DCIM_STORAGE_CARD, DCIM_KIND_PICTURE);
  dcim->saveCounters();
  uint32_t packed = 0;
  Settings_Instance()->getValue(PROPERTY_INTERNAL_DCIM_NUM_PHOTOS, &packed, PropertyScope::Persistent);
  // Both counters share one 32-bit setting, the folder in the upper 16 bits and the file in the
  // lower: 101 * 65536 + 42 = 6619178.
  EXPECT_EQ(packed, (101u << 16) | 42u);
  Settings_Instance()->getValue(PROPERTY_EXTERNAL_DCIM_NUM, &packed, PropertyScope::Persistent);
  // The card's file number was not set, so its start value 1 is packed beside folder 999.
  EXPECT_EQ(packed, (999u << 16) | 1u);

  // Without the reset the checks below would pass on the numbers still in memory, even if nothing
  // had been read back.
  dcim->resetNumbers();
  dcim->restoreCounters();
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 42);
  EXPECT_EQ(dcim->getFolderNumber(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE), 101);
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_CLIP), 7);
  EXPECT_EQ(dcim->getFolderNumber(DCIM_STORAGE_CARD, DCIM_KIND_PICTURE), 999);

  // A stored value out of range (a fresh registry holds 0) leaves the counters at their start.
  Settings_Instance()->setValue(PROPERTY_INTERNAL_DCIM_NUM_VIDEOS, 0, PropertyScope::Persistent);
  // The clip counter still holds 7 from the first restore. Only after this reset does finding 1
  // and 100 show that the stored 0 was passed over.
  dcim->resetNumbers();
  dcim->restoreCounters();
  EXPECT_EQ(dcim->getFileNumber(DCIM_STORAGE_PHONE, DCIM_KIND_CLIP), 1);
  // 0 unpacks to folder 0 and file 0, neither of which is a usable number. The start values are
  // folder 100 and file 1.
  EXPECT_EQ(dcim->getFolderNumber(DCIM_STORAGE_PHONE, DCIM_KIND_CLIP), 100);
  Settings_Destroy();
}

TEST_F(DcimStorage, DeletingAClipAlsoDeletesItsThumbnail) {
  std::u16string folder = std::u16string(kClips) + u"\\100TAVLO";
  touch(folder, u"MOV_0001.3gp");
  touch(folder, u"MOV_0001.thm");
  touch(folder, u"MOV_0002.3gp");
  // The thumbnail has the clip's path with .thm in place of .3gp, and goes without being named by
  // the caller.
  EXPECT_TRUE(dcim->deleteMediaFile((folder + u"\\MOV_0001.3gp").c_str()));
  EXPECT_FALSE(exists(folder + u"\\MOV_0001.3gp"));
  EXPECT_FALSE(exists(folder + u"\\MOV_0001.thm"));
  // No thumbnail, and a file already gone: both count as deleted.
  EXPECT_TRUE(dcim->deleteMediaFile((folder + u"\\MOV_0002.3GP").c_str()));
  // The clip was asked for with its extension in capitals, and the file with the small one is
  // gone.
  EXPECT_FALSE(exists(folder + u"\\MOV_0002.3gp"));
  EXPECT_TRUE(dcim->deleteMediaFile((folder + u"\\MOV_0009.3gp").c_str()));
  // A null path is the one case here that fails. A path whose file does not exist succeeds,
  // because the wanted state is already reached.
  EXPECT_FALSE(dcim->deleteMediaFile(nullptr));
}

TEST_F(DcimStorage, ANameMerelyEndingIn3gpKeepsItsNeighbour) {
  std::u16string folder = std::u16string(kClips) + u"\\100TAVLO";
  touch(folder, u"my3gp");
  touch(folder, u"mythm");
  // The name ends in the letters 3gp but has no dot. Changing the last three letters without
  // looking for the dot would turn it into "mythm" and delete the unrelated neighbour.
  EXPECT_TRUE(dcim->deleteMediaFile((folder + u"\\my3gp").c_str()));
  EXPECT_FALSE(exists(folder + u"\\my3gp"));
  EXPECT_TRUE(exists(folder + u"\\mythm"));
}

TEST_F(DcimStorage, FileInformationGivesSizeKindAndDate) {
  std::u16string folder = std::u16string(kPictures) + u"\\100TAVLO";
  makeFolder(folder);
  std::u16string path = folder + u"\\DSC_0001.JPG";
  // CREATE_NEW fails if the file is already there, so a leftover from another test is noticed and
  // its size not taken for this one's.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::vector<BYTE> bytes(5000, 0x55);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  // The file was opened without sharing, so it has to be closed before anything else can open it.
  CloseHandle(file);
  DcimFileInfo info;
  ASSERT_TRUE(dcim->getFileInfo(path.c_str(), &info));
  // 5000 bytes are 4.88 KB, and the size is rounded down to whole kilobytes.
  EXPECT_EQ(info.sizeKB, 4u);
  EXPECT_EQ(info.kind, DCIM_KIND_PICTURE);
  EXPECT_FALSE(info.onCard);
  ASSERT_NE(info.dateText, nullptr);
  ASSERT_NE(info.timeText, nullptr);
  EXPECT_GT(w16len(info.dateText), 0u);
  EXPECT_FALSE(dcim->getFileInfo(nullptr, &info));
  EXPECT_FALSE(dcim->getFileInfo((folder + u"\\DSC_0002.jpg").c_str(), &info));
}

TEST_F(DcimStorage, TheSaveFolderIsOnTheVolumeOfThePicture) {
  std::u16string folder;
  // The picture itself does not exist. The folder is worked out from the path alone, and is made
  // if it is missing.
  ASSERT_EQ(dcim->getSaveFolder(u"\\My Documents\\My Pictures\\Camera\\100TAVLO\\DSC_0001.jpg", &folder), DCIM_OK);
  // The save folder lies beside the numbered folders, on the same volume as the final place. A
  // finished file can therefore get there by a rename, which between volumes would have to be a
  // copy.
  EXPECT_EQ(folder, u"\\My Documents\\My Pictures\\Camera\\.incoming");
  EXPECT_TRUE(exists(folder));
  platform::DeviceState::instance().setCardInserted(true);
  ASSERT_EQ(dcim->getSaveFolder(u"\\Storage Card\\DCIM\\100TAVLO\\DSC_0001.jpg", &folder), DCIM_OK);
  EXPECT_EQ(folder, u"\\Storage Card\\DCIM\\.incoming");
}

TEST_F(DcimStorage, LeftoversInTheSaveFoldersAreRemovedAndNeverNumbered) {
  platform::DeviceState::instance().setCardInserted(true);
  touch(std::u16string(kPictures) + u"\\.incoming", u"DSC_0001.jpg.part");
  touch(u"\\Storage Card\\DCIM\\.incoming", u"DSC_0001.jpg.part");
  // Starting from 9 makes sure that the 0 checked below was written by the refresh.
  uint32_t total = 9;
  EXPECT_EQ(dcim->refreshFileList(kDcimFilterBoth, kDcimFilterBoth, &total), DCIM_OK);
  EXPECT_EQ(total, 0u);
  dcim->cleanSaveFolders();
  EXPECT_FALSE(exists(std::u16string(kPictures) + u"\\.incoming\\DSC_0001.jpg.part"));
  EXPECT_FALSE(exists(u"\\Storage Card\\DCIM\\.incoming\\DSC_0001.jpg.part"));
  // The leftover was named after DSC_0001.jpg, but the number is still free. An unfinished file
  // does not use up a number.
  EXPECT_EQ(nextName(DCIM_KIND_PICTURE), std::u16string(kPictures) + u"\\100TAVLO\\DSC_0001.jpg");
}

TEST(DcimMediaName, OnlyOurTwelveCharacterNamesCount) {
  struct Row {
    const char16_t* name;
    uint32_t filter;
    bool valid;
    uint32_t kind;
    uint32_t number;
  };
  // Filter 0 lets pictures through, 1 clips and 2 both. Capitals do not matter, the prefix has to
  // go with the extension, and there must be exactly four digits: DSC_00001.jpg has five and
  // DSC_0001.3gp mixes the two kinds.
  const Row rows[] = {{u"DSC_0042.jpg", 2, true, 0, 42}, {u"MOV_1000.3gp", 2, true, 1, 1000},
                      {u"dsc_0001.JPG", 0, true, 0, 1},  {u"DSC_0001.jpg", 1, false, 0, 0},
                      {u"MOV_0001.3gp", 0, false, 0, 0}, {u"DSC_00a1.jpg", 2, false, 0, 0},
                      {u"DSC_0001.3gp", 2, false, 0, 0}, {u"DSC_00001.jpg", 2, false, 0, 0},
                      {u"ABC_0001.jpg", 2, false, 0, 0}, {u"MOV_9999.3gp", 1, true, 1, 9999}};
  for (const Row& row : rows) {
    // 99 is no expected kind or number, so an accepted name passes only if both outputs were
    // written.
    uint32_t kind = 99;
    uint32_t number = 99;
    EXPECT_EQ(DCIM::parseMediaName(row.name, row.filter, &kind, &number), row.valid);
    if (row.valid) {
      EXPECT_EQ(kind, row.kind);
      EXPECT_EQ(number, row.number);
    }
  }
}

// ---- Storage listeners, on a running event thread ----

class RecordingListener : public StorageListener {
 public:
  // Runs on the event thread while the test thread polls calls(), hence the lock in both.
  void onStorageChanged(BOOL inserted) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(inserted);
  }
  // Returns a copy made under the lock, so the test can compare it while further calls come in.
  std::vector<BOOL> calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }

 private:
  std::mutex m_lock;
  std::vector<BOOL> m_calls;
};

// Runs DCIM with a live EventManager, so that setting one of its two card events leads to calls on
// the listeners from another thread. The tests act as the system by setting those events
// themselves.
class DcimListeners : public ::testing::Test {
 protected:
  void SetUp() override {
    EventManager::create();
    ASSERT_NE(EventManager::instance(), nullptr);
    DCIM::create();
    dcim = DCIM::instance();
    ASSERT_NE(dcim, nullptr);
    ASSERT_NE(dcim->cardInsertedEvent(), nullptr);
    ASSERT_NE(dcim->cardRemovedEvent(), nullptr);
  }
  void TearDown() override {
    // The reverse of SetUp: DCIM goes while the event manager it was created with still exists.
    DCIM::destroy();
    EventManager::destroy();
  }
  // Polls about once a millisecond for up to 2000 rounds, so a passing test waits hardly at all
  // and a failing one ends after some seconds. The last call to done() gives the result, and so
  // catches a change during the final sleep.
  static bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }
  DCIM* dcim = nullptr;
};

TEST_F(DcimListeners, InsertAndRemoveReachEveryListenerInOrder) {
  RecordingListener first;
  RecordingListener second;
  dcim->addStorageListener(&first);
  dcim->addStorageListener(&second);
  dcim->addStorageListener(&first);  // a duplicate is ignored
  dcim->addStorageListener(nullptr);
  SetEvent(dcim->cardInsertedEvent());
  // Listeners are told in the order they were added, so once the second has heard, the first has
  // too. Waiting before the next event is set also keeps the insertion and the removal from being
  // pending together, where their order would be open.
  ASSERT_TRUE(eventually([&] { return second.calls().size() == 1; }));
  SetEvent(dcim->cardRemovedEvent());
  ASSERT_TRUE(eventually([&] { return second.calls().size() == 2; }));
  // Exactly one call for each event, although the first listener was added twice. The null that
  // was added causes no call either.
  EXPECT_EQ(first.calls(), (std::vector<BOOL>{TRUE, FALSE}));
  EXPECT_EQ(second.calls(), (std::vector<BOOL>{TRUE, FALSE}));

  dcim->removeStorageListener(&first);
  SetEvent(dcim->cardInsertedEvent());
  ASSERT_TRUE(eventually([&] { return second.calls().size() == 3; }));
  // The second listener has its third call by now, so a call to the removed first one would
  // already have been recorded.
  EXPECT_EQ(first.calls().size(), 2u);
  // DCIM keeps plain pointers, and the listeners are locals that end before TearDown destroys
  // DCIM. They have to be taken out first.
  dcim->removeStorageListener(&second);
}

// A picture being written to the card when it was pulled leaves its temporary file there; it goes when the card
// comes back, before anybody is told of the card, and the pictures beside it stay.
TEST_F(DcimListeners, TheCardsUnfinishedPicturesGoWhenItComesBack) {
  platform::DeviceState::instance().setCardInserted(true);
  const std::u16string folder = u"\\Storage Card\\DCIM\\.incoming";
  // CreateDirectoryW makes a single level, so the parent has to come first.
  CreateDirectoryW(u"\\Storage Card\\DCIM", nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::u16string leftover = folder + u"\\1234-1.part";
  const std::u16string picture = u"\\Storage Card\\DCIM\\DSC_0001.jpg";
  for (const std::u16string& name : {leftover, picture}) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  platform::DeviceState::instance().setCardInserted(false);
  platform::DeviceState::instance().setCardInserted(true);
  RecordingListener listener;
  dcim->addStorageListener(&listener);
  SetEvent(dcim->cardInsertedEvent());
  // Cleaning comes before the listeners are told, so the files can be checked right after the
  // first call without another wait.
  ASSERT_TRUE(eventually([&] { return listener.calls().size() == 1; }));
  EXPECT_EQ(GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(picture.c_str()), INVALID_FILE_ATTRIBUTES);
  dcim->removeStorageListener(&listener);
  DeleteFileW(picture.c_str());
  platform::DeviceState::instance().setCardInserted(false);
}

TEST_F(DcimListeners, TheTableGrowsPastItsFirstFiveSlots) {
  // The vector is built at its final size because a listener holds a mutex and can be neither
  // copied nor moved. It also must not grow later, since DCIM keeps the addresses of its elements.
  std::vector<RecordingListener> listeners(12);
  for (RecordingListener& listener : listeners) dcim->addStorageListener(&listener);
  SetEvent(dcim->cardRemovedEvent());
  ASSERT_TRUE(eventually([&] { return listeners.back().calls().size() == 1; }));
  for (RecordingListener& listener : listeners) {
    // Exactly one call each shows that growing the table from 5 slots to hold 12 listeners neither
    // lost an entry nor entered one twice.
    EXPECT_EQ(listener.calls(), std::vector<BOOL>{FALSE});
    dcim->removeStorageListener(&listener);
  }
}

}  // namespace
