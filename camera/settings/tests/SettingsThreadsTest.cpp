// Listeners come and go on other threads while the store tells them about changes.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "settings/PropertyListener.h"
#include "settings/Settings.h"

namespace {

class CountingListener : public PropertyListener {
 public:
  std::atomic<int> heard{0};
  void onPropertyChanged(uint32_t) override { ++heard; }
};

TEST(SettingsThreads, ListenersChangeWhileChangesAreTold) {
  Settings settings;
  settings.setTransientMode(true);  // the registry stays out of the loop
  CountingListener staying;
  settings.addListener(&staying);

  constexpr int kChanges = 300;
  std::atomic<bool> done{false};
  std::thread churn([&] {
    CountingListener visitors[8];
    while (!done) {
      for (CountingListener& visitor : visitors) settings.addListener(&visitor);
      for (CountingListener& visitor : visitors) settings.removeListener(&visitor);
    }
  });
  for (int i = 0; i < kChanges; ++i)
    settings.setValue(PROPERTY_GEN_SELF_TIMER, static_cast<uint32_t>(i % 3), PropertyScope::SessionAndPersistentQuiet);
  done = true;
  churn.join();
  EXPECT_EQ(staying.heard.load(), kChanges);
}

}  // namespace

