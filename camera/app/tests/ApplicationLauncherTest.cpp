// The hand-over worker: the operation runs off the event thread with its own copy of the path, the result comes
// back on the event thread, a cleared client hears nothing, and the launcher's end waits for its worker.
#include "app/ApplicationLauncher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "testsupport/EventThreadFixture.h"
#include "testsupport/TestDevice.h"
#include "platform/wstring.h"

namespace {

const auto* const s_device = testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("launcher"));

// What the fake hand-overs saw and how they answer; a gate holds them until the test opens it.
struct HandOverScript {
  std::mutex mutex;
  std::u16string mmsPath;
  std::u16string mailPath;
  int mmsCalls = 0;
  int mailCalls = 0;
  DWORD workerThread = 0;
  BOOL answer = TRUE;
  HANDLE gate = nullptr;  // null: run straight through
};
HandOverScript* s_script = nullptr;

BOOL runHandOver(const WCHAR* path, bool mms) {
  if (s_script->gate) WaitForSingleObject(s_script->gate, INFINITE);
  std::lock_guard<std::mutex> guard(s_script->mutex);
  (mms ? s_script->mmsPath : s_script->mailPath) = path;
  ++(mms ? s_script->mmsCalls : s_script->mailCalls);
  s_script->workerThread = GetCurrentThreadId();
  return s_script->answer;
}
BOOL fakeMms(const WCHAR* path) { return runHandOver(path, true); }
BOOL fakeMail(const WCHAR* path) { return runHandOver(path, false); }
constexpr HandOverOperations kFakes{&fakeMms, &fakeMail};

struct RecordingClient : LaunchClient {
  std::atomic<int> calls{0};
  std::atomic<DWORD> result{99};
  std::atomic<DWORD> thread{0};
  void onLaunchDone(DWORD value) override {
    result = value;
    thread = GetCurrentThreadId();
    ++calls;
  }
};

// Holds the event thread inside a dispatch until released, so that events set meanwhile wait for it.
struct EventThreadBlocker : EventListener {
  HANDLE event = nullptr;
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> inside{false};
  std::atomic<DWORD> thread{0};
  ~EventThreadBlocker() override { CloseHandle(release); }
  void onEvent(HANDLE) override {
    thread = GetCurrentThreadId();
    inside = true;
    WaitForSingleObject(release, INFINITE);
    inside = false;
  }
};

class ApplicationLauncherTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    EventThreadFixture::SetUp();
    s_script = &m_script;
  }
  void TearDown() override {
    if (m_script.gate) {
      SetEvent(m_script.gate);
    }
    EventThreadFixture::TearDown();
    if (m_script.gate) CloseHandle(m_script.gate);
    s_script = nullptr;
  }
  void useGate() { m_script.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

  HandOverScript m_script;
  RecordingClient m_client;
};

struct JobCase {
  const char* name;
  bool mms;
  BOOL answer;
};

class ApplicationLauncherJobTest : public ApplicationLauncherTest, public testing::WithParamInterface<JobCase> {};

TEST_P(ApplicationLauncherJobTest, RunsTheOperationOffTheEventThreadAndReportsItsResultOnIt) {
  const JobCase& job = GetParam();
  m_script.answer = job.answer;
  auto launcher = std::make_unique<ApplicationLauncher>(&m_client, kFakes);
  EXPECT_EQ(launcher->kind(), ApplicationLauncher::KIND_NONE);
  std::u16string path = u"\\My Documents\\My Pictures\\Camera\\DSC_0001.jpg";
  ASSERT_TRUE(job.mms ? launcher->launchMms(path.c_str(), &m_client) : launcher->launchMail(path.c_str(), &m_client));
  // The launcher took a copy: what the caller does with its buffer afterwards does not matter.
  path.assign(path.size(), u'x');
  EXPECT_EQ(launcher->kind(), job.mms ? ApplicationLauncher::KIND_MMS : ApplicationLauncher::KIND_MAIL);

  ASSERT_TRUE(eventually([&] { return m_client.calls.load() == 1; }));
  EXPECT_EQ(m_client.result.load(), job.answer ? 1u : 0u);
  std::lock_guard<std::mutex> guard(m_script.mutex);
  EXPECT_EQ(job.mms ? m_script.mmsCalls : m_script.mailCalls, 1);
  EXPECT_EQ(job.mms ? m_script.mailCalls : m_script.mmsCalls, 0);
  EXPECT_EQ(job.mms ? m_script.mmsPath : m_script.mailPath, u"\\My Documents\\My Pictures\\Camera\\DSC_0001.jpg");
  EXPECT_NE(m_script.workerThread, GetCurrentThreadId());
  EXPECT_NE(m_client.thread.load(), m_script.workerThread);

  // The report came on the event thread: the same thread that runs any other listener.
  EventThreadBlocker probe;
  probe.event = EventManager::instance()->registerListener(&probe);
  SetEvent(probe.release);
  SetEvent(probe.event);
  ASSERT_TRUE(eventually([&] { return probe.thread.load() != 0; }));
  EXPECT_EQ(m_client.thread.load(), probe.thread.load());
  EventManager::instance()->unregisterAll(&probe);
}

