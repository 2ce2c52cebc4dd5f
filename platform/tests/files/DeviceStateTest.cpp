/*
 * Checks the device's persistent state: its defaults, its storage in device.conf, its listeners
 * and its sharing between processes. Each test gets an empty root folder of its own and reloads
 * the DeviceState singleton from it, since the singleton outlives the tests. Changes are made
 * through the setters, or by writing the file directly, and a reload then shows what was really
 * stored and not just held in memory.
 */
#include "platform/device.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "internal/Device.h"

namespace {

using platform::DeviceState;
using platform::PowerState;
using platform::Volume;

class DeviceStateTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs side by side from sharing a folder, and the
    // removal below clears what an earlier run may have left.
    m_root = std::filesystem::temp_directory_path() /
             ("device-state-" + std::to_string(getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_root);
    platform::setDeviceRootForTesting(m_root);
    // Must follow the change of root: it replaces the values that the previous test left in memory
    // with those of the empty folder.
    DeviceState::instance().reload();
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }

  std::filesystem::path m_root;
};

TEST_F(DeviceStateTest, AFreshDeviceHasTheDefaults) {
  DeviceState& state = DeviceState::instance();
  EXPECT_EQ(state.power(), PowerState::On);
  EXPECT_FALSE(state.cardInserted());
  EXPECT_FALSE(state.slideOpen());
  EXPECT_EQ(state.uiLanguage(), 0x0409);
  EXPECT_EQ(state.userLocale(), 0x0409u);
  EXPECT_FALSE(state.freeSpaceLimitKb(Volume::PhoneMemory).has_value());
  EXPECT_FALSE(state.freeSpaceLimitKb(Volume::StorageCard).has_value());
  EXPECT_FALSE(state.refuseLargeReservations());
  EXPECT_EQ(state.value("scene", "none"), "none");
}

TEST_F(DeviceStateTest, ChangesSurviveAReloadFromTheFile) {
  DeviceState& state = DeviceState::instance();
  state.setUiLanguage(0x0407);
  state.setFreeSpaceLimitKb(Volume::StorageCard, 512);
  // The file holds one entry per line, so the line break and the backslash only survive if they
  // are escaped on writing and restored on reading.
  state.setValue("scene", "line one\nline two \\ end");
  state.setPower(PowerState::Suspend);
  state.reload();
  EXPECT_EQ(state.uiLanguage(), 0x0407);
  EXPECT_EQ(state.freeSpaceLimitKb(Volume::StorageCard), std::optional<uint64_t>(512));
  EXPECT_FALSE(state.freeSpaceLimitKb(Volume::PhoneMemory).has_value());
  EXPECT_EQ(state.value("scene"), "line one\nline two \\ end");
  EXPECT_EQ(state.power(), PowerState::Suspend);
}

TEST_F(DeviceStateTest, ARemovalBumpsTheCardGeneration) {
  DeviceState& state = DeviceState::instance();
  uint64_t before = state.cardGeneration();
  state.setCardInserted(true);
  // Only removal counts; an insertion leaves the number alone, so a handle opened before a removal
  // can be told from a later one.
  EXPECT_EQ(state.cardGeneration(), before);
  state.setCardInserted(false);
  EXPECT_EQ(state.cardGeneration(), before + 1);
}

TEST_F(DeviceStateTest, ListenersHearChangesButNotRepeats) {
  DeviceState& state = DeviceState::instance();
  int calls = 0;
  int id = state.addListener([&] { ++calls; });
  state.setSlideOpen(true);
  // Sets the value that is already there, so the listener must not be called a second time.
  state.setSlideOpen(true);
  EXPECT_EQ(calls, 1);
  state.removeListener(id);
  state.setSlideOpen(false);
  EXPECT_EQ(calls, 1);
}

TEST_F(DeviceStateTest, AnotherProcessSeesTheStateAndKeepsOurChange) {
  DeviceState& state = DeviceState::instance();
  state.setUserLocale(0x0419);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The fork copied the parent's memory, locale included, so the child has to reload to take its
    // values from the file.
    DeviceState::instance().reload();
    bool sawLocale = DeviceState::instance().userLocale() == 0x0419;
    DeviceState::instance().setCardInserted(true);
    // Leaves at once, so the child neither runs on into the rest of the test and its TearDown,
    // which deletes the shared folder, nor flushes the parent's buffered output twice.
    _exit(sawLocale ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child changed its own copy and the file, not this process's memory. The locale must still
  // be there, as the child's save may not drop it.
  state.reload();
  EXPECT_TRUE(state.cardInserted());
  EXPECT_EQ(state.userLocale(), 0x0419u);
}

TEST_F(DeviceStateTest, MalformedLinesAreSkipped) {
  // The valid card line sits among bad ones to show that reading goes on after them. 0x99999 is a
  // number but does not fit the 16 bits of a language identifier, so the default stays.
  std::ofstream(m_root / "device.conf") << "power=sideways\nuiLanguage=banana\nnoequals\ncardInserted=1\n"
                                        << "uiLanguage=0x99999\nfreeSpaceLimitKb.phone=-\n";
  DeviceState& state = DeviceState::instance();
  state.reload();
  EXPECT_EQ(state.power(), PowerState::On);
  EXPECT_EQ(state.uiLanguage(), 0x0409);
  EXPECT_TRUE(state.cardInserted());
  EXPECT_FALSE(state.freeSpaceLimitKb(Volume::PhoneMemory).has_value());
}

}  // namespace
