/*
 * Checks which error code the file calls leave when they fail, and how share modes keep handles to
 * one file apart. The first part is a table: each row prepares the host folder, runs one call
 * through a lambda and names the code expected, and a single parameterised test runs them all. The
 * second part needs several handles open at once, so it is written as separate tests that hold
 * them with keep().
 */
#include <gtest/gtest.h>

#include <functional>

#include "FilesFixture.h"

namespace {

// One failing call per row: what is on the device before, the call, and the error it must leave.
struct ErrorCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits only.
  const char* name;
  std::vector<const char*> hostFiles;    // below <device>/root
  std::vector<const char*> hostFolders;  // below <device>/root
  std::function<bool()> call;            // true when the call succeeded
  DWORD expected;
};

// Joins the device fixture with the row, so every row starts on a device of its own.
class FileErrors : public FilesFixture, public testing::WithParamInterface<ErrorCase> {};

// Gives true when the file did open, as ErrorCase::call wants, so the test passes on false. An
// unexpectedly opened handle is closed at once and cannot block later calls.
bool openFails(const char16_t* path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE file = CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

TEST_P(FileErrors, CallFailsWithTheExpectedCode) {
  const ErrorCase& c = GetParam();
  // Files come with their parent folders: the row RemoveFullFolder lists just temp/a.txt and still
  // needs temp to exist.
  for (const char* file : c.hostFiles) hostFile(phone() / file);
  for (const char* folder : c.hostFolders) std::filesystem::create_directories(phone() / folder);
  // Set after the preparation and right before the call, so the code found afterwards can only
  // come from the call under test.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(c.call());
  EXPECT_EQ(GetLastError(), c.expected);
}

// Many rows come in pairs that differ in what is missing. If only the last part of the path is
// absent, the code is ERROR_FILE_NOT_FOUND; if a folder on the way is absent, it is
// ERROR_PATH_NOT_FOUND. For instance \temp\gone.jpg with temp present gives the first and
// \gone\gone.jpg gives the second. A new row should keep to that split and list every folder it
// needs, because nothing else is created for it.
const ErrorCase kErrorCases[] = {
    {"OpenMissingFile", {}, {"My Documents"},
     [] { return openFails(u"\\My Documents\\none.jpg", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING); },
     ERROR_FILE_NOT_FOUND},
    {"OpenInMissingFolder", {}, {},
     [] { return openFails(u"\\Nowhere\\none.jpg", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING); },
     ERROR_PATH_NOT_FOUND},
    {"CreateInMissingFolder", {}, {},
     [] { return openFails(u"\\Nowhere\\new.jpg", GENERIC_WRITE, 0, CREATE_ALWAYS); }, ERROR_PATH_NOT_FOUND},
    {"CreateNewOverExisting", {"a.txt"}, {},
     [] { return openFails(u"\\a.txt", GENERIC_WRITE, 0, CREATE_NEW); }, ERROR_FILE_EXISTS},
    {"TruncateMissing", {}, {}, [] { return openFails(u"\\a.txt", GENERIC_WRITE, 0, TRUNCATE_EXISTING); },
     ERROR_FILE_NOT_FOUND},
    {"OpenAFolderAsFile", {}, {"temp"}, [] { return openFails(u"\\temp", GENERIC_READ, 0, OPEN_EXISTING); },
     ERROR_ACCESS_DENIED},
    {"WriteProgramFiles", {}, {},
     [] {
       // The row puts no file in place and still expects a refusal, not a missing file: program
       // files cannot be opened for writing.
       return openFails(u"\\Program Files\\TaveloCamera\\Resources\\images.blob", GENERIC_WRITE, 0, OPEN_EXISTING);
     },
     ERROR_ACCESS_DENIED},
    {"CreateInProgramFiles", {}, {},
     [] { return openFails(u"\\Program Files\\TaveloCamera\\new.dll", GENERIC_WRITE, 0, CREATE_ALWAYS); },
     ERROR_ACCESS_DENIED},
    {"DeleteProgramFile", {}, {},
     [] { return DeleteFileW(u"\\Program Files\\TaveloCamera\\Resources\\images.blob") != FALSE; },
     ERROR_ACCESS_DENIED},
    {"DeleteMissingFile", {}, {"temp"}, [] { return DeleteFileW(u"\\temp\\gone.jpg") != FALSE; },
     ERROR_FILE_NOT_FOUND},
    {"DeleteInMissingFolder", {}, {}, [] { return DeleteFileW(u"\\gone\\gone.jpg") != FALSE; }, ERROR_PATH_NOT_FOUND},
    {"DeleteAFolder", {}, {"temp"}, [] { return DeleteFileW(u"\\temp") != FALSE; }, ERROR_ACCESS_DENIED},
    {"CreateExistingFolder", {}, {"temp"}, [] { return CreateDirectoryW(u"\\temp\\", nullptr) != FALSE; },
     ERROR_ALREADY_EXISTS},
    {"CreateFolderOverFile", {"temp"}, {}, [] { return CreateDirectoryW(u"\\temp", nullptr) != FALSE; },
     ERROR_ALREADY_EXISTS},
    {"CreateFolderInMissingParent", {}, {},
     [] { return CreateDirectoryW(u"\\My Documents\\My Pictures", nullptr) != FALSE; }, ERROR_PATH_NOT_FOUND},
    {"CreateRootFolder", {}, {}, [] { return CreateDirectoryW(u"\\", nullptr) != FALSE; }, ERROR_ALREADY_EXISTS},
    {"RemoveFullFolder", {"temp/a.txt"}, {}, [] { return RemoveDirectoryW(u"\\temp") != FALSE; },
     ERROR_DIR_NOT_EMPTY},
    {"RemoveMissingFolder", {}, {}, [] { return RemoveDirectoryW(u"\\temp") != FALSE; }, ERROR_FILE_NOT_FOUND},
    {"AttributesOfMissingFile", {}, {},
     [] { return GetFileAttributesW(u"\\missing.jpg") != INVALID_FILE_ATTRIBUTES; }, ERROR_FILE_NOT_FOUND},
    {"AttributesInMissingFolder", {}, {},
     [] { return GetFileAttributesW(u"\\missing\\a.jpg") != INVALID_FILE_ATTRIBUTES; }, ERROR_PATH_NOT_FOUND},
    {"MoveOntoExisting", {"a.txt", "b.txt"}, {}, [] { return MoveFileW(u"\\a.txt", u"\\b.txt") != FALSE; },
     ERROR_ALREADY_EXISTS},
    {"MoveMissing", {}, {}, [] { return MoveFileW(u"\\a.txt", u"\\b.txt") != FALSE; }, ERROR_FILE_NOT_FOUND},
    {"CopyOntoExistingWhenAskedNotTo", {"a.txt", "b.txt"}, {},
     [] { return CopyFileW(u"\\a.txt", u"\\b.txt", TRUE) != FALSE; }, ERROR_FILE_EXISTS},
    {"NameWithAColon", {}, {}, [] { return openFails(u"\\a:b.txt", GENERIC_WRITE, 0, CREATE_ALWAYS); },
     ERROR_INVALID_NAME},
    {"UnknownStreamDevice", {}, {}, [] { return openFails(u"XYZ9:", GENERIC_READ, 0, OPEN_EXISTING); },
     ERROR_FILE_NOT_FOUND},
    {"FindInMissingFolder", {}, {},
     [] {
       WIN32_FIND_DATAW data;
       HANDLE find = FindFirstFileW(u"\\missing\\*", &data);
       // The error must still be the one from FindFirstFileW when the test reads it, so nothing is
       // closed on this path.
       if (find == INVALID_HANDLE_VALUE) return false;
       FindClose(find);
       return true;
     },
     ERROR_PATH_NOT_FOUND},
    {"FindWithoutMatch", {"a.txt"}, {},
     [] {
       WIN32_FIND_DATAW data;
       HANDLE find = FindFirstFileW(u"\\*.jpg", &data);
       // Here the folder exists and only the pattern finds nothing, which has a code of its own,
       // unlike the missing folder in the row above.
       if (find == INVALID_HANDLE_VALUE) return false;
       FindClose(find);
       return true;
     },
     ERROR_NO_MORE_FILES},
};

// Names each test after its row instead of its index, so a failure report points straight to the
// row.
INSTANTIATE_TEST_SUITE_P(Cases, FileErrors, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

class Sharing : public FilesFixture {};

TEST_F(Sharing, ASecondWriterIsRefusedWhileTheFirstHoldsTheFile) {
  // A share mode of 0 shuts out every other open until this handle is closed, whatever access is
  // asked for.
  HANDLE first = keep(CreateFileW(u"\\clip.3gp", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  SetLastError(0xdeadbeef);
  // The other letter case must lead to the same file and so to the same lock.
  EXPECT_EQ(CreateFileW(u"\\CLIP.3GP", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  SetLastError(0xdeadbeef);
  // The reader is willing to share, but that does not help: the first handle's share mode has to
  // allow the new access too.
  EXPECT_EQ(CreateFileW(u"\\clip.3gp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  SetLastError(0xdeadbeef);
  // Deleting counts as one more access that the open handle does not share.
  EXPECT_FALSE(DeleteFileW(u"\\clip.3gp"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  release(first);
  // The lock ends with the handle that held it, so the open refused before now succeeds.
  HANDLE again = keep(CreateFileW(u"\\clip.3gp", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr));
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
}

TEST_F(Sharing, ReadersThatShareReadingOpenTogether) {
  hostFile(phone() / "a.jpg", "JPEG");
  HANDLE first = keep(CreateFileW(u"\\a.jpg", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  HANDLE second = keep(CreateFileW(u"\\a.jpg", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  SetLastError(0xdeadbeef);
  // Both readers allow others to read but not to write, so a writer is turned away while they are
  // open.
  EXPECT_EQ(CreateFileW(u"\\a.jpg", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

}  // namespace
