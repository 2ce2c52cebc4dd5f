/*
 * Runs text commands that open and close plain coloured windows. command() picks the verb; open()
 * turns its words into a Request, and openWindow() starts a thread that creates the window, waits
 * for its handle and records it under its name. closeWindow() takes the record out, posts WM_CLOSE
 * and waits for that thread to end. The records sit in one map behind a mutex, shared by all
 * callers. A call is such a window with a flag set, plus device values written around its opening
 * and closing.
 */
#include "NotifyProgram.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/device.h"
#include "platform/journal.h"
#include "platform/screen.h"
#include "platform/wstring.h"

namespace notify {

namespace {

constexpr COLORREF kWindowColour = RGB(0x2F, 0x6F, 0xB0);
constexpr COLORREF kCallColour = RGB(0x1E, 0x8C, 0x3A);

// One window and the thread that created it and runs its messages. The thread must be joined
// before this is destroyed, because destroying a joinable std::thread ends the process.
struct OpenWindow {
  HWND window = nullptr;
  std::thread thread;
  // Keeps the two kinds apart: "close" does not find a call, and "hangup" does not find a plain
  // window.
  bool call = false;
};

// The mutex guards the map. closeWindow gives it up before waiting for a thread, while openWindow
// holds it until the new window's handle is known.
struct Program {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<OpenWindow>> windows;
};

Program& program() {
  // Never destroyed: its windows' threads may still be ending while the process exits.
  static Program* p = new Program;
  return *p;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      if (dc) {
        RECT client{};
        GetClientRect(window, &client);
        // The user data is 0 until the window's thread sets it after creation, so a call painted
        // earlier would get the plain colour.
        HBRUSH brush = CreateSolidBrush(GetWindowLongW(window, GWL_USERDATA) ? kCallColour : kWindowColour);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// If other code in the process has already registered the name, that code's window procedure stays
// in use instead of windowProc.
bool registerClass(const std::u16string& name) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.lpszClassName = name.c_str();
  // Registered once per name for the process; a second registration of the same name fails harmlessly.
  RegisterClassW(&windowClass);
  return true;
}

// Base 0 accepts decimal, hexadecimal and octal: "0x10" gives 16 and "010" gives 8. Empty text or
// leftovers, as in "12px", give no value.
std::optional<long> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 0);
  if (!end || *end) return std::nullopt;
  return value;
}

std::string hex(uintptr_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

struct Request {
  std::string name;
  std::u16string windowClass = u"TaveloNotify";
  RECT rect{};
  DWORD style = WS_VISIBLE;
  DWORD exStyle = 0;
  bool call = false;
};

// Opens the window on a thread of its own, which runs its messages until the window is gone.
std::string openWindow(const Request& request, std::vector<std::string>& output) {
  Program& p = program();
  std::lock_guard<std::mutex> guard(p.mutex);
  auto found = p.windows.find(request.name);
  if (found != p.windows.end()) {
    // A name is taken only while its window lives. If the window has gone by other means, its
    // record is still here and is cleared first, with the thread joined before the erase destroys
    // it.
    if (IsWindow(found->second->window)) return "a window named " + request.name + " is open";
    if (found->second->thread.joinable()) found->second->thread.join();
    p.windows.erase(found);
  }
  auto open = std::make_unique<OpenWindow>();
  open->call = request.call;
  platform::journal("notify", {{"window", request.name}, {"state", "opening"}});
  std::promise<HWND> created;
  std::future<HWND> window = created.get_future();
  // The request is copied because the thread outlives this call. The handle travels back through
  // the promise, since the window must be created on the thread that reads its messages.
  open->thread = std::thread([request, &created] {
    registerClass(request.windowClass);
    std::u16string title = platform::utf8ToUtf16(request.name);
    HWND handle = CreateWindowExW(request.exStyle, request.windowClass.c_str(), title.c_str(), request.style,
                                  request.rect.left, request.rect.top, request.rect.right - request.rect.left,
                                  request.rect.bottom - request.rect.top, nullptr, nullptr, nullptr, nullptr);
    if (handle) {
      platform::setWindowProcessId(handle, kProcessId);
      SetWindowLongW(handle, GWL_USERDATA, request.call ? 1 : 0);
      if ((request.style & WS_VISIBLE) && !(request.exStyle & WS_EX_NOACTIVATE)) SetForegroundWindow(handle);
      // Forces a fresh paint now that the user data is set, so that a call shows in its own
      // colour.
      InvalidateRect(handle, nullptr, TRUE);
      UpdateWindow(handle);
    }
    // Set for a null handle too; otherwise openWindow would wait for ever with the mutex held.
    created.set_value(handle);
    if (!handle) return;
    // windowProc posts no WM_QUIT. Once the window is destroyed, GetMessageW returns -1 for its
    // handle, and the test for more than 0 ends the loop and the thread.
    MSG message;
    while (GetMessageW(&message, handle, 0, 0) > 0) DispatchMessageW(&message);
  });
  open->window = window.get();
  // The thread has already left after reporting null, so the join is short. Nothing was put into
  // the map, and the name stays free.
  if (!open->window) {
    open->thread.join();
    return "the window could not be created";
  }
  RECT rect = request.rect;
  platform::journal("notify", {{"window", request.name}, {"state", "open"},
                               {"class", platform::utf16ToUtf8(request.windowClass)},
                               {"rect", std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                                            std::to_string(rect.right) + "," + std::to_string(rect.bottom)},
                               platform::journalNumber("exstyle", request.exStyle)});
  output.push_back("window hwnd=" + hex(reinterpret_cast<uintptr_t>(open->window)));
  p.windows[request.name] = std::move(open);
  return {};
}

std::string closeWindow(const std::string& name, bool call) {
  // The record is moved out under the lock and the wait happens after it is released, so other
  // commands are not held up by a closing window.
  std::unique_ptr<OpenWindow> open;
  {
    Program& p = program();
    std::lock_guard<std::mutex> guard(p.mutex);
    auto found = p.windows.find(name);
    if (found == p.windows.end() || found->second->call != call) return "no window named " + name;
    open = std::move(found->second);
    p.windows.erase(found);
  }
  platform::journal("notify", {{"window", name}, {"state", "closing"}});
  // Posted, because the window belongs to another thread. If the window is already gone the post
  // fails, and the join still returns since the loop has ended.
  PostMessageW(open->window, WM_CLOSE, 0, 0);
  if (open->thread.joinable()) open->thread.join();
  platform::journal("notify", {{"window", name}, {"state", "closed"}});
  return {};
}

bool validName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (c <= ' ' || c == '"') return false;
  return true;
}

std::string open(const std::vector<std::string>& args, std::vector<std::string>& output) {
  // open NAME W H [X Y] [--style HEX] [--exstyle HEX] [--class CLASS]
  if (args.size() < 4 || !validName(args[1])) return "usage: notify open NAME WIDTH HEIGHT [X Y] [--style HEX] "
                                                     "[--exstyle HEX] [--class CLASS]";
  Request request;
  request.name = args[1];
  auto width = number(args[2]), height = number(args[3]);
  if (!width || !height || *width < 1 || *height < 1 || *width > 4000 || *height > 4000)
    return "notify open wants a WIDTH and HEIGHT of 1..4000";
  long x = 0, y = 0;
  size_t next = 4;
  // X and Y are taken together or not at all. The test is for two dashes, so a negative X such as
  // "-20" counts as a position, while "--style" starts the options.
  if (args.size() >= 6 && args[4].rfind("--", 0) != 0) {
    auto left = number(args[4]), top = number(args[5]);
    if (!left || !top || *left < -4000 || *left > 4000 || *top < -4000 || *top > 4000)
      return "notify open wants X and Y of -4000..4000";
    x = *left;
    y = *top;
    next = 6;
  }
  // Options come in pairs of name and value, and a later one replaces an earlier one. A lone fifth
  // word, as in "open tray 200 100 5", ends here as an option that wants a value.
  for (; next < args.size(); next += 2) {
    if (next + 1 >= args.size()) return "notify open: " + args[next] + " wants a value";
    const std::string& option = args[next];
    const std::string& value = args[next + 1];
    // A given style replaces the default completely, so it must include WS_VISIBLE itself if the
    // window is to show.
    if (option == "--style" || option == "--exstyle") {
      auto bits = number(value);
      if (!bits || *bits < 0 || *bits > 0xFFFFFFFFL) return "notify open: " + option + " wants a number";
      (option == "--style" ? request.style : request.exStyle) = static_cast<DWORD>(*bits);
    } else if (option == "--class") {
      if (!validName(value)) return "notify open: --class wants a name without blanks";
      request.windowClass = platform::utf8ToUtf16(value);
    } else {
      return "notify open: unknown option " + option;
    }
  }
  // Only what a top-level window of another program may be.
  request.style &= ~static_cast<DWORD>(WS_CHILD);
  // Position and size become edges: X -20 with width 200 gives left -20 and right 180. openWindow
  // subtracts them again to get the width.
  request.rect = RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + *width),
                      static_cast<LONG>(y + *height)};
  return openWindow(request, output);
}

}  // namespace

