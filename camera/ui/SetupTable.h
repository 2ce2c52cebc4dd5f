// The records of the setup screen's tables that its lists show: one per setting (item) and one per value.
#pragma once

#include <cstdint>

struct SetupItem {
  uint32_t menuId;
  uint32_t propertyId;  // kNoProperty for the action items
  int groupTitleText;
  int labelText;
  int helpText;
  uint32_t firstValue;  // index into the value table
  uint32_t valueCount;
};

struct SetupValue {
  uint32_t valueId;
  int longText;
  int shortText;
  int helpText;  // 0: none
};

constexpr uint32_t kNoProperty = 0xFFFFFFFFu;
