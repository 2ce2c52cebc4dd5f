/*
 * Runs the device's name search over folders filled on the host and compares the names found,
 * order included. findAll carries one search from the first match to its end; the table of
 * patterns and the later tests share it. The table works inside \DCIM, and the remaining tests
 * look at attributes, sizes, the life of a search handle and the installed image.
 */
#include <gtest/gtest.h>

#include "FilesFixture.h"

namespace {

// What a search finds in a folder: the files and folders present, the pattern, the names found (in order).
struct FindCase {
  const char* name;
  std::vector<const char*> files;
  std::vector<const char*> folders;
  // Relative to \DCIM\, which the test puts in front.
  const char16_t* pattern;
  std::vector<std::u16string> expected;
};

class FindPatterns : public FilesFixture, public testing::WithParamInterface<FindCase> {};

// Returns an empty list when the search finds nothing to start with, leaving the last error for
// the caller to check.
std::vector<std::u16string> findAll(const char16_t* pattern, std::vector<DWORD>* attributes = nullptr) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already delivered the first match, so the body runs before the first
  // FindNextFileW.
  do {
    names.push_back(data.cFileName);
    if (attributes) attributes->push_back(data.dwFileAttributes);
  } while (FindNextFileW(find, &data));
  // Read before FindClose, which could change the code that tells a normal end from a failure.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  return names;
}

TEST_P(FindPatterns, FindTheMatchingNames) {
  const FindCase& c = GetParam();
  std::filesystem::path folder = phone() / "DCIM";
  std::filesystem::create_directories(folder);
  for (const char* file : c.files) hostFile(folder / file);
  for (const char* sub : c.folders) std::filesystem::create_directories(folder / sub);
  SetLastError(0xdeadbeef);
  std::u16string pattern = std::u16string(u"\\DCIM\\") + c.pattern;
  std::vector<std::u16string> found = findAll(pattern.c_str());
  EXPECT_EQ(found, c.expected);
  if (c.expected.empty()) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  }
}

const FindCase kFindCases[] = {
    {"NumberProbe", {"DSC_0042.jpg", "ABCD0042.txt", "DSC_0043.jpg", "DSC_0042.jpeg", "MOV_0042.3gp"}, {},
     u"????0042.???", {u"ABCD0042.txt", u"DSC_0042.jpg", u"MOV_0042.3gp"}},
    {"NumberProbeFindsNothing", {"DSC_0001.jpg"}, {}, u"????0002.???", {}},
    {"MediaNames", {"DSC_0001.jpg", "MOV_0002.3gp", "DSC_01.jpg", "thumbs.db", "dsc_0003.JPG"}, {},
     u"???_????.???", {u"DSC_0001.jpg", u"dsc_0003.JPG", u"MOV_0002.3gp"}},
    {"CameraFolders", {"100TAVLO.txt"}, {"100TAVLO", "101tavlo", "100TAVLOX", "TAVLO"}, u"*TAVLO",
     {u"100TAVLO", u"101tavlo", u"TAVLO"}},
    {"StarDotStarAlsoMatchesNamesWithoutADot", {"a.txt", "noext"}, {}, u"*.*", {u"a.txt", u"noext"}},
    {"ExtensionIgnoresCase", {"a.JPG", "b.jpg", "c.jpeg"}, {}, u"*.jpg", {u"a.JPG", u"b.jpg"}},
    {"ExactName", {"Report.TXT"}, {}, u"report.txt", {u"Report.TXT"}},
    {"StarInTheMiddle", {"MOV_0001.3gp", "MOV_0001.thm", "DSC_0001.jpg"}, {}, u"MOV*.thm", {u"MOV_0001.thm"}},
    {"EmptyFolder", {}, {}, u"*", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindPatterns, testing::ValuesIn(kFindCases),
                         [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

TEST_F(FilesFixture, FindReportsFoldersSizesAndCreationTimes) {
  hostFile(phone() / "DCIM" / "100TAVLO" / "DSC_0001.jpg", std::string(1500, 'x'));
  std::vector<DWORD> attributes;
  // One name is the whole result, so the search must not report "." or "..".
  EXPECT_EQ(findAll(u"\\DCIM\\*", &attributes), std::vector<std::u16string>{u"100TAVLO"});
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_TRUE(attributes[0] & FILE_ATTRIBUTE_DIRECTORY);

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"\\DCIM\\100TAVLO\\DSC_0001.jpg", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 1500u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_NE(data.ftCreationTime.dwHighDateTime, 0u);
  SetLastError(0xdeadbeef);
  // The pattern has no wildcard and names one file, so a second match cannot exist.
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  SetLastError(0xdeadbeef);
  // Closing twice must fail, as the first close ended the handle.
  EXPECT_FALSE(FindClose(find));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesFixture, ProgramFilesListsTheInstalledFolder) {
  EXPECT_EQ(findAll(u"\\Program Files\\*"), std::vector<std::u16string>{u"TaveloCamera"});
  // Folders are matched in any case, and the name comes back as it is spelled in the image.
  EXPECT_EQ(findAll(u"\\program files\\taveloCamera\\resources\\*.blob"), std::vector<std::u16string>{u"images.blob"});
}

}  // namespace
