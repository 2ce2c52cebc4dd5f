// Internal: conversions between SYSTEMTIME and 100 ns counts since 1601-01-01 (UTC or local).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

bool isValidSystemTime(const SYSTEMTIME& time);
// Fills every field, the day of the week included. False for a count beyond the platform's range.
bool systemTimeFromValue(uint64_t value, SYSTEMTIME* time);
uint64_t valueFromSystemTime(const SYSTEMTIME& time);
// The host's local time now.
void localNow(SYSTEMTIME* time);

}  // namespace platform
