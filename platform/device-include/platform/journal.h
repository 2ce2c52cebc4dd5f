// The device's journal: what a person would notice (keys injected, sounds, message boxes, programs started, card
// and power events, files written, hand-overs), one JSON object a line in "<device>/journal.jsonl".
//
// Not part of the phone's API: the platform, the host and the substitutes write it; tests and `devicectl` read it.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct JournalField {
  const char* name;
  std::string value;
  bool isNumber = false;  // written bare instead of as a JSON string
};

JournalField journalNumber(const char* name, long long value);

// Appends {"t": device ms, "us": the same time in microseconds (system clock only), "pid": process, "kind": kind,
// fields...}. Safe from any thread and process.
void journal(const char* kind, std::initializer_list<JournalField> fields = {});

// The path of the journal file of the current device.
std::string journalPath();

}  // namespace platform
