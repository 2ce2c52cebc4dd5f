// The boot step for clips cut short: a recording that never reached its final name (the application was
// killed, the power went, the card came out) is left in the camera's hidden folder with a note of its name. The
// clip is written in whole fragments, so what reached the file before the cut is kept: the file is cut back to
// its last whole fragment, its headers get the durations of what is left, and it moves under its final name.
// Where nothing whole is left, or the name is taken or not one of a clip, the leftovers are removed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class ClipRecovery {
 public:
  // The hidden folders of phone memory and of the mounted card; each recording there is restored or removed.
  // Answers how many clips were restored.
  static int restoreAll();
  // One recording and its note. True when the clip now stands under the noted name.
  static bool restore(const std::u16string& recording, const std::u16string& note);

  // In memory: cuts `clip` (a fragmented 3GP) back to its last whole fragment and writes the durations of what
  // is left into its movie, track and media headers. False when there is no whole fragment to keep.
  static bool repair(std::vector<uint8_t>& clip);
};
