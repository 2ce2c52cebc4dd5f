// What every fuzzer checks beyond the sanitizers: the record's status is set and its date text is terminated.
#pragma once

#include "ExifSummary.h"

inline void checkSummary(const ExifSummary& summary, HRESULT result) {
  if (summary.status != (result >= 0 ? EXIF_STATUS_PARSED : EXIF_STATUS_FAILED)) __builtin_trap();
  bool terminated = false;
  for (WCHAR c : summary.dateTime) terminated = terminated || c == 0;
  if (!terminated) __builtin_trap();
}
