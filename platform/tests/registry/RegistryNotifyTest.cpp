/*
 * Watches the value CSPValue under HKLM\Test\Notify, changes or deletes it here or through a
 * helper process, and checks what the watch reports. The callback runs on another thread and
 * appends to the fixture's Seen through the global s_seen; the test thread blocks in waitFor, then
 * reads the records under the same mutex. Tests that expect a report set the value before they
 * register, so the later write is the change under test. The second group reuses the fixture but
 * compares change counts taken around an operation, with no callback involved.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RegistryFixture.h"
#include "platform/registry.h"
#include "registry/Registry.h"

namespace {

// What the callbacks saw, guarded for the notification thread. Waiting here waits for an event from the
// notification thread, with a generous bound so a broken notifier fails the test instead of hanging it.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  // These three lists grow together under the mutex, one entry per callback, so the same index in
  // each describes the same call.
  std::vector<std::vector<BYTE>> values;
  std::vector<HREGNOTIFY> handles;
  std::vector<DWORD> userData;
  std::thread::id thread;

  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before sleeping, so a callback that ran earlier is not missed. The
    // lock is released on return; callers take it again to read the lists.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return values.size() >= count; });
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(mutex);
    return values.size();
  }
};

// The callback is a plain function and its 32-bit userData cannot carry a 64-bit pointer, so it
// finds the records here. This must stay set while a watch using record is live, as record
// dereferences it unchecked.
Seen* s_seen = nullptr;

void record(HREGNOTIFY notify, DWORD userData, const BYTE* data, const UINT size) {
  std::lock_guard<std::mutex> guard(s_seen->mutex);
  // Copies the bytes, so they outlive the callback; null data with size 0 gives an empty entry.
  s_seen->values.emplace_back(data, data + size);
  s_seen->handles.push_back(notify);
  s_seen->userData.push_back(userData);
  s_seen->thread = std::this_thread::get_id();
  s_seen->changed.notify_all();
}

std::vector<BYTE> dword(DWORD value) {
  std::vector<BYTE> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

class RegistryNotify : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    s_seen = &m_seen;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Notify", 0, nullptr, 0, 0, nullptr, &m_key, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The watch goes first, while s_seen and the key are still valid.
    if (m_notify) RegistryCloseNotification(m_notify);
    RegCloseKey(m_key);
    s_seen = nullptr;
    RegistryFixture::TearDown();
  }

  void set(DWORD value) {
    ASSERT_EQ(RegSetValueExW(m_key, u"CSPValue", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
  }

  // Writes the value from another process of the same device.
  void setFromAnotherProcess(DWORD value) {
    // Built before the fork, so the child allocates nothing: another thread may hold the
    // allocator's lock at that moment, and the child would never see it released.
    std::string device = m_root.string(), number = std::to_string(value);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(REGISTRY_TEST_WRITER, REGISTRY_TEST_WRITER, device.c_str(), "set", "CSPValue", number.c_str(),
            static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and buffered output inherited
      // from the parent, and 127 fails the status check below.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }

  Seen m_seen;
  HKEY m_key = nullptr;
  HREGNOTIFY m_notify = nullptr;
};

TEST_F(RegistryNotify, ChangeInThisProcessArrivesOnAnotherThreadWithTheNewValue) {
  set(0);
  ASSERT_EQ(RegistryNotifyCallback(m_key, nullptr, u"CSPValue", record, 0x1234, nullptr, &m_notify), S_OK);
  ASSERT_NE(m_notify, nullptr);
  set(1);
  ASSERT_TRUE(m_seen.waitFor(1));
  std::lock_guard<std::mutex> guard(m_seen.mutex);
  EXPECT_EQ(m_seen.values[0], dword(1));
  EXPECT_EQ(m_seen.handles[0], m_notify);
  EXPECT_EQ(m_seen.userData[0], 0x1234u);
  EXPECT_NE(m_seen.thread, std::this_thread::get_id());
}

TEST_F(RegistryNotify, ChangeFromAnotherProcessArrives) {
  set(0);
  // Names the key by root and path, in a different case from the one it was created with, so this
  // also checks that matching ignores case.
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"test\\notify", u"cspvalue", record, 0, nullptr, &m_notify),
            S_OK);
  setFromAnotherProcess(1);
  ASSERT_TRUE(m_seen.waitFor(1));
  std::lock_guard<std::mutex> guard(m_seen.mutex);
  EXPECT_EQ(m_seen.values[0], dword(1));
}

TEST_F(RegistryNotify, ConditionFiltersTheChangesReported) {
  set(0);
  // With all bits in the mask and target 2, the writes 1 and 3 must be dropped and only the last
  // write, 2, reported. A leaked 1 or 3 would take values[0] or raise the size above 1.
  NOTIFICATIONCONDITION condition{};
  condition.ctComparisonType = REG_CT_EQUAL;
  condition.dwMask = 0xFFFFFFFF;
  condition.TargetValue.dw = 2;
  ASSERT_EQ(RegistryNotifyCallback(m_key, nullptr, u"CSPValue", record, 0, &condition, &m_notify), S_OK);
  set(1);
  setFromAnotherProcess(3);
  set(2);
  ASSERT_TRUE(m_seen.waitFor(1));
  std::lock_guard<std::mutex> guard(m_seen.mutex);
  ASSERT_EQ(m_seen.values.size(), 1u);
  EXPECT_EQ(m_seen.values[0], dword(2));
}

TEST_F(RegistryNotify, DeletionIsReportedWithoutData) {
  set(4);
  ASSERT_EQ(RegistryNotifyCallback(m_key, nullptr, u"CSPValue", record, 0, nullptr, &m_notify), S_OK);
  ASSERT_EQ(RegDeleteValueW(m_key, u"CSPValue"), ERROR_SUCCESS);
  ASSERT_TRUE(m_seen.waitFor(1));
  std::lock_guard<std::mutex> guard(m_seen.mutex);
  // An empty entry tells a deletion from a stored 0, which would arrive as four zero bytes.
  EXPECT_TRUE(m_seen.values[0].empty());
}

TEST_F(RegistryNotify, NothingArrivesAfterTheNotificationIsClosed) {
  set(0);
  // Kept out of m_notify, so TearDown does not close this handle again.
  HREGNOTIFY first = nullptr;
  ASSERT_EQ(RegistryNotifyCallback(m_key, nullptr, u"CSPValue", record, 1, nullptr, &first), S_OK);
  ASSERT_EQ(RegistryCloseNotification(first), S_OK);
  EXPECT_EQ(RegistryCloseNotification(first), E_INVALIDARG);
  // A second watch on the same value shows when the change has been seen; the closed one must stay silent.
  ASSERT_EQ(RegistryNotifyCallback(m_key, nullptr, u"CSPValue", record, 2, nullptr, &m_notify), S_OK);
  set(1);
  ASSERT_TRUE(m_seen.waitFor(1));
  std::lock_guard<std::mutex> guard(m_seen.mutex);
  // The closed watch would have recorded userData 1; a single entry holding 2 comes from the open
  // one.
  ASSERT_EQ(m_seen.userData.size(), 1u);
  EXPECT_EQ(m_seen.userData[0], 2u);
}

TEST_F(RegistryNotify, InternalWatchSeesTheNewValue) {
  set(0);
  int id = platform::registryWatch(HKEY_LOCAL_MACHINE, u"Test\\Notify", u"CSPValue",
                                   [](const platform::RegistryValue* value) {
                                     // A null handle and userData 9 mark entries made by this
                                     // watch.
                                     record(nullptr, 9, value ? value->data.data() : nullptr,
                                            value ? static_cast<UINT>(value->data.size()) : 0);
                                   });
  ASSERT_GE(id, 0);
  setFromAnotherProcess(5);
  ASSERT_TRUE(m_seen.waitFor(1));
  // Ends the watch before the lock is taken and before TearDown clears s_seen; TearDown itself
  // only closes m_notify.
  platform::registryUnwatch(id);
  std::lock_guard<std::mutex> guard(m_seen.mutex);
  EXPECT_EQ(m_seen.values[0], dword(5));
  EXPECT_EQ(m_seen.userData[0], 9u);
}

TEST_F(RegistryNotify, BadArgumentsAreRefused) {
  HREGNOTIFY notify = nullptr;
  EXPECT_EQ(RegistryNotifyCallback(m_key, nullptr, u"CSPValue", nullptr, 0, nullptr, &notify), E_INVALIDARG);
  EXPECT_EQ(RegistryNotifyCallback(m_key, nullptr, u"CSPValue", record, 0, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(RegistryNotifyCallback(reinterpret_cast<HKEY>(0x5), nullptr, u"CSPValue", record, 0, nullptr, &notify),
            HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
}

}  // namespace

namespace {

// The change count: what a value kept in memory may be checked against before it is used again.
class RegistryChangeCount : public RegistryNotify {
 protected:
  DWORD64 count() {
    DWORD64 value = 0;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
    // result.
    EXPECT_EQ(RegQueryChangeCount(&value), ERROR_SUCCESS);
    return value;
  }
};

TEST_F(RegistryChangeCount, StaysWhileOnlyReadsHappen) {
  set(1);
  // Taken after set(1), so that write is not part of the comparison.
  const DWORD64 before = count();
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(m_key, u"CSPValue", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  HKEY again = nullptr;  // opening a key that exists, also through the call that would make it, changes nothing
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Notify", 0, nullptr, 0, 0, nullptr, &again, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(again);
  EXPECT_EQ(count(), before);
  // The second query shows that asking for the count does not move it either.
  EXPECT_EQ(count(), before);
}

TEST_F(RegistryChangeCount, MovesOnAChangeOfThisProcessOrOfAnother) {
  const DWORD64 start = count();
  set(2);
  const DWORD64 afterOwn = count();
  EXPECT_NE(afterOwn, start);
  setFromAnotherProcess(3);
  // No wait is needed: the helper has exited by now, so the count must already reflect its write.
  // The checks ask only for a different number, not for a step of one.
  const DWORD64 afterOther = count();
  EXPECT_NE(afterOther, afterOwn);
  EXPECT_EQ(RegDeleteValueW(m_key, u"CSPValue"), ERROR_SUCCESS);
  EXPECT_NE(count(), afterOther);
}

TEST_F(RegistryChangeCount, RefusesANullPointer) { EXPECT_EQ(RegQueryChangeCount(nullptr), ERROR_INVALID_PARAMETER); }

}  // namespace
