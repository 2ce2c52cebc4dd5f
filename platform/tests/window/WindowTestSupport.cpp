/*
 * Window procedures append the messages they get to one process-wide log, and tests drain that log
 * and compare it with a table of expected messages. Windows made through the creation helper are
 * remembered by handle, so the window class's destructor can destroy them before it unregisters
 * the class. The log and the handle list are each guarded by their own mutex. Destroying the
 * windows also empties the log, so the next test starts without leftovers.
 */
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/wstring.h"

namespace windowtest {
namespace {

std::mutex s_createdMutex;
std::vector<HWND> s_created;

bool followed(UINT message) {
  switch (message) {
    case WM_SIZE:
    case WM_MOVE:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return false;
    default:
      return true;
  }
}

}  // namespace

MessageLog& MessageLog::instance() {
  static MessageLog log;
  return log;
}

void MessageLog::add(const RecordedMessage& message) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_messages.push_back(message);
}

std::vector<RecordedMessage> MessageLog::take() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return std::exchange(m_messages, {});
}

// Drains the whole log, so messages of other windows and those filtered out are lost too: a second
// call for another window sees only what arrived in between.
std::vector<RecordedMessage> MessageLog::takeFor(HWND window, bool everything) {
  std::vector<RecordedMessage> out;
  for (const RecordedMessage& message : take())
    if (message.window == window && (everything || followed(message.message))) out.push_back(message);
  return out;
}

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog::instance().add(RecordedMessage{window, message, wParam, lParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

TestClass::TestClass(const char* suffix, WNDPROC procedure) {
  // The info is null when no test is running, and both names are then left empty. In test Foo.Bar
  // the suffix "Main" gives "Test.Foo.Bar.Main".
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("Test.") + (info ? info->test_suite_name() : "") + "." + (info ? info->name() : "") +
                     "." + suffix;
  m_name = platform::utf8ToUtf16(name);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.lpszClassName = m_name.c_str();
  EXPECT_NE(RegisterClassW(&windowClass), 0) << name;
}

TestClass::~TestClass() {
  // Windows go first, because a class cannot be unregistered while windows of it exist. This
  // destroys the windows of other TestClass objects as well.
  destroyAll();
  UnregisterClassW(m_name.c_str(), nullptr);
}

HWND createTopLevel(const TestClass& windowClass, LPCWSTR title, DWORD style, DWORD exStyle, RECT rect) {
  HWND window = CreateWindowExW(exStyle, windowClass.name(), title, style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(window, nullptr);
  std::lock_guard<std::mutex> guard(s_createdMutex);
  s_created.push_back(window);
  return window;
}

void destroyAll() {
  std::vector<HWND> windows;
  {
    // The list is swapped out so that the lock is not held during DestroyWindow, which calls
    // window procedures; one that created a window would otherwise deadlock.
    std::lock_guard<std::mutex> guard(s_createdMutex);
    windows.swap(s_created);
  }
  for (HWND window : windows)
    if (IsWindow(window)) DestroyWindow(window);
  MessageLog::instance().take();
}

void expectSequence(const std::vector<RecordedMessage>& actual, const std::vector<ExpectedMessage>& expected,
                    const char* context) {
  size_t count = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(actual[i].message, expected[i].message) << context << ": message " << i;
    // After one wrong message the rest are probably shifted, so comparing on would only add noise.
    if (actual[i].message != expected[i].message) return;
    if (expected[i].wParam == kAnyValue) continue;
    WPARAM value = actual[i].wParam;
    if (actual[i].message == WM_ACTIVATE || actual[i].message == WM_SHOWWINDOW) value = LOWORD(value);
    EXPECT_EQ(value, expected[i].wParam) << context << ": wParam of message " << i;
  }
  EXPECT_EQ(actual.size(), expected.size()) << context << ": number of messages";
}

}  // namespace windowtest
