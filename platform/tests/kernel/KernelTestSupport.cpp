#include "KernelTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "internal/Device.h"
#include "kernel/DeadlineWait.h"
#include "kernel/Waitable.h"

namespace kerneltest {

void ManualClockTest::SetUp() {
  platform::forgetDeadlinePending();
  platform::setDeviceClock(&m_clock);
}

void waitForWaiters(HANDLE handle, size_t count) {
  while (platform::waitsInProgress(handle) != count) std::this_thread::yield();
}

void waitForPendingWaitAt(uint64_t nowMs) {
  while (platform::lastDeadlinePendingMs() != nowMs) std::this_thread::yield();
}

namespace {

// Every test process gets a device folder of its own, so named objects of tests that run side by side never
// meet.
class DeviceFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kernel-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      m_folder = pattern;
      platform::setDeviceRootForTesting(m_folder);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }

 private:
  std::filesystem::path m_folder;
};

[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new DeviceFolderEnvironment);

}  // namespace
}  // namespace kerneltest
