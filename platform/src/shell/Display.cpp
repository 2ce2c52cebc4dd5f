/*
 * Holds the orientation of the display and derives the screen size from it on request. The stored
 * value is read once, by whichever call comes first, and is written back when setOrientation()
 * changes it. The static s_mutex guards the members, and loadLocked() expects its caller to hold
 * it.
 */
#include "shell/Display.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/device.h"
#include "platform/journal.h"
#include "platform/planes.h"
#include "platform/screen.h"

namespace platform {
namespace {

std::mutex s_mutex;

bool isOrientation(DWORD value) { return value == DMDO_0 || value == DMDO_90 || value == DMDO_180 || value == DMDO_270; }

}  // namespace

Display& Display::instance() {
  static Display* display = new Display();
  return *display;
}

void Display::loadLocked() {
  if (m_loaded) return;
  m_loaded = true;
  // The orientation a previous program of the device left, else the landscape the phone shows the camera in.
  std::string stored = DeviceState::instance().value("display.orientation");
  // The whole text must be a number, so "2x" is dropped rather than read as 2. A rejected value
  // leaves the DMDO_270 default in place.
  if (!stored.empty()) {
    char* end = nullptr;
    unsigned long value = std::strtoul(stored.c_str(), &end, 10);
    if (end && *end == 0 && isOrientation(static_cast<DWORD>(value))) m_orientation = static_cast<DWORD>(value);
  }
}

DWORD Display::orientation() {
  std::lock_guard<std::mutex> guard(s_mutex);
  loadLocked();
  return m_orientation;
}

LONG Display::setOrientation(DWORD orientation) {
  if (!isOrientation(orientation)) return DISP_CHANGE_BADMODE;
  if (DeviceState::instance().value("display.failRotation") == "1") {
    journal("display", {journalNumber("orientation", orientation), JournalField{"result", "failed"}});
    return DISP_CHANGE_FAILED;
  }
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(s_mutex);
    loadLocked();
    changed = m_orientation != orientation;
    m_orientation = orientation;
  }
  // The store, the journal and the refresh run after s_mutex is released. It is not recursive, so
  // a call that came back to orientation() with it held would deadlock.
  if (changed) {
    DeviceState::instance().setValue("display.orientation", std::to_string(orientation));
    journal("display", {journalNumber("orientation", orientation), JournalField{"result", "changed"}});
    requestScreenRefresh();
  }
  return DISP_CHANGE_SUCCESSFUL;
}

SIZE Display::size() {
  DWORD now = orientation();
  bool landscape = now == DMDO_90 || now == DMDO_270;
  // The two constants describe the landscape screen, so DMDO_0 and DMDO_180 swap them.
  return landscape ? SIZE{kScreenWidth, kScreenHeight} : SIZE{kScreenHeight, kScreenWidth};
}

DWORD displayOrientation() { return Display::instance().orientation(); }

SIZE screenSize() { return Display::instance().size(); }

}  // namespace platform
