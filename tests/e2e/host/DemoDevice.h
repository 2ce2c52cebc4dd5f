// A fresh device folder with the demo running on it, driven only through devicectl.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngFile.h"

namespace e2e {

// The status stays -1 when the command could not be started or was ended by a signal.
struct Result {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
inline std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Owns a temporary folder and up to two child processes. Each object has its own folder, so
// devices do not share stored state.
class DemoDevice {
 public:
  explicit DemoDevice(const std::string& display = "headless") : m_display(display) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tavelo-host-e2e-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    m_root = made ? made : "";
  }
  ~DemoDevice() {
    // The check for a positive pid matters: kill with -1 would signal every process the user may
    // reach. Waiting afterwards reaps the child, so it has stopped writing before the folder is
    // removed.
    for (pid_t pid : {m_demo, m_other}) {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    std::error_code ignored;
    // Setting HOST_E2E_KEEP leaves the folder and its logs for inspection. The error_code form
    // keeps a failed removal from throwing out of the destructor.
    if (!::getenv("HOST_E2E_KEEP")) std::filesystem::remove_all(m_root, ignored);
  }

  const std::filesystem::path& root() const { return m_root; }

  // Starts the demo on this device and waits until its window shows and it has drawn its planes and pattern.
  bool startDemo() {
    m_demo = spawnDemo();
    // The comma after the pid keeps 12 from matching a line of process 123.
    return m_demo > 0 && ctl({"wait", "window", "TaveloDemo", "--timeout", "20"}).status == 0 &&
           ctl({"wait", "journal", "demo.ready", "--match", "\"pid\":" + std::to_string(m_demo) + ",", "--timeout",
                "20"})
                   .status == 0;
  }

  // Starts a second demo process on the same device; its pid.
  pid_t startOtherDemo() {
    // Returns right after the fork, so the caller has to wait for the process to be ready.
    m_other = spawnDemo();
    return m_other;
  }

 private:
  pid_t spawnDemo() {
    pid_t pid = ::fork();
    // The child must never return into the test runner: it becomes the demo or leaves through
    // _exit, which skips the exit handlers and buffered output copied from the parent.
    if (pid == 0) {
      ::setenv("DEVICE_ROOT", m_root.c_str(), 1);
      ::setenv("DEVICE_DISPLAY", m_display.c_str(), 1);
      // Naming the log after the child's own pid keeps two demos on one device apart.
      const std::string log = (m_root / ("demo-" + std::to_string(::getpid()) + ".log")).string();
      if (std::freopen(log.c_str(), "w", stdout) && std::freopen(log.c_str(), "a", stderr)) {
        ::execl(TAVELO_DEMO, TAVELO_DEMO, static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    return pid;
  }

 public:
  pid_t demoPid() const { return m_demo; }

  // The demo's exit status once it ends within `seconds`; -1 if it does not.
  int waitForDemoExit(double seconds) {
    // Polls every 10 ms, so 2.5 seconds make 250 tries.
    for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
      int status = 0;
      if (::waitpid(m_demo, &status, WNOHANG) == m_demo) {
        // The pid is forgotten once reaped, since the system may give it to another process that
        // the destructor would then kill. demoPid() answers -1 from here on.
        m_demo = -1;
        // An end by signal is reported as the shell does it: signal 9 gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10000);
    }
    return -1;
  }

  Result ctl(const std::vector<std::string>& args) {
    std::string command = shellQuote(DEVICECTL) + " --device " + shellQuote(m_root.string());
    for (const std::string& arg : args) command += " " + shellQuote(arg);
    command += " 2>&1";
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), got);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  // A screenshot through devicectl, read back.
  host::PngImage screenshot() {
    const std::string path = (m_root / ("shot-" + std::to_string(m_shots++) + ".png")).string();
    Result result = ctl({"screenshot", path});
    EXPECT_EQ(result.status, 0) << result.output;
    host::PngImage image;
    std::string error = host::readPng(path, image);
    EXPECT_EQ(error, "");
    return image;
  }

 private:
  std::string m_display;
  std::filesystem::path m_root;
  pid_t m_demo = -1;
  pid_t m_other = -1;
  int m_shots = 0;
};

// The top byte is masked off, leaving 0xRRGGBB. A point outside the image answers 0, the same as
// black, so a check for black needs coordinates known to be inside.
inline uint32_t pixelAt(const host::PngImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
  return image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFF;
}

// True when every channel is within `tolerance` of the expected 0xRRGGBB colour.
inline testing::AssertionResult colourNear(const host::PngImage& image, int x, int y, uint32_t expected,
                                           int tolerance = 3) {
  const uint32_t got = pixelAt(image, x, y);
  // Each channel is judged by itself: with tolerance 3, 0xC3BDC0 still matches 0xC0C0C0, while
  // 0xC4C0C0 does not.
  for (int shift : {16, 8, 0}) {
    int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, expected %06X", x, y, got, expected);
      return testing::AssertionFailure() << text;
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace e2e
