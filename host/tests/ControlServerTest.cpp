#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>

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

// A server of its own with a handler that answers "big" with a long line, on a clock the test moves.
class StallingClientTest : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("host-stall-" + std::to_string(::getpid()) + "-" +
                                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
    std::string error;
    ASSERT_TRUE(m_server.start(m_folder, error)) << error;
  }
  void TearDown() override {
    m_server.stop();
    std::filesystem::remove_all(m_folder);
  }
  int connect() {
    int fd = host::connectControlSocket(m_folder);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
  }
  // One request and its reply on a connection of its own reading state.
  std::vector<std::string> ask(int fd, const std::string& request, std::string& pending) {
    std::vector<std::string> lines;
    EXPECT_TRUE(host::writeAll(fd, request + "\n"));
    EXPECT_TRUE(host::readReply(fd, pending, lines)) << "no reply to " << request;
    return lines;
  }
  // Everything the server still sends until it closes.
  static std::string readToEnd(int fd) {
    std::string all;
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) all.append(buffer, static_cast<size_t>(got));
    return all;
  }

  static inline const std::string kBigLine = std::string(1000, 'b');
  std::filesystem::path m_folder;
  std::atomic<uint64_t> m_nowMs{1000};
  host::ControlServer m_server{
      [](const std::string& line) {
        if (line == "big") return std::vector<std::string>{kBigLine, "ok"};
        return std::vector<std::string>{"ok"};
      },
      [this] { return m_nowMs.load(); }};
};

TEST_F(StallingClientTest, AClientThatSendsWithoutReadingDoesNotHoldTheOthers) {
  int greedy = connect();
  ASSERT_GE(greedy, 0);
  // 600 requests in one write, whose replies (600 kB) are far more than the sockets hold while it reads nothing.
  std::string requests;
  for (int i = 0; i < 600; ++i) requests += "big\n";
  ASSERT_TRUE(host::writeAll(greedy, requests));
  int other = connect();
  ASSERT_GE(other, 0);
  std::string pending;
  EXPECT_EQ(ask(other, "small", pending), std::vector<std::string>{"ok"}) << "the server waits on the greedy client";
  ::close(other);
  // The greedy client still gets every reply, whole and in order, once it reads.
  std::string otherPending;
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) {
    lines.clear();
    ASSERT_TRUE(host::readReply(greedy, otherPending, lines)) << "reply " << i;
    ASSERT_EQ(lines, (std::vector<std::string>{kBigLine, "ok"})) << "reply " << i;
  }
  ::close(greedy);
}

TEST_F(StallingClientTest, IdleClientsTimeOutAndFreeTheirSlots) {
  std::vector<int> idle;
  std::string pending;
  for (size_t i = 0; i < host::ControlServer::kMaxClients; ++i) {
    int fd = connect();
    ASSERT_GE(fd, 0);
    pending.clear();
    ASSERT_EQ(ask(fd, "hello", pending), std::vector<std::string>{"ok"});  // served, so it holds a slot
    idle.push_back(fd);
  }
  // Every slot is taken: the next client is told so, and nothing it asks is done.
  int refused = connect();
  ASSERT_GE(refused, 0);
  EXPECT_EQ(readToEnd(refused), "error: too many clients\n");
  ::close(refused);
  // Short of the idle time nobody is dropped; once it passes, the idle clients are told and disconnected.
  m_nowMs += host::ControlServer::kIdleMs - 1;
  m_server.wake();
  int stillRefused = connect();
  EXPECT_EQ(readToEnd(stillRefused), "error: too many clients\n");
  ::close(stillRefused);
  m_nowMs += 1;
  m_server.wake();
  for (int fd : idle) {
    EXPECT_EQ(readToEnd(fd), "error: idle for too long\n");
    ::close(fd);
  }
  int fresh = connect();
  ASSERT_GE(fresh, 0);
  pending.clear();
  EXPECT_EQ(ask(fresh, "hello", pending), std::vector<std::string>{"ok"});
  ::close(fresh);
}

TEST_F(StallingClientTest, AClientWithAHalfLineIsIdleToo) {
  int fd = connect();
  ASSERT_GE(fd, 0);
  std::string pending;
  ASSERT_EQ(ask(fd, "hello", pending), std::vector<std::string>{"ok"});
  ASSERT_TRUE(host::writeAll(fd, "hel"));
  int other = connect();
  std::string otherPending;
  ASSERT_EQ(ask(other, "hello", otherPending), std::vector<std::string>{"ok"});  // the half line is in
  m_nowMs += host::ControlServer::kIdleMs;
  m_server.wake();
  EXPECT_EQ(readToEnd(fd), "error: idle for too long\n");
  ::close(fd);
  ::close(other);
}

TEST_F(ControlServerTest, StopRemovesTheSocket) {
  start(m_folder);
  m_server.stop();
  EXPECT_FALSE(std::filesystem::exists(host::controlSocketPath(m_folder)));
  EXPECT_LT(host::connectControlSocket(m_folder), 0);
}

}  // namespace
