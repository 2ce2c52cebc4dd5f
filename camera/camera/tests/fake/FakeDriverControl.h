// What a test sees of the stand-in driver library: its answers and a record of every call made to it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/cameradriver.h"

struct FakeDriverControl {
  std::mutex mutex;
  // Answers.
  BOOL initResult = TRUE;
  BOOL beginResult = TRUE;
  BOOL getPropertyResult = TRUE;
  FocusZoneReport focusReport{};
  int32_t propertyValue = 0;  // answered for every code other than focus
  // While set, Camera_End does not return (a driver stuck in its end call) until holdEnd(false).
  bool endHeld = false;
  std::condition_variable endReleased;
  // Calls.
  int initCalls = 0;
  int beginCalls = 0;
  int endCalls = 0;
  int endReturns = 0;
  int deinitCalls = 0;
  DWORD lastSensor = 0;
  BeginParams lastBegin{};
  std::vector<std::pair<DWORD, int32_t>> propertySets;
  std::vector<DWORD> lightCalls;

  void holdEnd(bool held) {
    {
      std::lock_guard guard(mutex);
      endHeld = held;
    }
    endReleased.notify_all();
  }

  void reset() {
    std::lock_guard guard(mutex);
    initResult = beginResult = getPropertyResult = TRUE;
    focusReport = FocusZoneReport{};
    propertyValue = 0;
    endHeld = false;
    initCalls = beginCalls = endCalls = endReturns = deinitCalls = 0;
    lastSensor = 0;
    lastBegin = BeginParams{};
    propertySets.clear();
    lightCalls.clear();
  }
};

using PFN_FakeDriver_control = FakeDriverControl* (*)();