INSTANTIATE_TEST_SUITE_P(Jobs, ApplicationLauncherJobTest,
                         testing::Values(JobCase{"PictureMessageSent", true, TRUE},
                                         JobCase{"PictureMessageFailed", true, FALSE},
                                         JobCase{"EmailStarted", false, TRUE},
                                         JobCase{"EmailFailed", false, FALSE}),
                         [](const testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationLauncherTest, ClientClearedBeforeTheWorkerFinishesHearsNothing) {
  useGate();
  ApplicationLauncher launcher(&m_client, kFakes);
  ASSERT_TRUE(launcher.launchMms(u"\\a.jpg", &m_client));
  EXPECT_TRUE(launcher.isBusy());
  launcher.clearClient();
  SetEvent(m_script.gate);
  ASSERT_TRUE(eventually([&] { return !launcher.isBusy(); }));
  settle();
  EXPECT_EQ(m_script.mmsCalls, 1);
  EXPECT_EQ(m_client.calls.load(), 0);
  // The worker did not even set the done event.
  EXPECT_EQ(WaitForSingleObject(launcher.doneEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(ApplicationLauncherTest, ClientClearedAfterTheResultWasSignalledButBeforeTheEventThreadRanHearsNothing) {
  EventThreadBlocker blocker;
  blocker.event = EventManager::instance()->registerListener(&blocker);
  ASSERT_NE(blocker.event, nullptr);
  ApplicationLauncher launcher(&m_client, kFakes);
  SetEvent(blocker.event);
  ASSERT_TRUE(eventually([&] { return blocker.inside.load(); }));

  ASSERT_TRUE(launcher.launchMail(u"\\a.jpg", &m_client));
  ASSERT_TRUE(eventually([&] { return !launcher.isBusy(); }));
  EXPECT_EQ(WaitForSingleObject(launcher.doneEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  launcher.clearClient();
  SetEvent(blocker.release);
  ASSERT_TRUE(eventually([&] { return !blocker.inside.load(); }));
  settle();
  EXPECT_EQ(m_client.calls.load(), 0);
  EventManager::instance()->unregisterAll(&blocker);
}

TEST_F(ApplicationLauncherTest, DestroyedWhileTheWorkerRunsWaitsForTheHandOverToReturn) {
  useGate();
  auto* launcher = new ApplicationLauncher(&m_client, kFakes);
  // Given the job and deleted at once, before the worker has looked at anything: the worker still reads an
  // intact path, because the deletion waits for it.
  ASSERT_TRUE(launcher->launchMms(u"\\My Documents\\clip.3gp", &m_client));
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    delete launcher;
    deleted = true;
  });
  settle();
  EXPECT_FALSE(deleted.load());
  SetEvent(m_script.gate);
  deleter.join();
  EXPECT_TRUE(deleted.load());
  EXPECT_EQ(m_script.mmsPath, u"\\My Documents\\clip.3gp");
  settle();
  EXPECT_EQ(m_client.calls.load(), 0);
}

TEST_F(ApplicationLauncherTest, RefusesASecondJobWhileTheFirstRunsAndANullPath) {
  useGate();
  ApplicationLauncher launcher(&m_client, kFakes);
  EXPECT_FALSE(launcher.launchMms(nullptr, &m_client));
  ASSERT_TRUE(launcher.launchMms(u"\\first.jpg", &m_client));
  EXPECT_FALSE(launcher.launchMail(u"\\second.jpg", &m_client));
  SetEvent(m_script.gate);
  ASSERT_TRUE(eventually([&] { return m_client.calls.load() == 1; }));
  settle();
  EXPECT_EQ(m_script.mmsCalls, 1);
  EXPECT_EQ(m_script.mailCalls, 0);
  EXPECT_EQ(m_script.mmsPath, u"\\first.jpg");
}

TEST_F(ApplicationLauncherTest, AbandonedWhileTheWorkerRunsReturnsAtOnceAndTheWorkerEndsIt) {
  useGate();
  auto* launcher = new ApplicationLauncher(&m_client, kFakes);
  ASSERT_TRUE(launcher->launchMail(u"\\My Documents\\a.jpg", &m_client));
  // Called on the event thread, where the send screen calls it: it must not wait for the hand-over.
  std::atomic<bool> returned{false};
  struct Abandoner : EventListener {
    ApplicationLauncher* launcher;
    std::atomic<bool>* returned;
    void onEvent(HANDLE) override {
      ApplicationLauncher::abandon(launcher);
      *returned = true;
    }
  } abandoner;
  abandoner.launcher = launcher;
  abandoner.returned = &returned;
  HANDLE event = EventManager::instance()->registerListener(&abandoner);
  SetEvent(event);
  ASSERT_TRUE(eventually([&] { return returned.load(); }));
  SetEvent(m_script.gate);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(m_script.mutex);
    return m_script.mailCalls == 1;
  }));
  settle();
  EXPECT_EQ(m_client.calls.load(), 0);
  EXPECT_EQ(m_script.mailPath, u"\\My Documents\\a.jpg");
  EventManager::instance()->unregisterAll(&abandoner);
  // The worker deleted the launcher; the sanitizer build reports it otherwise as a leak.
}

TEST_F(ApplicationLauncherTest, AbandonedAfterTheWorkerFinishedIsDeletedAtOnce) {
  auto* launcher = new ApplicationLauncher(nullptr, kFakes);
  ASSERT_TRUE(launcher->launchMms(u"\\a.jpg", nullptr));
  ASSERT_TRUE(eventually([&] { return !launcher->isBusy(); }));
  ApplicationLauncher::abandon(launcher);
  EXPECT_EQ(m_script.mmsCalls, 1);
}

}  // namespace
