/*
 * Checks message queues: order, size limits, timeouts, waiting on the handle, option checks and
 * named pairs. The fixture opens an unnamed queue of four messages of up to 16 bytes for each of
 * its tests, with helpers that do not wait unless given a timeout. Timeouts run on a manual clock,
 * so a test moves time itself instead of sleeping. Where a second thread is used, the test first
 * makes sure that thread is blocked, and only then writes or advances the clock.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cstring>
#include <thread>

#include "KernelTestSupport.h"
#include "platform/kernel.h"

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

// Builds a record that CreateMsgQueue accepts as long as the message size is not zero; 20 is the
// record size it expects, and 24 is refused in the cases below.
MSGQUEUEOPTIONS options(DWORD maxMessages, DWORD messageSize, BOOL read = TRUE) {
  MSGQUEUEOPTIONS o{};
  o.dwSize = 20;
  o.dwFlags = MSGQUEUE_NOPRECOMMIT;
  o.dwMaxMessages = maxMessages;
  o.cbMaxMessage = messageSize;
  o.bReadAccess = read;
  return o;
}

class MsgQueue : public kerneltest::ManualClockTest {
 protected:
  void SetUp() override {
    // The manual clock is installed before the queue is made, and TearDown undoes the two in
    // reverse order.
    ManualClockTest::SetUp();
    MSGQUEUEOPTIONS o = options(4, 16);
    m_queue = CreateMsgQueue(nullptr, &o);
    ASSERT_NE(m_queue, nullptr);
  }
  void TearDown() override {
    CloseMsgQueue(m_queue);
    ManualClockTest::TearDown();
  }
  // Sends the text without its terminating null, so "one" is a message of 3 bytes. The cast is
  // needed because the call takes a non-const pointer.
  BOOL write(const char* text, DWORD timeout = 0) {
    return WriteMsgQueue(m_queue, const_cast<char*>(text), static_cast<DWORD>(std::strlen(text)), timeout, 0);
  }
  // The buffer is as large as the biggest message the queue takes. A failed read gives "<failed>",
  // which differs from every text the tests write.
  std::string read(DWORD timeout = 0) {
    char buffer[16];
    DWORD size = 0;
    DWORD flags = kSentinel;
    if (!ReadMsgQueue(m_queue, buffer, sizeof buffer, &size, timeout, &flags)) return "<failed>";
    return std::string(buffer, size);
  }
  // Opened for reading, so it is signalled while a message is queued; the helpers write through
  // the same handle.
  HANDLE m_queue = nullptr;
};

TEST_F(MsgQueue, MessagesComeOutInOrderWithTheirSizes) {
  ASSERT_TRUE(write("one"));
  ASSERT_TRUE(write("three"));
  EXPECT_EQ(read(), "one");
  EXPECT_EQ(read(), "three");
}

TEST_F(MsgQueue, ReadOfAnEmptyQueueWithoutWaitingFailsWithTimeout) {
  char buffer[16];
  DWORD size = kSentinel;
  DWORD flags = 0;
  SetLastError(kSentinel);
  EXPECT_FALSE(ReadMsgQueue(m_queue, buffer, sizeof buffer, &size, 0, &flags));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
}

TEST_F(MsgQueue, HandleIsSignalledWhileAMessageIsQueued) {
  // This event is never set, so a result of WAIT_OBJECT_0 + 1 can only mean the queue, at index 1.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE handles[2] = {event, m_queue};
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(write("a"));
  ASSERT_TRUE(write("b"));
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  // Waiting does not take a message.
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(read(), "a");
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(read(), "b");
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST_F(MsgQueue, BlockedWaitEndsWhenAMessageArrives) {
  std::atomic<DWORD> result{kSentinel};
  std::thread waiter([&] { result = WaitForSingleObject(m_queue, INFINITE); });
  // Without this the write could come first, and the wait would succeed without ever having
  // blocked.
  kerneltest::waitForWaiters(m_queue, 1);
  ASSERT_TRUE(write("x"));
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

// The first read starts at 1000 with 500 ms to go, so its deadline is 1500. It must still be
// waiting at 1499 and fail once the clock reaches 1500.
TEST_F(MsgQueue, TimedReadEndsAtItsDeadlineOrWithTheMessage) {
  std::string first;
  std::thread reader([&] { first = read(500); });
  kerneltest::waitForPendingWaitAt(kStart);
  m_clock.advance(499);
  // Returns only after the reader has seen 1499 and gone back to sleep, which proves it did not
  // end early.
  kerneltest::waitForPendingWaitAt(kStart + 499);
  m_clock.advance(1);
  reader.join();
  EXPECT_EQ(first, "<failed>");

  std::string second;
  std::thread late([&] { second = read(500); });
  // The second read starts at 1500, and the clock no longer moves, so only the message can end it.
  kerneltest::waitForPendingWaitAt(kStart + 500);
  ASSERT_TRUE(write("late"));
  late.join();
  EXPECT_EQ(second, "late");
}

// Four messages fill the queue, so the fifth is refused at once; reading one makes room for it.
TEST_F(MsgQueue, FullQueueRefusesAWriteThatDoesNotWait) {
  for (const char* text : {"1", "2", "3", "4"}) ASSERT_TRUE(write(text));
  SetLastError(kSentinel);
  EXPECT_FALSE(write("5"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(read(), "1");
  EXPECT_TRUE(write("5"));
}

TEST_F(MsgQueue, MessageLargerThanTheQueueAllowsIsRefused) {
  SetLastError(kSentinel);
  // The text has 17 bytes, one more than the limit of 16.
  EXPECT_FALSE(write("seventeen bytes!!"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(MsgQueue, ReadIntoASmallBufferFailsAndKeepsTheMessage) {
  ASSERT_TRUE(write("twelve bytes"));
  char small[4];
  DWORD size = 0;
  DWORD flags = 0;
  SetLastError(kSentinel);
  EXPECT_FALSE(ReadMsgQueue(m_queue, small, sizeof small, &size, 0, &flags));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The failed read still reports the size needed, 12 bytes, so a caller can try again with a
  // larger buffer.
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(read(), "twelve bytes");
}

struct OptionsCase {
  const char* name;
  DWORD size;
  DWORD flags;
  DWORD messageSize;
  DWORD error;  // 0: accepted
};

// Tests are listed by the row name.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class MsgQueueOptions : public ::testing::TestWithParam<OptionsCase> {};

// Starts from a valid record and overwrites the size and flags with those of the row. Refused rows
// must give no handle and the row's exact error.
TEST_P(MsgQueueOptions, AreCheckedAtCreation) {
  const OptionsCase& c = GetParam();
  MSGQUEUEOPTIONS o = options(4, c.messageSize);
  o.dwSize = c.size;
  o.dwFlags = c.flags;
  SetLastError(kSentinel);
  HANDLE queue = CreateMsgQueue(nullptr, &o);
  if (c.error == 0) {
    EXPECT_NE(queue, nullptr);
    CloseMsgQueue(queue);
  } else {
    EXPECT_EQ(queue, nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Malformed records give ERROR_INVALID_PARAMETER, while a flag the queue does not know gives
// ERROR_NOT_SUPPORTED.
INSTANTIATE_TEST_SUITE_P(
    Cases, MsgQueueOptions,
    ::testing::Values(OptionsCase{"PowerQueue", 20, MSGQUEUE_NOPRECOMMIT, 536, 0},
                      OptionsCase{"AllowBroken", 20, MSGQUEUE_ALLOW_BROKEN, 8, 0},
                      OptionsCase{"WrongSize", 24, 0, 8, ERROR_INVALID_PARAMETER},
                      OptionsCase{"NoMessageSize", 20, 0, 0, ERROR_INVALID_PARAMETER},
                      OptionsCase{"UnknownFlag", 20, 0x100, 8, ERROR_NOT_SUPPORTED}),
    [](const auto& info) { return std::string(info.param.name); });

// Both ends use one queue with room for two messages; bReadAccess decides what each handle's
// signal means.
TEST(NamedMsgQueue, WriterAndReaderOfOneNameShareTheQueue) {
  MSGQUEUEOPTIONS readOptions = options(2, 8, TRUE);
  MSGQUEUEOPTIONS writeOptions = options(2, 8, FALSE);
  HANDLE reader = CreateMsgQueue(u"PairedQueue", &readOptions);
  SetLastError(kSentinel);
  HANDLE writer = CreateMsgQueue(u"PairedQueue", &writeOptions);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The writing end is signalled while there is room.
  EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_OBJECT_0);
  char text[] = "hi";
  ASSERT_TRUE(WriteMsgQueue(writer, text, 2, 0, MSGQUEUE_MSGALERT));
  ASSERT_TRUE(WriteMsgQueue(writer, text, 2, 0, 0));
  // Two messages fill the queue, so the writing end is no longer signalled.
  EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_TIMEOUT);
  char buffer[8];
  DWORD size = 0;
  DWORD flags = 0;
  ASSERT_TRUE(ReadMsgQueue(reader, buffer, sizeof buffer, &size, 0, &flags));
  EXPECT_EQ(size, 2u);
  // The flag given to the write travels with its message and comes back from the read.
  EXPECT_EQ(flags, static_cast<DWORD>(MSGQUEUE_MSGALERT));
  EXPECT_TRUE(CloseMsgQueue(reader));
  EXPECT_TRUE(CloseMsgQueue(writer));
  SetLastError(kSentinel);
  // Both ends are closed by now, so a second close of the same handle must fail.
  EXPECT_FALSE(CloseMsgQueue(writer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
