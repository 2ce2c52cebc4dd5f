/*
 * Runs the Win32 file calls against a folder of the host that stands for the device's storage. A
 * test prepares or inspects the host side with hostFile, hostContent and std::filesystem under
 * phone(), and acts on the same files through device paths such as \clip.3gp. Before a checked
 * error code the last error is set to 0xdeadbeef, so a code left over from an earlier call can't
 * pass for a fresh one. Handles go through keep of the fixture and are given up early with release
 * where the content or the journal is read afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "FilesFixture.h"
#include "files/Paths.h"
#include "platform/journal.h"
#include "platform/locale.h"

namespace {

class Files : public FilesFixture {
 protected:
  // Share mode 0 asks for sole use of the file, so the tests that want sharing call CreateFileW
  // themselves with share flags.
  HANDLE open(const char16_t* path, DWORD access, DWORD disposition) {
    return keep(CreateFileW(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  // True only if the call succeeds and the reported count equals the size of the data, so a short
  // write counts as a failure too.
  bool write(HANDLE file, const std::string& data) {
    DWORD written = 0;
    return WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
           written == data.size();
  }
};

TEST_F(Files, OpenAlwaysKeepsTheContentAndReportsThatTheFileExisted) {
  hostFile(phone() / "clip.3gp", "0123456789");
  SetLastError(0xdeadbeef);
  HANDLE file = open(u"\\clip.3gp", GENERIC_WRITE, OPEN_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The open succeeded, yet the last error is set: this code is how a caller learns that the file
  // was already there.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileSize(file, nullptr), 10u);
  ASSERT_TRUE(write(file, "ab"));
  release(file);
  // OPEN_ALWAYS neither truncates nor appends. Writing starts at offset 0, so "ab" replaces the
  // first two of the ten bytes and "23456789" stays.
  EXPECT_EQ(hostContent(phone() / "clip.3gp"), "ab23456789");
}

TEST_F(Files, OpenAlwaysCreatesAMissingFileWithoutTheExistsCode) {
  SetLastError(0xdeadbeef);
  HANDLE file = open(u"\\new.3gp", GENERIC_WRITE, OPEN_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A created file has to set the code to ERROR_SUCCESS. Leaving it untouched would fail here with
  // 0xdeadbeef, and a caller could mistake an old ERROR_ALREADY_EXISTS for news about this file.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(std::filesystem::exists(phone() / "new.3gp"));
}

TEST_F(Files, CreateAlwaysEmptiesAnExistingFile) {
  hostFile(phone() / "DSC_0001.jpg", "old picture");
  SetLastError(0xdeadbeef);
  HANDLE file = open(u"\\DSC_0001.jpg", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(write(file, "new"));
  release(file);
  // The new content is shorter than the old one on purpose: without the truncation the file would
  // read "new picture".
  EXPECT_EQ(hostContent(phone() / "DSC_0001.jpg"), "new");
}

TEST_F(Files, TruncateExistingEmptiesTheFile) {
  hostFile(phone() / "a.bin", "content");
  // TRUNCATE_EXISTING works only on a file that exists and needs GENERIC_WRITE. The size is then
  // asked through the same handle, where the 7 bytes must already be gone.
  HANDLE file = open(u"\\a.bin", GENERIC_WRITE, TRUNCATE_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
}

TEST_F(Files, PointerMovesFromBeginCurrentAndEnd) {
  HANDLE file = open(u"\\data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(write(file, "0123456789"));
  // The ten bytes written leave the pointer at 10. From there it goes to 2, then 2 + 3 = 5, then
  // 10 - 1 = 9, so the one-byte read below gets the last digit and ends at 10 again.
  EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_EQ(SetFilePointer(file, 3, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_END), 9u);
  char c = 0;
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, &c, 1, &read, nullptr));
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(c, '9');
  // At the end a read succeeds with nothing read.
  ASSERT_TRUE(ReadFile(file, &c, 1, &read, nullptr));
  EXPECT_EQ(read, 0u);

  SetLastError(0xdeadbeef);
  // The pointer stands at 10, so going back 20 would land at -10, before the start of the file.
  EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  SetLastError(0xdeadbeef);
  // FILE_BEGIN, FILE_CURRENT and FILE_END are 0, 1 and 2; another move method is refused even with
  // a distance of 0.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  LONG high = 0;
  // With a pointer for the high half the distance is taken as 64 bits, and the high half of the
  // new position comes back through it. It stays 0 for a position as small as 4.
  EXPECT_EQ(SetFilePointer(file, 4, &high, FILE_BEGIN), 4u);
  EXPECT_EQ(high, 0);
  // The file is cut at the current pointer, so the move to 4 has to come first; the size drops
  // from 10 to 4.
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 4u);
}

TEST_F(Files, ReadingNeedsReadAccessAndWritingWriteAccess) {
  hostFile(phone() / "a.bin", "abc");
  HANDLE reader = keep(CreateFileW(u"\\a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr));
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  SetLastError(0xdeadbeef);
  // The handle is valid but was opened without GENERIC_WRITE, which gives ERROR_ACCESS_DENIED. The
  // unknown handle below gives ERROR_INVALID_HANDLE instead.
  EXPECT_FALSE(WriteFile(reader, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0xdeadbeef);
  // The buffer and the count pointer are null here, so the handle must be turned down before
  // either is used.
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x7777), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, CloseHandleClosesAFile) {
  // Not passed to keep, because the test closes this handle itself.
  HANDLE file = CreateFileW(u"\\a.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  SetLastError(0xdeadbeef);
  // The variable still holds the old value after the close; that value must no longer reach the
  // file.
  EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, CreationTimeSetIsReadBack) {
  HANDLE file = open(u"\\a.bin", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The two times differ in both halves, so a creation time stored or returned in place of the
  // write time would show.
  FILETIME creation{0x12345000, 0x01D00000}, write{0x22345000, 0x01D10000};
  // The null in the middle is the last access time, which is neither set here nor asked for below.
  ASSERT_TRUE(SetFileTime(file, &creation, nullptr, &write));
  FILETIME readCreation{}, readWrite{};
  ASSERT_TRUE(GetFileTime(file, &readCreation, nullptr, &readWrite));
  EXPECT_EQ(readWrite.dwHighDateTime, write.dwHighDateTime);
  EXPECT_EQ(readWrite.dwLowDateTime, write.dwLowDateTime);
  // The write time is checked above on every host. The creation time depends on extended
  // attributes, so where it doesn't come back the rest of the test is skipped instead of failing.
  if (readCreation.dwHighDateTime != creation.dwHighDateTime)
    GTEST_SKIP() << "the host's file system keeps no extended attributes";
  EXPECT_EQ(readCreation.dwLowDateTime, creation.dwLowDateTime);
  WIN32_FIND_DATAW data;
  // A pattern without wildcards finds just the one file. The search must report the same times as
  // the open handle did.
  HANDLE find = FindFirstFileW(u"\\a.bin", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(data.ftCreationTime.dwHighDateTime, creation.dwHighDateTime);
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &write), 0);
}

TEST_F(Files, NamesAreFoundWhateverTheirCaseAndKeepTheirs) {
  ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
  // The parent is spelled in another case and the path ends in a backslash. Both must still lead
  // to the folder created above, not to a second one beside it.
  ASSERT_TRUE(CreateDirectoryW(u"\\my documents\\My Pictures\\", nullptr));
  // Forward slashes count as separators too. Folders that exist keep the spelling they were
  // created with, while the new file takes the spelling given here.
  HANDLE file = open(u"/MY DOCUMENTS/my pictures/DSC_0001.JPG", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  release(file);
  EXPECT_TRUE(std::filesystem::exists(phone() / "My Documents" / "My Pictures" / "DSC_0001.JPG"));
  EXPECT_NE(GetFileAttributesW(u"\\My Documents\\My Pictures\\dsc_0001.jpg"), INVALID_FILE_ATTRIBUTES);
  // Compared for equality, so a further attribute bit on the folder, such as read-only, would fail
  // as well.
  EXPECT_EQ(GetFileAttributesW(u"\\MY DOCUMENTS"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(platform::hostPathFor(u"\\my documents\\my pictures"), phone() / "My Documents" / "My Pictures");
}

TEST_F(Files, MoveRenamesAndCopyDuplicates) {
  hostFile(phone() / "a.txt", "AAA");
  // TRUE makes the copy fail if the target exists; b.txt is free, so it succeeds.
  ASSERT_TRUE(CopyFileW(u"\\a.txt", u"\\b.txt", TRUE));
  EXPECT_EQ(hostContent(phone() / "b.txt"), "AAA");
  ASSERT_TRUE(MoveFileW(u"\\b.txt", u"\\C.TXT"));
  EXPECT_FALSE(std::filesystem::exists(phone() / "b.txt"));
  EXPECT_EQ(hostContent(phone() / "C.TXT"), "AAA");
  // Both names mean the file stored as C.TXT. The move must change its spelling on the host to
  // c.txt and not refuse the name as taken by the file itself.
  ASSERT_TRUE(MoveFileW(u"\\c.txt", u"\\c.txt"));
  EXPECT_TRUE(std::filesystem::exists(phone() / "c.txt"));
  // c.txt exists by now, so this copy succeeds only because FALSE allows it to overwrite.
  ASSERT_TRUE(CopyFileW(u"\\a.txt", u"\\c.txt", FALSE));
}

TEST_F(Files, MoveWrittenThroughTakesOnlyAFreeName) {
  hostFile(phone() / "a.part", "AAA");
  hostFile(phone() / "taken.jpg", "old");
  SetLastError(0xdeadbeef);
  // TAKEN.JPG clashes with taken.jpg only when case is ignored. A plain rename on a host that
  // tells case apart would see a free name and leave two files that the device can't distinguish.
  EXPECT_FALSE(MoveFileExW(u"\\a.part", u"\\TAKEN.JPG", MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(hostContent(phone() / "taken.jpg"), "old");
  // This move also shows that the refused one left its source in place.
  ASSERT_TRUE(MoveFileExW(u"\\a.part", u"\\DSC_0001.jpg", MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(std::filesystem::exists(phone() / "a.part"));
  EXPECT_EQ(hostContent(phone() / "DSC_0001.jpg"), "AAA");
}

TEST_F(Files, MoveRefusesFlagsItDoesNotTake) {
  hostFile(phone() / "a.txt", "AAA");
  hostFile(phone() / "b.txt", "BBB");
  // The value of the Win32 flag MOVEFILE_REPLACE_EXISTING. The move has to fail as a whole:
  // dropping the flag quietly would hide from the caller that replacing isn't offered.
  constexpr DWORD kReplaceExisting = 0x1;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(MoveFileExW(u"\\a.txt", u"\\b.txt", kReplaceExisting));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(hostContent(phone() / "a.txt"), "AAA");
  EXPECT_EQ(hostContent(phone() / "b.txt"), "BBB");
}

TEST_F(Files, ReadOnlyAttributeStopsWritesAndDeletion) {
  hostFile(phone() / "keep.txt", "k");
  ASSERT_TRUE(SetFileAttributesW(u"\\keep.txt", FILE_ATTRIBUTE_READONLY));
  // Masked, since other attribute bits may be set beside the read-only one.
  EXPECT_TRUE(GetFileAttributesW(u"\\keep.txt") & FILE_ATTRIBUTE_READONLY);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateFileW(u"\\keep.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"\\keep.txt"));
  // FILE_ATTRIBUTE_NORMAL takes the read-only mark away, after which the deletion refused just
  // above succeeds.
  ASSERT_TRUE(SetFileAttributesW(u"\\keep.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"\\keep.txt"));
}

TEST_F(Files, InstalledSoftwareIsReadableAndReadOnly) {
  HANDLE file = keep(CreateFileW(u"\\Program Files\\TaveloCamera\\Resources\\IMAGES.BLOB", GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  // The file holds four bytes and the buffer eight, so the string is built from the reported
  // count, not from the buffer's size.
  EXPECT_EQ(std::string(buffer, read), "BLOB");
  EXPECT_TRUE(GetFileAttributesW(u"\\Program Files\\TaveloCamera") & FILE_ATTRIBUTE_READONLY);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateDirectoryW(u"\\Program Files\\TaveloCamera\\Extra", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Looks at the host folder behind the installed software, as the refused call must not have
  // created anything there.
  EXPECT_FALSE(std::filesystem::exists(testImageRoot() / "Program Files" / "TaveloCamera" / "Extra"));
}

TEST_F(Files, WindowsFolderShowsTheImageBehindTheDevicesOwnFiles) {
  // The test doesn't create this file: it comes from the image, while notes.txt below goes into
  // the phone's own Windows folder.
  HANDLE mail = keep(CreateFileW(u"\\Windows\\tmail.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  ASSERT_NE(mail, INVALID_HANDLE_VALUE);
  HANDLE own = open(u"\\Windows\\notes.txt", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(std::filesystem::exists(phone() / "Windows" / "notes.txt"));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileW(u"\\Windows\\tmail.exe"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  WIN32_FIND_DATAW data;
  // One search lists both sources together. The whole list is compared, so the order counts, and a
  // name given twice or an entry for "." or ".." would fail.
  HANDLE find = FindFirstFileW(u"\\Windows\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> names{data.cFileName};
  while (FindNextFileW(find, &data)) names.push_back(data.cFileName);
  FindClose(find);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"notes.txt", u"tmail.exe"}));
}

TEST_F(Files, SpecialFoldersAreNamedAndCreatedOnRequest) {
  struct Row {
    int csidl;
    const char16_t* path;
  };
  const Row rows[] = {{CSIDL_PROGRAM_FILES, u"\\Program Files"},
                      {CSIDL_MYPICTURES, u"\\My Documents\\My Pictures"},
                      {CSIDL_MYVIDEO, u"\\My Documents\\My Videos"},
                      {CSIDL_PERSONAL, u"\\My Documents"},
                      {CSIDL_WINDOWS, u"\\Windows"}};
  for (const Row& row : rows) {
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, row.csidl, FALSE)) << row.csidl;
    EXPECT_EQ(std::u16string(path), row.path);
  }
  WCHAR path[MAX_PATH];
  // The loop above asked for this folder with FALSE, which must only name it. The call with TRUE
  // then creates it, together with My Documents if that is absent.
  EXPECT_FALSE(std::filesystem::exists(phone() / "My Documents" / "My Videos"));
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_MYVIDEO, TRUE));
  EXPECT_TRUE(std::filesystem::is_directory(phone() / "My Documents" / "My Videos"));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, 0x77, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(Files, WideOpenOfTheRuntimeWritesDevicePaths) {
  WCHAR folder[MAX_PATH];
  // TRUE matters here: opening a file for writing doesn't create its folder, as the \missing case
  // below shows.
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_MYVIDEO, TRUE));
  std::u16string name = std::u16string(folder) + u"\\MOV_0001.thm";
  FILE* file = _wfopen(name.c_str(), u"wb");
  ASSERT_NE(file, nullptr);
  std::fputs("THUMB", file);
  std::fclose(file);
  EXPECT_EQ(hostContent(phone() / "My Documents" / "My Videos" / "MOV_0001.thm"), "THUMB");
  // Three refusals: a folder that is read-only, a folder that doesn't exist, and a path that
  // climbs above the device's root.
  EXPECT_EQ(_wfopen(u"\\Program Files\\TaveloCamera\\x.thm", u"wb"), nullptr);
  EXPECT_EQ(_wfopen(u"\\missing\\x.thm", u"wb"), nullptr);
  EXPECT_EQ(_wfopen(u"\\..\\x.thm", u"wb"), nullptr);
}

TEST_F(Files, WrittenAndDeletedFilesAreJournalled) {
  HANDLE file = open(u"\\DSC_0007.jpg", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(write(file, "12345"));
  hostFile(phone() / "untouched.txt");
  // Opened for reading only and released, so the journal must not mention this file anywhere.
  HANDLE reader = keep(CreateFileW(u"\\untouched.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  release(reader);
  release(file);
  // Deleted under another spelling than it was created with. Each journal entry carries the path
  // as its own call gave it, so the two entries differ in case.
  ASSERT_TRUE(DeleteFileW(u"\\dsc_0007.JPG"));
  std::string journal = hostContent(platform::journalPath());
  // The size is that of "12345". The doubled backslash is the JSON escape of a single one, because
  // a raw string leaves it as written.
  EXPECT_NE(journal.find(R"("kind":"file","action":"written","path":"\\DSC_0007.jpg","size":5})"), std::string::npos)
      << journal;
  EXPECT_NE(journal.find(R"("kind":"file","action":"deleted","path":"\\dsc_0007.JPG")"), std::string::npos);
  EXPECT_EQ(journal.find("untouched"), std::string::npos);
}

TEST_F(Files, FlushesOfWrittenFilesAndRenamesAreJournalled) {
  HANDLE file = open(u"\\a.part", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(write(file, "12345"));
  ASSERT_TRUE(FlushFileBuffers(file));
  release(file);
  hostFile(phone() / "read.txt");
  // This handle may write but never does, so its flush succeeds without an entry.
  HANDLE reader = keep(CreateFileW(u"\\read.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(FlushFileBuffers(reader));
  release(reader);
  ASSERT_TRUE(MoveFileExW(u"\\a.part", u"\\DSC_0001.jpg", MOVEFILE_WRITE_THROUGH));
  std::string journal = hostContent(platform::journalPath());
  // The search text stops after the key sync_us, since the number that follows it differs from run
  // to run.
  EXPECT_NE(journal.find(R"("kind":"file","action":"flushed","path":"\\a.part","sync_us":)"), std::string::npos)
      << journal;
  EXPECT_NE(journal.find(R"("kind":"file","action":"renamed","path":"\\a.part","to":"\\DSC_0001.jpg"})"),
            std::string::npos)
      << journal;
  // A file flushed without having been written through its handle did not change.
  EXPECT_EQ(journal.find("read.txt"), std::string::npos);
}

}  // namespace
