// The first window of a process starts the device host found beside the platform, once, unless the display is
// switched off. Each case runs in a child process of its own, since a process starts its host only once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/window.h"

namespace {

struct HostCase {
  const char* name;
  const char* display;  // DEVICE_DISPLAY, or null to leave it unset
  int expectedStarts;
};

class HostHookTest : public ::testing::TestWithParam<HostCase> {};

// In the child: creates two windows and exits with the number of host starts it saw.
[[noreturn]] void runChild(const HostCase& c) {
  unsetenv("TAVELO_FAKE_HOST_STARTS");
  if (c.display) {
    setenv("DEVICE_DISPLAY", c.display, 1);
  } else {
    unsetenv("DEVICE_DISPLAY");
  }
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"HostHookTest";
  if (!RegisterClassW(&windowClass)) _exit(100);
  for (int i = 0; i < 2; ++i)
    if (!CreateWindowExW(0, u"HostHookTest", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)) _exit(101);
  const char* starts = std::getenv("TAVELO_FAKE_HOST_STARTS");
  _exit(starts ? std::atoi(starts) : 0);
}

TEST_P(HostHookTest, HostStartsOnceWithTheFirstWindow) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) runChild(GetParam());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().expectedStarts);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostHookTest,
                         ::testing::Values(HostCase{"DisplayDefault", nullptr, 1}, HostCase{"DisplaySdl", "sdl", 1},
                                           HostCase{"DisplayNone", "none", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
