/*
 * Checks that a move never replaces what already has the target name. The first test races forked
 * processes through MoveFileExW; the others call the platform's rename helpers directly, which
 * return 0 or an error number. In each case both sides of the move are checked, so a lost source
 * is noticed as well as an overwritten target.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "files/Rename.h"

namespace {

class Rename : public FilesFixture {};

// Several processes move a file of their own onto one name at the same moment: one of them takes the name, the
// others are told it is taken, and no file is lost or replaced.
TEST_F(Rename, ProcessesRacingForOneNameGetItOnceAndLoseNothing) {
  constexpr int kProcesses = 6;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kProcesses; ++i) hostFile(phone() / ("shot" + std::to_string(i) + ".part"), std::to_string(i));
    // The pipe is a starting gate and carries no data: a read on it returns only when every copy
    // of the write end is closed. That is why each child closes its own copy first, as it would
    // otherwise wait for itself.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(start[1]);
        char go = 0;
        (void)!::read(start[0], &go, 1);  // returns once the parent closes its end: all start together
        // Adding i to '0' gives a single digit, so kProcesses can't go above 10 without another
        // way to build the name.
        std::u16string from = u"\\shot" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".part";
        const BOOL moved = MoveFileExW(from.c_str(), u"\\DSC_0001.jpg", MOVEFILE_WRITE_THROUGH);
        // The exit status carries the result to the parent: 0 for moved, 1 for a taken name, 2 for
        // any other error. A 2 is counted nowhere, so the totals below fall short. _exit keeps the
        // child from running the test program's own shutdown.
        const DWORD error = moved ? 0 : GetLastError();
        ::_exit(moved ? 0 : error == ERROR_ALREADY_EXISTS ? 1 : 2);
      }
      children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    int taken = 0, refused = 0;
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) ++taken;
      if (WEXITSTATUS(status) == 1) ++refused;
    }
    EXPECT_EQ(taken, 1) << "round " << round;
    EXPECT_EQ(refused, kProcesses - 1) << "round " << round;
    const std::string winner = hostContent(phone() / "DSC_0001.jpg");
    ASSERT_EQ(winner.size(), 1u);
    for (int i = 0; i < kProcesses; ++i) {
      const bool left = std::filesystem::exists(phone() / ("shot" + std::to_string(i) + ".part"));
      // The content names the winner. If it is "3", shot3.part must be gone and the other five
      // must remain.
      EXPECT_EQ(left, std::to_string(i) != winner) << "round " << round << " file " << i;
      std::filesystem::remove(phone() / ("shot" + std::to_string(i) + ".part"));
    }
    // The next round needs the name free again, or all six processes would be refused.
    std::filesystem::remove(phone() / "DSC_0001.jpg");
  }
}

// The fallbacks for file systems that refuse the kernel's no-replace rename, taken on their own.
struct FallbackCase {
  const char* name;
  // Chooses the helper: renameIntoReservedFolder for a folder, renameByLink for a file.
  bool folder;
  bool nameTaken;
};

class RenameFallback : public FilesFixture, public testing::WithParamInterface<FallbackCase> {};

TEST_P(RenameFallback, MovesOntoAFreeNameAndLeavesATakenOneAlone) {
  const FallbackCase& c = GetParam();
  const std::filesystem::path from = phone() / "from";
  const std::filesystem::path to = phone() / "to";
  if (c.folder) {
    hostFile(from / "inside.txt", "mine");
  } else {
    hostFile(from, "mine");
  }
  // A taken folder gets a file inside, so it isn't empty. An empty one would be no obstacle to a
  // POSIX rename of a folder.
  if (c.nameTaken) hostFile(c.folder ? to / "theirs.txt" : to, "theirs");
  const int error = c.folder ? platform::renameIntoReservedFolder(from, to) : platform::renameByLink(from, to);
  const std::filesystem::path mine = c.folder ? to / "inside.txt" : to;
  if (c.nameTaken) {
    EXPECT_NE(error, 0);
    EXPECT_EQ(hostContent(c.folder ? to / "theirs.txt" : to), "theirs");
    EXPECT_EQ(hostContent(c.folder ? from / "inside.txt" : from), "mine");
  } else {
    EXPECT_EQ(error, 0);
    EXPECT_EQ(hostContent(mine), "mine");
    EXPECT_FALSE(std::filesystem::exists(from));
  }
}

// The names become part of the test names, for which GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RenameFallback,
                         testing::Values(FallbackCase{"FileToFreeName", false, false},
                                         FallbackCase{"FileToTakenName", false, true},
                                         FallbackCase{"FolderToFreeName", true, false},
                                         FallbackCase{"FolderToTakenName", true, true}),
                         [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

TEST_F(Rename, NoReplaceRenameRefusesATakenNameWithEexist) {
  hostFile(phone() / "a", "A");
  hostFile(phone() / "b", "B");
  // The helper hands back the errno value itself, so EEXIST tells a taken name from other
  // failures.
  EXPECT_EQ(platform::renameNoReplace(phone() / "a", phone() / "b"), EEXIST);
  EXPECT_EQ(hostContent(phone() / "b"), "B");
  EXPECT_EQ(platform::renameNoReplace(phone() / "a", phone() / "c"), 0);
  EXPECT_EQ(hostContent(phone() / "c"), "A");
}

}  // namespace
