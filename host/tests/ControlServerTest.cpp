#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "ControlCommands.h"
#include "ControlServer.h"
#include "ControlSocket.h"
#include "FakeDevice.h"

namespace {

class ControlServerTest : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("host-server-" + std::to_string(::getpid()) + "-" +
                                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    m_server.stop();
    std::filesystem::remove_all(m_folder);
  }
  void start(const std::filesystem::path& folder) {
    std::string error;
    ASSERT_TRUE(m_server.start(folder, error)) << error;
  }

  // Sends raw bytes and reads `replies` replies (or up to where the server closed).
  std::vector<std::string> exchange(int fd, const std::string& bytes, int replies = 1) {
    EXPECT_TRUE(host::writeAll(fd, bytes));
    std::vector<std::string> lines;
    int read = 0;
    while (read < replies && host::readReply(fd, m_pending, lines)) ++read;
    return lines;
  }
  int connect(const std::filesystem::path& folder) {
    m_pending.clear();
    int fd = host::connectControlSocket(folder);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
  }

  std::filesystem::path m_folder;
  std::string m_pending;
  host::FakeDevice m_device;
  host::ControlServer m_server{[this](const std::string& line) { return host::ControlCommands(m_device).run(line); }};
};

TEST_F(ControlServerTest, SocketIsForItsOwnerOnly) {
  start(m_folder);
  struct stat info {};
  ASSERT_EQ(::stat(host::controlSocketPath(m_folder).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ControlServerTest, MalformedLineGetsAnErrorAndTheConnectionGoesOn) {
  start(m_folder);
  int fd = connect(m_folder);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(exchange(fd, "tap \"1\n"), std::vector<std::string>{"error: unterminated quote"});
  EXPECT_EQ(exchange(fd, "key press escape\r\n"), std::vector<std::string>{"ok"});
  // Two requests in one write get two replies, in order.
  EXPECT_EQ(exchange(fd, "nonsense\nscreen\n", 2),
            (std::vector<std::string>{"error: unknown verb nonsense (see devicectl help)", "display fake", "ok"}));
  ::close(fd);
  EXPECT_EQ(m_device.calls, (std::vector<std::string>{"key 27 down", "key 27 up"}));
}

TEST_F(ControlServerTest, OverlongLineEndsThatConnectionOnly) {
  start(m_folder);
  int first = connect(m_folder);
  ASSERT_GE(first, 0);
  std::vector<std::string> reply = exchange(first, std::string(6000, 'x'), 2);  // the server closes after one
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].rfind("error: request longer", 0), 0u);
  ::close(first);
  int second = connect(m_folder);
  ASSERT_GE(second, 0);
  EXPECT_EQ(exchange(second, "tap 1 2\n"), std::vector<std::string>{"ok"});
  ::close(second);
}

TEST_F(ControlServerTest, ServesAFolderWhosePathIsTooLongForASocketAddress) {
  std::filesystem::path deep = m_folder / std::string(60, 'd') / std::string(60, 'e');
  std::filesystem::create_directories(deep);
  start(deep);
  int fd = connect(deep);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(exchange(fd, "tap 3 4\n"), std::vector<std::string>{"ok"});
  ::close(fd);
}

TEST_F(ControlServerTest, StopRemovesTheSocket) {
  start(m_folder);
  m_server.stop();
  EXPECT_FALSE(std::filesystem::exists(host::controlSocketPath(m_folder)));
  EXPECT_LT(host::connectControlSocket(m_folder), 0);
}

}  // namespace
