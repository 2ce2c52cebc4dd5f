// A picture-message library the send screen's tests script: doMMSCtxMenuCommand records each call and a copy of
// the file it was given, waits at a gate the test may close, and answers what the test said.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex s_mutex;
std::atomic<int> s_calls{0};
int s_answer = 0;
HANDLE s_gate = nullptr;
std::u16string s_lastPath;
std::string s_lastBytes;

std::string readAll(const WCHAR* path) {
  std::string bytes;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

}  // namespace

FAKE_EXPORT int doMMSCtxMenuCommand(int command, const WCHAR* path) {
  HANDLE gate;
  int answer;
  {
    std::lock_guard<std::mutex> guard(s_mutex);
    s_lastPath = path ? path : u"";
    s_lastBytes = path ? readAll(path) : std::string();
    gate = s_gate;
    answer = command == 1 ? s_answer : 2;
  }
  ++s_calls;
  if (gate) WaitForSingleObject(gate, INFINITE);
  return answer;
}

// The answer of the next calls (0 success) and a gate they wait at (null: none).
FAKE_EXPORT void fakeMessagingScript(int answer, HANDLE gate) {
  std::lock_guard<std::mutex> guard(s_mutex);
  s_answer = answer;
  s_gate = gate;
  s_calls = 0;
  s_lastPath.clear();
  s_lastBytes.clear();
}

FAKE_EXPORT int fakeMessagingCalls() { return s_calls.load(); }

// The last call's path and the file's bytes as they were during the call.
FAKE_EXPORT void fakeMessagingLast(std::u16string* path, std::string* bytes) {
  std::lock_guard<std::mutex> guard(s_mutex);
  if (path) *path = s_lastPath;
  if (bytes) *bytes = s_lastBytes;
}
