// What the store knows of each numbered setting: registry names, default, range and session behaviour.
#pragma once

#include <windows.h>

#include <cstdint>

#include "PropertyIds.h"

struct PropertyInfo {
  const WCHAR* name;         // the persistent value's registry name
  const WCHAR* sessionName;  // the session value's registry name, or null when the setting has none
  uint32_t defaultValue;     // written when the registry has no value
  uint32_t maximum;          // the highest value the screens offer (the store itself keeps any value)
  uint32_t keepSession;      // the value that means "keep the session value" at session start, or kNoKeepSession
};

constexpr uint32_t kNoKeepSession = 0xFFFFFFFFu;

// Null for id >= kPropertyCount.
const PropertyInfo* propertyInfo(uint32_t id);

// REG_SZ names of the two text settings; null for other indices.
const WCHAR* textPropertyName(uint32_t index);
