/*
 * Carries out control commands on the running device by passing them to the platform layer, the
 * screen host and the notify program. Text is converted between the channel's UTF-8 and the
 * platform's UTF-16 on the way. Methods that can fail answer with a sentence for the reply, or an
 * empty string on success. The one state kept here is the manual clock, which setClock() guards
 * with a mutex.
 */
#include "HostControl.h"

#include "NotifyProgram.h"

#include <mutex>

#include "ControlProtocol.h"
#include "PngFile.h"
#include "ScreenHost.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "platform/wstring.h"

namespace host {
namespace {

// Makes looking at the current clock and replacing it one step, so that two callers cannot both
// create a manual clock.
std::mutex s_clockMutex;
// Lives as long as the process: the device clock may be read by any thread at any time.
platform::ManualClock* s_manualClock = nullptr;

platform::TouchKind touchKind(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Down:
      return platform::TouchKind::Down;
    case TouchPhase::Move:
      return platform::TouchKind::Move;
    case TouchPhase::Up:
      return platform::TouchKind::Up;
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new phase is left out.
  return platform::TouchKind::Up;
}

std::string joinNumbers(const std::vector<int>& numbers) {
  std::string out;
  // {1, 2, 7} becomes "1,2,7", and an empty list gives an empty string.
  for (int number : numbers) out += (out.empty() ? "" : ",") + std::to_string(number);
  return out;
}

}  // namespace

void HostControl::injectKey(uint8_t virtualKey, bool down) {
  platform::injectKey(virtualKey, down);
}

void HostControl::injectTouch(TouchPhase phase, int x, int y) {
  platform::injectTouch(touchKind(phase), x, y);
}

std::vector<WindowInfo> HostControl::windows() {
  std::vector<WindowInfo> list;
  for (const platform::ScreenWindow& window : platform::allTopLevelWindows()) {
    WindowInfo info;
    info.handle = reinterpret_cast<uintptr_t>(window.window);
    info.className = platform::utf16ToUtf8(window.className);
    info.title = platform::utf16ToUtf8(window.title);
    info.processId = window.processId;
    info.visible = window.visible;
    info.rect = window.rect;
    list.push_back(std::move(info));
  }
  return list;
}

std::string HostControl::screenshot(const std::string& path) {
  std::vector<uint32_t> frame = m_screen.composeNow();
  // writePng() reads kWidth * kHeight pixels from the bare pointer, so the composed frame must
  // hold at least that many.
  return writePng(path, frame.data(), Compositor::kWidth, Compositor::kHeight);
}

std::string HostControl::postMessage(const std::string& windowClass, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam) {
  std::u16string name = platform::utf8ToUtf16(windowClass);
  // The null title matches any title, so the class name alone decides which window is found.
  HWND window = FindWindowW(name.c_str(), nullptr);
  if (!window) return "no window of class " + quoteWord(windowClass);
  // Success means only that the message was queued; the window may handle it later.
  if (!PostMessageW(window, message, wParam, lParam)) {
    // Read straight after the failed call, before another one can replace the error code.
    if (GetLastError() == ERROR_MESSAGE_SYNC_ONLY)
      return "message " + std::to_string(message) + " carries pointers: it is only sent, never posted";
    return "the message could not be posted";
  }
  return {};
}

std::string HostControl::answerMessageBox(int button) {
  std::vector<platform::MessageBoxView> boxes = platform::openMessageBoxes();
  if (boxes.empty()) return "no message box is open";
  // The newest box is the one in front.
  const platform::MessageBoxView& box = boxes.back();
  if (!platform::answerMessageBox(box.id, button))
    return "the message box has no button " + std::to_string(button) + " (it has " + joinNumbers(box.buttons) + ")";
  return {};
}

std::vector<std::string> HostControl::screenStatus() {
  std::vector<std::string> lines{"display " + m_screen.displayName(),
                                 "frames " + std::to_string(m_screen.framesPresented())};
  for (const platform::MessageBoxView& box : platform::openMessageBoxes()) {
    // Quoting keeps a caption with blanks in one word: caption="Low battery" is read back by
    // tokenize() as caption=Low battery, from which wordValue() takes the text.
    lines.push_back("messagebox id=" + std::to_string(box.id) +
                    " caption=" + quoteWord(platform::utf16ToUtf8(box.caption)) +
                    " text=" + quoteWord(platform::utf16ToUtf8(box.text)) + " buttons=" + joinNumbers(box.buttons));
  }
  return lines;
}

std::string HostControl::setClock(ClockMode mode, uint64_t advanceMs, uint64_t& nowMs) {
  std::lock_guard<std::mutex> guard(s_clockMutex);
  switch (mode) {
    case ClockMode::Manual:
      if (!platform::deviceClock().isManual()) {
        // Start where the clock is, so time never goes back for the programs that run.
        if (!s_manualClock) s_manualClock = new platform::ManualClock(platform::deviceClock().nowMs());
        // The manual clock outlives a return to system time and may be behind or ahead. Left at
        // 5000 with the device now at 9000, it resumes at 9000; left at 20000, it stays there. It
        // is set before it is installed, so no reader sees the old time.
        s_manualClock->set(std::max(s_manualClock->nowMs(), platform::deviceClock().nowMs()));
        platform::setDeviceClock(s_manualClock);
      }
      break;
    case ClockMode::Advance:
      // The pointer is tested too, because a manual clock could have been installed by other code
      // while none was made here.
      if (!platform::deviceClock().isManual() || !s_manualClock) return "the clock is not manual (clock manual first)";
      s_manualClock->advance(advanceMs);
      break;
    case ClockMode::System:
      platform::setDeviceClock(nullptr);
      break;
  }
  // Reached only on success, so a refused advance leaves `nowMs` untouched.
  nowMs = platform::deviceClock().nowMs();
  return {};
}

std::string HostControl::notify(const std::vector<std::string>& args, std::vector<std::string>& output) {
  // Before "::" the language looks up only namespaces and types, so this names the namespace and
  // does not call the method itself.
  return notify::command(args, output);
}

}  // namespace host
