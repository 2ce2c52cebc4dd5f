// A running event manager on a manual clock, for tests of the components that live on the event thread.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "runtime/EventManager.h"

class EventThreadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setDeviceClock(&m_clock);
    EventManager::create();
    ASSERT_NE(EventManager::instance(), nullptr);
  }
  void TearDown() override {
    EventManager::destroy();
    platform::setDeviceClock(nullptr);
  }

  // Moves device time on and lets the event thread catch up.
  void advance(uint64_t ms) {
    m_clock.advance(ms);
    settle();
  }

  // Waits (in real time, bounded) until `done` holds; the event thread runs on its own.
  static bool eventually(const std::function<bool()>& done, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // Gives the event thread time to run everything that is due, to show that nothing else happens.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

  platform::ManualClock m_clock{1000000};
};