std::string command(const std::vector<std::string>& args, std::vector<std::string>& output) {
  if (args.empty()) return "usage: notify open|close|call|hangup|list ...";
  const std::string& verb = args[0];
  if (verb == "open") return open(args, output);
  if (verb == "close" && args.size() == 2) return closeWindow(args[1], false);
  if (verb == "call" && args.size() == 2 && validName(args[1])) {
    platform::DeviceState& state = platform::DeviceState::instance();
    // The running program is set before the announcement, so whoever reacts to the announcement
    // can already read it. The announcement itself waits until the call's window is open.
    state.setValue("concurrence.running", args[1]);
    Request request;
    request.name = args[1];
    request.windowClass = u"PhoneCall";
    request.rect = RECT{0, 0, 800, 480};
    request.call = true;
    std::string error = openWindow(request, output);
    if (!error.empty()) return error;
    // The arbitration library tells the camera, which lets go of it and closes.
    state.setValue("concurrence.announce", args[1]);
    platform::journal("notify", {{"call", args[1]}, {"state", "ringing"}});
    return {};
  }
  if (verb == "hangup" && args.size() == 2) {
    // The window is closed and its thread ended before the running program is cleared. A wrong
    // name returns early and leaves the device value alone.
    std::string error = closeWindow(args[1], true);
    if (!error.empty()) return error;
    platform::DeviceState::instance().setValue("concurrence.running", "");
    platform::journal("notify", {{"call", args[1]}, {"state", "ended"}});
    return {};
  }
  if (verb == "list" && args.size() == 1) {
    Program& p = program();
    std::lock_guard<std::mutex> guard(p.mutex);
    for (const auto& [name, open] : p.windows) {
      // Records whose window has gone by other means are skipped here but stay in the map until
      // their name is opened or closed again.
      if (IsWindow(open->window)) output.push_back("window " + name + " hwnd=" + hex(reinterpret_cast<uintptr_t>(open->window)));
    }
    return {};
  }
  return "usage: notify open|close|call|hangup|list ...";
}

}  // namespace notify
