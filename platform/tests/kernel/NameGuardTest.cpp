/*
 * Checks that the name of a kernel object is seen across processes and becomes free once its
 * holder is gone. A helper process creates a named event and reports the last error through a
 * pipe, while the test creates the same name on its own side. Reading the report first is what
 * orders the two creates.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal/Device.h"
#include "platform/kernel.h"

extern char** environ;

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

// Another process of the device that holds a named event until it is killed.
class NameHolder {
 public:
  // Spawns the helper with one pipe as its standard input and another as its standard output. If
  // the spawn fails, m_pid stays -1 and started() is false.
  explicit NameHolder(const char* name) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // If the child kept the write end of its own input pipe, it would never see end of file there.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const std::string root = "DEVICE_ROOT=" + platform::deviceRoot().string();
    std::vector<char*> env;
    // An inherited DEVICE_ROOT is left out so that the one added below is the only one. The list
    // holds pointers into root, which must therefore live until the spawn.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DEVICE_ROOT=", 12) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(root.c_str()));
    env.push_back(nullptr);
    char* args[] = {const_cast<char*>(KERNEL_NAME_HOLDER), const_cast<char*>(name), nullptr};
    if (posix_spawn(&m_pid, KERNEL_NAME_HOLDER, &actions, nullptr, args, env.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the output's write end closed, reading the report ends when the
    // child dies instead of blocking.
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_output = fdopen(fromChild[0], "r");
  }
  ~NameHolder() {
    kill();
    if (m_input >= 0) close(m_input);
    if (m_output) fclose(m_output);
  }
  // The child's report of its create: "created 0" when the name was free.
  std::string report() {
    char line[64] = {};
    if (!m_output || !fgets(line, sizeof line, m_output)) return "no report";
    line[strcspn(line, "\n")] = 0;
    return line;
  }
  // Waits for the child after the signal, so the process is gone on return. Resetting m_pid makes
  // a second call, such as the destructor's, do nothing.
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  bool started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  FILE* m_output = nullptr;
};

TEST(NameGuard, NameHeldByAnotherProcessAnswersAlreadyExistsUntilThatProcessDies) {
  NameHolder holder("TaveloGuardAcrossProcesses");
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.report(), "created 0");

  SetLastError(kSentinel);
  HANDLE mine = CreateEventW(nullptr, FALSE, FALSE, u"TaveloGuardAcrossProcesses");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // This handle must go before the holder is killed, or the name would still be held by the test
  // itself.
  ASSERT_TRUE(CloseHandle(mine));

  holder.kill();
  SetLastError(kSentinel);
  HANDLE again = CreateEventW(nullptr, FALSE, FALSE, u"TaveloGuardAcrossProcesses");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
}

TEST(NameGuard, NameHeldHereIsSeenByAnotherProcess) {
  HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, u"Held by the test, with spaces\\and a backslash");
  ASSERT_NE(mine, nullptr);
  {
    // The inner scope ends this helper before the test closes its own handle, so nobody holds the
    // name when the last helper starts.
    NameHolder holder("Held by the test, with spaces\\and a backslash");
    ASSERT_TRUE(holder.started());
    // 183 is ERROR_ALREADY_EXISTS, printed by the helper as a number.
    EXPECT_EQ(holder.report(), "created 183");
  }
  ASSERT_TRUE(CloseHandle(mine));
  NameHolder holder("Held by the test, with spaces\\and a backslash");
  EXPECT_EQ(holder.report(), "created 0");
}

}  // namespace
