// Shared by the window tests: a window procedure that records what it gets, and windows that clean up.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/window.h"

namespace windowtest {

enum Delivery { Sent, Posted };

struct ExpectedMessage {
  UINT message;
  // Compared when not kAnyValue: LOWORD(wParam) for WM_ACTIVATE and WM_SHOWWINDOW, else wParam.
  WPARAM wParam;
};
constexpr WPARAM kAnyValue = ~static_cast<WPARAM>(0);

struct RecordedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message the recording procedure sees, in order, across threads.
class MessageLog {
 public:
  static MessageLog& instance();
  void add(const RecordedMessage& message);
  std::vector<RecordedMessage> take();
  // The messages of one window only, leaving out those the tests do not follow (WM_SIZE, WM_MOVE, WM_PAINT...).
  std::vector<RecordedMessage> takeFor(HWND window, bool everything = false);

 private:
  std::mutex m_mutex;
  std::vector<RecordedMessage> m_messages;
};

// Records the message, then passes it to DefWindowProcW.
LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers a class with the recording procedure under a name unique to the calling test.
class TestClass {
 public:
  explicit TestClass(const char* suffix, WNDPROC procedure = recordingProcedure);
  ~TestClass();
  LPCWSTR name() const { return m_name.c_str(); }

 private:
  std::u16string m_name;
};

// A top-level window destroyed at the end of the test (on the thread that created it).
HWND createTopLevel(const TestClass& windowClass, LPCWSTR title, DWORD style = WS_VISIBLE, DWORD exStyle = 0,
                    RECT rect = RECT{0, 0, 800, 480});
void destroyAll();

// Compares recorded messages with the expected table; the failure names the first difference.
void expectSequence(const std::vector<RecordedMessage>& actual, const std::vector<ExpectedMessage>& expected,
                    const char* context);

}  // namespace windowtest
