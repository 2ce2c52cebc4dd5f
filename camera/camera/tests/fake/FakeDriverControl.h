// What a test sees of the stand-in driver library: its answers and a record of every call made to it.
#pragma once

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
  // Calls.
  int initCalls = 0;
  int beginCalls = 0;
  int endCalls = 0;
  int deinitCalls = 0;
  DWORD lastSensor = 0;
  BeginParams lastBegin{};
  std::vector<std::pair<DWORD, int32_t>> propertySets;
  std::vector<DWORD> lightCalls;

  void reset() {
    std::lock_guard guard(mutex);
    initResult = beginResult = getPropertyResult = TRUE;
    focusReport = FocusZoneReport{};
    propertyValue = 0;
    initCalls = beginCalls = endCalls = deinitCalls = 0;
    lastSensor = 0;
    lastBegin = BeginParams{};
    propertySets.clear();
    lightCalls.clear();
  }
};

using PFN_FakeDriver_control = FakeDriverControl* (*)();
