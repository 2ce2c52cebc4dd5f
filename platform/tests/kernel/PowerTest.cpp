/*
 * Checks that changes of the device's power state arrive as records in a message queue, and that
 * the state can be read and set through the system calls. The fixture turns the device on, creates
 * a queue and asks for transition notifications on it. Tests then change the state and take
 * records out with next(), which never waits, so an empty queue proves that nothing was posted.
 * The device state is a single shared instance, so it is put back to on after each test.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

#include "platform/device.h"
#include "platform/kernel.h"

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;
// Serves as both the largest message of the queue and the size of the read buffer, so a record
// that the queue accepts also fits the buffer.
constexpr DWORD kPowerMessageSize = 536;

struct Notification {
  DWORD message = 0;
  DWORD flags = 0;
  std::u16string name;
  DWORD size = 0;
};

class Power : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before the notifications are requested, so that this change leaves no record in the new
    // queue.
    platform::DeviceState::instance().setPower(platform::PowerState::On);
    // The first field is the size of the structure, five fields of 4 bytes. The queue holds up to
    // 4 messages, and TRUE opens it for reading.
    MSGQUEUEOPTIONS o{20, MSGQUEUE_NOPRECOMMIT, 4, kPowerMessageSize, TRUE};
    m_queue = CreateMsgQueue(nullptr, &o);
    ASSERT_NE(m_queue, nullptr);
    m_notifications = RequestPowerNotifications(m_queue, PBT_TRANSITION);
    ASSERT_NE(m_notifications, nullptr);
  }
  void TearDown() override {
    StopPowerNotifications(m_notifications);
    CloseHandle(m_notifications);
    CloseMsgQueue(m_queue);
    platform::DeviceState::instance().setPower(platform::PowerState::On);
  }
  // Takes one record without waiting and returns false if there is none. The fixed header is
  // copied first, then Length bytes of state name. A Length of 8 gives 4 characters, such as "off"
  // with its terminator, which is then dropped.
  bool next(Notification& out) {
    alignas(POWER_BROADCAST) unsigned char buffer[kPowerMessageSize];
    DWORD flags = 0;
    if (!ReadMsgQueue(m_queue, buffer, sizeof buffer, &out.size, 0, &flags)) return false;
    POWER_BROADCAST header;
    // Copies only the fields before the name, because the name has a variable length and follows
    // them directly in the buffer.
    std::memcpy(&header, buffer, offsetof(POWER_BROADCAST, SystemPowerState));
    out.message = header.Message;
    out.flags = header.Flags;
    const size_t characters = header.Length / sizeof(WCHAR);
    std::u16string name(characters, u'\0');
    // A Length that reaches past the bytes received is not followed. The name then keeps its zero
    // characters and the comparison in the test fails.
    if (offsetof(POWER_BROADCAST, SystemPowerState) + header.Length <= out.size)
      std::memcpy(name.data(), buffer + offsetof(POWER_BROADCAST, SystemPowerState), header.Length);
    if (!name.empty() && name.back() == u'\0') name.pop_back();
    out.name = name;
    return true;
  }
  HANDLE m_queue = nullptr;
  HANDLE m_notifications = nullptr;
};

struct TransitionCase {
  const char* name;
  platform::PowerState state;
  DWORD flags;
  const char16_t* stateName;
};

// Tests are listed by the row name.
void PrintTo(const TransitionCase& c, std::ostream* out) { *out << c.name; }

class PowerTransition : public Power, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(PowerTransition, ReachesTheQueueAsAPowerBroadcastRecord) {
  const TransitionCase& c = GetParam();
  if (c.state == platform::PowerState::On) {
    // Leave "on" first, so that the transition under test is a change.
    platform::DeviceState::instance().setPower(platform::PowerState::Suspend);
    Notification suspended;
    // Takes the suspend record out, so that the next one read belongs to the transition under
    // test.
    ASSERT_TRUE(next(suspended));
  }
  platform::DeviceState::instance().setPower(c.state);
  EXPECT_EQ(WaitForSingleObject(m_queue, 0), WAIT_OBJECT_0);
  Notification n;
  ASSERT_TRUE(next(n));
  EXPECT_EQ(n.message, static_cast<DWORD>(PBT_TRANSITION));
  EXPECT_EQ(n.flags, c.flags);
  EXPECT_EQ(n.name, c.stateName);
  // The size covers the header, the name and its terminator: for "off" that is the offset of the
  // name plus 4 characters of 2 bytes. The queue must then be empty, as one change posts one
  // record.
  EXPECT_EQ(n.size, offsetof(POWER_BROADCAST, SystemPowerState) + (n.name.size() + 1) * sizeof(WCHAR));
  EXPECT_FALSE(next(n));
}

INSTANTIATE_TEST_SUITE_P(States, PowerTransition,
                         ::testing::Values(TransitionCase{"Suspend", platform::PowerState::Suspend,
                                                          POWER_STATE_SUSPEND, u"suspend"},
                                           TransitionCase{"Off", platform::PowerState::Off, POWER_STATE_OFF, u"off"},
                                           TransitionCase{"On", platform::PowerState::On, POWER_STATE_ON, u"on"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Power, OtherDeviceChangesPostNothing) {
  // Neither change is a power transition: the slide is another property, and the power is already
  // on.
  platform::DeviceState::instance().setSlideOpen(!platform::DeviceState::instance().slideOpen());
  platform::DeviceState::instance().setPower(platform::PowerState::On);
  Notification n;
  EXPECT_FALSE(next(n));
}

TEST_F(Power, StoppedNotificationsPostNothing) {
  // After this the handle no longer stands for a request, so a second stop fails. TearDown stops
  // it once more and ignores the result.
  ASSERT_TRUE(StopPowerNotifications(m_notifications));
  platform::DeviceState::instance().setPower(platform::PowerState::Suspend);
  Notification n;
  EXPECT_FALSE(next(n));
  SetLastError(kSentinel);
  EXPECT_FALSE(StopPowerNotifications(m_notifications));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Power, SystemPowerStateIsReadAndSet) {
  WCHAR name[256];
  DWORD flags = kSentinel;
  ASSERT_EQ(GetSystemPowerState(name, 256, &flags), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(name), u"on");
  EXPECT_EQ(flags, static_cast<DWORD>(POWER_STATE_ON));

  // With no state name given, the flags choose the state.
  ASSERT_EQ(SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, POWER_FORCE), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(platform::DeviceState::instance().power(), platform::PowerState::Suspend);
  ASSERT_EQ(GetSystemPowerState(name, 256, &flags), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(name), u"suspend");
  EXPECT_EQ(flags & POWER_STATE_ON, 0u);

  ASSERT_EQ(SetSystemPowerState(nullptr, POWER_STATE_ON, POWER_FORCE), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(platform::DeviceState::instance().power(), platform::PowerState::On);
  EXPECT_EQ(SetSystemPowerState(nullptr, POWER_STATE_RESET, 0), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // "on" needs 3 characters with its terminator, so a buffer of 2 is refused and one of 3 just
  // suffices.
  EXPECT_EQ(GetSystemPowerState(name, 2, &flags), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetSystemPowerState(name, 3, &flags), static_cast<DWORD>(ERROR_SUCCESS));

  // Here the name chooses the state and the flags are 0. It is accepted with a capital letter,
  // although the state is reported as "off".
  ASSERT_EQ(SetSystemPowerState(u"Off", 0, 0), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(platform::DeviceState::instance().power(), platform::PowerState::Off);
}

TEST_F(Power, RequestOnAHandleThatIsNotAQueueFails) {
  // The handle is valid but of the wrong kind, which is answered in the same way as a bad handle.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetLastError(kSentinel);
  EXPECT_EQ(RequestPowerNotifications(event, PBT_TRANSITION), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

}  // namespace
