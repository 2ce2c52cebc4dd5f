/*
 * Tests the Win32-style file functions against a removable storage card, per-volume space limits
 * and named stream devices. The tests change the device through the DeviceState singleton, call
 * the file API with phone paths, then look through card() and phone() at the host folders to see
 * where the data really landed. Because that state is shared by the whole process, a test relies
 * on the card being out until it calls insert(), and limits have to be lifted again after use.
 * Failures are checked by return value and last error together.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FilesFixture.h"
#include "platform/devicedrivers.h"
#include "platform/registry.h"

namespace {

using platform::DeviceState;
using platform::Volume;

class StorageCard : public FilesFixture {
 protected:
  void insert() { DeviceState::instance().setCardInserted(true); }
  void remove() { DeviceState::instance().setCardInserted(false); }
};

TEST_F(StorageCard, WithoutACardThereIsNoCardAndNoCardFolder) {
  WIN32_FIND_DATAW data;
  // A marker no call here is expected to set: without it, an error left by an earlier call could
  // satisfy the next check.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(FindFirstFlashCard(&data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateDirectoryW(u"\\Storage Card\\DCIM", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card"), INVALID_FILE_ATTRIBUTES);
  SetLastError(0xdeadbeef);
  // Another spelling of the card's name must be refused too, not created as an ordinary folder in
  // phone memory.
  EXPECT_FALSE(CreateDirectoryW(u"\\STORAGE CARD", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Both spellings are looked for because the host's file system may be case-sensitive.
  EXPECT_FALSE(std::filesystem::exists(phone() / "Storage Card"));
  EXPECT_FALSE(std::filesystem::exists(phone() / "STORAGE CARD"));
}

TEST_F(StorageCard, AnInsertedCardIsAVolumeOfItsOwn) {
  insert();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFlashCard(&data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"Storage Card");
  // The temporary attribute next to the directory one is what tells a card from an ordinary
  // folder.
  EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));
  SetLastError(0xdeadbeef);
  // There is one card, so the enumeration ends after its first entry.
  EXPECT_FALSE(FindNextFlashCard(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));

  // Lower case and a trailing backslash must both lead to the same card folder.
  ASSERT_TRUE(CreateDirectoryW(u"\\storage card\\DCIM\\", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(card() / "DCIM"));
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card"),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));

  WIN32_FIND_DATAW entry;
  HANDLE root = FindFirstFileW(u"\\*", &entry);
  ASSERT_NE(root, INVALID_HANDLE_VALUE);
  bool listed = false;
  do {
    // The entry counts only if it carries the temporary attribute, so a plain folder of that name
    // in the root would not pass.
    if (std::u16string(entry.cFileName) == u"Storage Card") listed = (entry.dwFileAttributes & FILE_ATTRIBUTE_TEMPORARY);
  } while (FindNextFileW(root, &entry));
  FindClose(root);
  EXPECT_TRUE(listed);
}

TEST_F(StorageCard, TheFolderNameComesFromTheRegistry) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t name[] = u"Storage Card2";
  // The size is in bytes and includes the terminator: 13 characters and the null make 14 units, 28
  // bytes.
  ASSERT_EQ(RegSetValueExW(key, u"Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name),
            ERROR_SUCCESS);
  RegCloseKey(key);
  insert();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFlashCard(&data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(std::u16string(data.cFileName), u"Storage Card2");
  EXPECT_TRUE(CreateDirectoryW(u"\\Storage Card2\\DCIM", nullptr));
  // Only the name seen by programs changes; the host folder behind the card stays the same.
  EXPECT_TRUE(std::filesystem::is_directory(card() / "DCIM"));
}

// The name is kept between file calls, so a change of it must reach the very next call, and so must the card's
// coming and going.
TEST_F(StorageCard, ANewFolderNameAndTheCardsComingAndGoingReachTheNextCall) {
  insert();
  EXPECT_TRUE(CreateDirectoryW(u"\\Storage Card\\A", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(card() / "A"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t name[] = u"SD";
  ASSERT_EQ(RegSetValueExW(key, u"Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name),
            ERROR_SUCCESS);
  // No reinsertion happens between the registry write and this call, so a name cached from the
  // first call would fail here.
  EXPECT_TRUE(CreateDirectoryW(u"\\SD\\B", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(card() / "B"));
  // The old name is an ordinary folder of the phone memory now.
  EXPECT_TRUE(CreateDirectoryW(u"\\Storage Card", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(phone() / "Storage Card"));
  DeviceState::instance().setCardInserted(false);
  SetLastError(0xdeadbeef);
  // With the card out, the SD name leads nowhere, and the path must not fall through to phone
  // memory.
  EXPECT_FALSE(CreateDirectoryW(u"\\SD\\C", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  insert();
  EXPECT_TRUE(CreateDirectoryW(u"\\SD\\C", nullptr));
  // Without the value the name falls back to "Storage Card". Phone memory also has a folder of
  // that name by now, but C was created only on the card, so finding it shows that the card takes
  // precedence.
  ASSERT_EQ(RegDeleteValueW(key, u"Folder"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(GetFileAttributesW(u"\\Storage Card\\C"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(StorageCard, RemovalMakesOpenFilesFailAndWritesNothingElsewhere) {
  insert();
  ASSERT_TRUE(CreateDirectoryW(u"\\Storage Card\\DCIM", nullptr));
  HANDLE clip = keep(CreateFileW(u"\\Storage Card\\DCIM\\MOV_0001.3gp", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(clip, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(clip, "head", 4, &done, nullptr));

  remove();
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteFile(clip, "tail", 4, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  // The count was 4 after the first write, so 0 shows that the failed call reset it.
  EXPECT_EQ(done, 0u);
  char buffer[4];
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ReadFile(clip, buffer, 4, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  SetLastError(0xdeadbeef);
  // Even a seek, which transfers no data, fails once the card is gone. The last error is checked
  // as well because the returned value could also be the low half of a valid position.
  EXPECT_EQ(SetFilePointer(clip, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card\\DCIM\\MOV_0001.3gp"), INVALID_FILE_ATTRIBUTES);

  // A card inserted again does not bring old handles back.
  insert();
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteFile(clip, "tail", 4, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  release(clip);
  // Neither attempt to write "tail" reached the card, before or after the reinsertion.
  EXPECT_EQ(hostContent(card() / "DCIM" / "MOV_0001.3gp"), "head");
  EXPECT_FALSE(std::filesystem::exists(phone() / "Storage Card"));
}

// The armed pull waits for a write to the card (phone-memory writes pass it by), cuts that write short and
// takes the card out; it happens once.
TEST_F(StorageCard, ACardPulledDuringAWriteLeavesPartOfItAndFails) {
  insert();
  HANDLE phoneFile = keep(CreateFileW(u"\\a.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  HANDLE cardFile = keep(CreateFileW(u"\\Storage Card\\b.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_NE(phoneFile, INVALID_HANDLE_VALUE);
  ASSERT_NE(cardFile, INVALID_HANDLE_VALUE);
  // Armed after both files are open, and the generation is read after that, so the difference
  // checked below comes from the pull alone.
  DeviceState::instance().setCardPullOnNextWrite(true);
  const uint64_t generation = DeviceState::instance().cardGeneration();
  char bytes[100] = {};
  DWORD done = 0;
  // A phone-memory write goes through whole and leaves the pull armed.
  EXPECT_TRUE(WriteFile(phoneFile, bytes, sizeof bytes, &done, nullptr));
  EXPECT_TRUE(DeviceState::instance().cardInserted());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteFile(cardFile, bytes, sizeof bytes, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  // Half of the 100 bytes arrive, and the failing call still reports them; the host file has the
  // same length.
  EXPECT_EQ(done, 50u);
  EXPECT_EQ(std::filesystem::file_size(card() / "b.bin"), 50u);
  EXPECT_FALSE(DeviceState::instance().cardInserted());
  EXPECT_EQ(DeviceState::instance().cardGeneration(), generation + 1);

  insert();
  HANDLE again = keep(CreateFileW(u"\\Storage Card\\c.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  // The same 100 bytes now succeed with the card staying in, which shows the pull was used up.
  EXPECT_TRUE(WriteFile(again, bytes, sizeof bytes, &done, nullptr));
  EXPECT_TRUE(DeviceState::instance().cardInserted());
}

TEST_F(StorageCard, RemovalByAnotherProcessIsNoticed) {
  insert();
  HANDLE file = keep(CreateFileW(u"\\Storage Card\\a.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Another process of the device rewrites the state file; this process has not been told.
  std::string state = hostContent(m_root / "device.conf");
  size_t at = state.find("cardInserted=1");
  ASSERT_NE(at, std::string::npos);
  // The text searched for is 14 characters long and so is its replacement, so the rest of the
  // state stays as it was.
  state.replace(at, 14, "cardInserted=0");
  // The temporary stream closes at the end of this statement, so the content is complete before
  // the rename puts it in place of the old state.
  std::ofstream(m_root / "device.conf.new") << state << "cardGeneration=99\n";
  std::filesystem::rename(m_root / "device.conf.new", m_root / "device.conf");
  DWORD done = 0;
  SetLastError(0xdeadbeef);
  // Nothing calls DeviceState in between: the write itself has to notice the changed file.
  EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

// Lifts both volumes' limits after each test, since they live in the singleton and would otherwise
// shrink the volumes for later tests. An empty optional means no limit.
class FreeSpace : public StorageCard {
 protected:
  void TearDown() override {
    DeviceState::instance().setFreeSpaceLimitKb(Volume::StorageCard, std::nullopt);
    DeviceState::instance().setFreeSpaceLimitKb(Volume::PhoneMemory, std::nullopt);
    StorageCard::TearDown();
  }
};

TEST_F(FreeSpace, ALimitCapsTheVolumeAndCountsItsFiles) {
  insert();
  DeviceState::instance().setFreeSpaceLimitKb(Volume::StorageCard, 100);
  // Put there on the host, not through the file API, so usage has to come from what the folder
  // holds: 100 KB less 30 KB leaves 70 KB.
  hostFile(card() / "DCIM" / "old.jpg", std::string(30 * 1024, 'x'));
  ULARGE_INTEGER freeToCaller{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\Storage Card\\", &freeToCaller, &total, &free));
  EXPECT_EQ(total.QuadPart, 100u * 1024);
  EXPECT_EQ(freeToCaller.QuadPart, 70u * 1024);
  EXPECT_EQ(free.QuadPart, 70u * 1024);
  // A folder inside the card answers for its volume, and the outputs the caller does not want may
  // be null.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\Storage Card\\DCIM", &freeToCaller, nullptr, nullptr));
  EXPECT_EQ(freeToCaller.QuadPart, 70u * 1024);

  // The phone memory is another volume: the card's limit does not apply to it.
  ULARGE_INTEGER phoneFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &phoneFree, nullptr, nullptr));
  EXPECT_GT(phoneFree.QuadPart, 70u * 1024);
}

TEST_F(FreeSpace, AWriteBeyondTheLimitWritesWhatFitsAndFails) {
  DeviceState::instance().setFreeSpaceLimitKb(Volume::PhoneMemory, 8);
  HANDLE file = keep(CreateFileW(u"\\big.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string block(6 * 1024, 'b');
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  // The first 6 KB leave 2 KB of the 8 KB limit, so the second block is cut to 2 KB, and the file
  // ends at 8 KB.
  EXPECT_EQ(written, 2u * 1024);
  EXPECT_EQ(GetFileSize(file, nullptr), 8u * 1024);
  // Overwriting in place needs no new space.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_TRUE(WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
  ULARGE_INTEGER freeToCaller{};
  // A null path asks about phone memory, which is still full after the overwrite.
  ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, &freeToCaller, nullptr, nullptr));
  EXPECT_EQ(freeToCaller.QuadPart, 0u);
}

TEST_F(FreeSpace, AMissingFolderHasNoFreeSpace) {
  ULARGE_INTEGER freeToCaller{};
  SetLastError(0xdeadbeef);
  // No card is inserted here, so the call must fail and not report phone memory's space instead.
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\Storage Card\\", &freeToCaller, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A stand-in backlight driver that remembers what it was told.
class FakeBacklight : public platform::StreamDevice {
 public:
  // Accepts exactly four bytes of input and refuses before recording, so the list holds accepted
  // calls only, in order.
  BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (inSize != 4 || !in) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    DWORD level = 0;
    std::memcpy(&level, in, 4);
    calls.push_back({code, level});
    *returned = 0;
    return TRUE;
  }
  std::vector<std::pair<DWORD, DWORD>> calls;
};

TEST_F(FilesFixture, StreamDevicesOpenByNameAndTakeControlCodes) {
  auto backlight = std::make_shared<FakeBacklight>();
  platform::registerStreamDevice(u"BKL1:", backlight);
  HANDLE device = CreateFileW(u"bkl1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  // Starts at 7 so that the 0 checked below must have been written by the driver.
  DWORD level = 10, returned = 7;
  EXPECT_TRUE(DeviceIoControl(device, 8, &level, 4, nullptr, 0, &returned, nullptr));
  EXPECT_TRUE(DeviceIoControl(device, 7, &level, 4, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(returned, 0u);
  SetLastError(0xdeadbeef);
  // Two bytes are too short for a level; the refusal and its error must reach the caller through
  // DeviceIoControl.
  EXPECT_FALSE(DeviceIoControl(device, 7, &level, 2, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(device));
  platform::unregisterStreamDevice(u"BKL1:");
  // The test's own shared pointer keeps the driver alive after unregistering. The refused third
  // call is absent.
  EXPECT_EQ(backlight->calls, (std::vector<std::pair<DWORD, DWORD>>{{8, 10}, {7, 10}}));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateFileW(u"BKL1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
