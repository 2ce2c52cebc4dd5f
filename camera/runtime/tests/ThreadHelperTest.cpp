#include "runtime/ThreadHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// Runs until asked to quit, then answers its exit code.
class WaitingHelper : public ThreadHelper {
 public:
  explicit WaitingHelper(HANDLE finished) : m_finished(finished) {}
  ~WaitingHelper() override { stopThread(); }
  HANDLE quit() const { return quitEvent(); }

 protected:
  DWORD run() override {
    WaitForSingleObject(quitEvent(), INFINITE);
    if (m_finished) SetEvent(m_finished);
    return 0;
  }

 private:
  HANDLE m_finished;
};

// Deletes the helper on a thread of its own; true when the deletion came back (a hang fails the test instead of
// holding the suite until its time limit).
template <class Helper>
bool deleteComesBack(Helper* helper) {
  auto deleted = std::make_shared<std::promise<void>>();
  std::future<void> came = deleted->get_future();
  std::thread([helper, deleted] {
    delete helper;
    deleted->set_value();
  }).detach();
  return came.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// Ends at once with its exit code.
class QuickHelper : public ThreadHelper {
 protected:
  DWORD run() override { return 3; }
};

TEST(ThreadHelper, DestructorAsksTheThreadToQuitAndWaitsForIt) {
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto* helper = new WaitingHelper(finished);
  ASSERT_TRUE(helper->start());
  ASSERT_NE(helper->getThreadHandle(), nullptr);
  EXPECT_EQ(WaitForSingleObject(helper->getThreadHandle(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(helper->quit(), 0), WAIT_TIMEOUT);
  delete helper;
  EXPECT_EQ(WaitForSingleObject(finished, 0), WAIT_OBJECT_0);
  CloseHandle(finished);
}

TEST(ThreadHelper, ExitCodeIsTheResultOfRun) {
  QuickHelper helper;
  ASSERT_TRUE(helper.start());
  HANDLE thread = helper.getThreadHandle();
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 3u);
}

TEST(ThreadHelper, DestroyingAFinishedHelperReturnsAtOnce) {
  auto* helper = new QuickHelper();
  ASSERT_TRUE(helper->start());
  ASSERT_EQ(WaitForSingleObject(helper->getThreadHandle(), INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(deleteComesBack(helper)) << "destroying a finished helper waited";
}

TEST(ThreadHelper, NeverStartedHelperHasNoThreadToWaitFor) {
  auto* helper = new WaitingHelper(nullptr);
  EXPECT_EQ(helper->getThreadHandle(), nullptr);
  EXPECT_NE(helper->quit(), nullptr);
  EXPECT_TRUE(deleteComesBack(helper)) << "destroying a helper that never started waited";
}

}  // namespace
