/*
 * Checks that a device path cannot lead out of the device folder, whether by dot-dot or through a
 * symbolic link on the host. The fixture puts a second folder beside the device's and links to it
 * from the phone memory. Each path in the table then goes through creating, deleting, path lookup
 * and the wide open, after which the outside folder must be unchanged. Further tests cover dot-dot
 * that stays inside, listing a folder with a link, and overlong paths.
 */
#include <gtest/gtest.h>

#include "FilesFixture.h"
#include "files/Paths.h"

namespace {

// Paths that climb out of the device: each is refused and nothing appears outside the device folder.
struct EscapeCase {
  const char* name;
  const char16_t* path;
};

class PathEscapes : public FilesFixture, public testing::WithParamInterface<EscapeCase> {
 protected:
  void SetUp() override {
    // Runs first because it sets m_root, from which the outside folder's name is made, and clears
    // what an earlier run left there.
    FilesFixture::SetUp();
    m_outside = m_root.parent_path() / (m_root.filename().string() + "-outside");
    std::filesystem::remove_all(m_outside);
    std::filesystem::create_directories(m_outside);
    std::filesystem::create_directories(phone() / "My Documents");
    // A link in the phone memory to a folder outside the device, and one to a file outside.
    std::filesystem::create_directory_symlink(m_outside, phone() / "My Documents" / "link");
    std::ofstream(m_outside / "secret.txt") << "secret";
    std::filesystem::create_symlink(m_outside / "secret.txt", phone() / "secret.txt");
  }
  // remove_all deletes links without following them, so clearing the device folder would leave the
  // outside folder behind.
  void TearDown() override {
    std::filesystem::remove_all(m_outside);
    FilesFixture::TearDown();
  }

  std::filesystem::path m_outside;
};

TEST_P(PathEscapes, AreRefusedAndTouchNothingOutside) {
  const char16_t* path = GetParam().path;
  SetLastError(0xdeadbeef);
  // CREATE_ALWAYS is the harshest probe: if the link were followed, it would empty secret.txt or
  // add new.txt.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateDirectoryW(path, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(path));
  EXPECT_FALSE(platform::hostPathFor(path).has_value());
  EXPECT_EQ(_wfopen(path, u"wb"), nullptr);

  std::vector<std::string> outside;
  for (const auto& entry : std::filesystem::directory_iterator(m_outside)) outside.push_back(entry.path().filename());
  // The listing shows files added or removed, and the content check below shows a file emptied or
  // overwritten in place.
  EXPECT_EQ(outside, std::vector<std::string>{"secret.txt"});
  EXPECT_EQ(hostContent(m_outside / "secret.txt"), "secret");
  EXPECT_FALSE(std::filesystem::exists(m_root.parent_path() / "escaped"));
}

// In the deeper cases the first dot-dot returns to the root and the second climbs above it. LINK
// in capitals checks that a match in another case is still recognised as a link.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathEscapes,
    testing::Values(EscapeCase{"DotDotAtTheRoot", u"\\..\\escaped"},
                    EscapeCase{"DotDotDeeper", u"\\My Documents\\..\\..\\escaped"},
                    EscapeCase{"ForwardSlashes", u"/My Documents/../../escaped"},
                    EscapeCase{"WithoutLeadingSlash", u"..\\escaped"},
                    EscapeCase{"ThroughALinkedFolder", u"\\My Documents\\link\\new.txt"},
                    EscapeCase{"OntoALinkedFile", u"\\secret.txt"},
                    EscapeCase{"LinkedFolderItself", u"\\My Documents\\LINK"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

TEST_F(PathEscapes, DotDotInsideTheDeviceIsFollowed) {
  HANDLE file = keep(CreateFileW(u"\\My Documents\\..\\inside.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(std::filesystem::exists(phone() / "inside.txt"));
}

TEST_F(PathEscapes, LinkedEntriesOutsideAreNotListed) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"\\My Documents\\*", &data);
  // The folder holds nothing but the link, so once that is hidden the search has no entry left.
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
}

TEST_F(FilesFixture, OverlongPathsAreRefused) {
  // One backslash and MAX_PATH letters make 261 characters, over the limit of 260.
  std::u16string path = u"\\" + std::u16string(MAX_PATH, u'a');
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

}  // namespace
