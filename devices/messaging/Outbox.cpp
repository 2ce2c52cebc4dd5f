/*
 * Carries a hand-over from the device's file to the outbox. Files to send are read through the
 * platform's Win32 calls with device paths, while messages are written with POSIX calls to the
 * host folder behind the outbox. The window class keeps the messaging program's caption on screen
 * meanwhile and pumps messages on the calling thread. The one state that deliveries share is the
 * sequence counter.
 */
#include "Outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "internal/Device.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/screen.h"
#include "platform/wstring.h"

namespace messaging {

namespace {

// Keeps names apart when one process delivers twice in the same millisecond.
std::atomic<unsigned> s_sequence{0};

// write may take fewer bytes than offered, so the loop goes on from what is done; an interrupted
// call is repeated and other errors end it.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// The caption in the middle of an otherwise white window.
LRESULT CALLBACK programWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &area, white);
    DeleteObject(white);
    // Null until the constructor has stored the caption, so a paint before that shows just the
    // white area.
    auto* caption = reinterpret_cast<const WCHAR*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (caption) {
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      DrawTextW(dc, caption, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::filesystem::path outboxFolder() {
  std::filesystem::path folder = platform::deviceRoot() / "outbox";
  // A failure here is not reported; deliverToOutbox meets it when it cannot open its temporary
  // file.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::optional<std::string> deliverToOutbox(const std::string& bytes, const std::string& extension) {
  std::filesystem::path folder = outboxFolder();
  unsigned sequence = ++s_sequence;
  std::string stem = "msg-" + std::to_string(platform::deviceClock().nowMs()) + "-" + std::to_string(::getpid()) +
                     "-" + std::to_string(sequence);
  std::filesystem::path temporary = folder / ("." + stem + ".part");
  std::filesystem::path final = folder / (stem + extension);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is released even when writing
  // failed.
  written = ::close(fd) == 0 && written;
  // Both names are in the same folder, so the rename swaps the name in one step without copying.
  // On failure the temporary file is removed.
  if (!written || std::rename(temporary.c_str(), final.c_str()) != 0) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::nullopt;
  }
  return final.filename().string();
}

bool readDeviceFile(const WCHAR* path, std::string& bytes) {
  if (!path) return false;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof(buffer), &read, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes is the end of the file. After a failed read `bytes` may hold
    // the part read so far, so the result has to be checked.
    if (read == 0) break;
    bytes.append(buffer, read);
  }
  CloseHandle(file);
  return ok;
}

std::string baseName(const std::u16string& path) {
  // Forward slashes separate too; a path that ends in a separator gives an empty name.
  size_t slash = path.find_last_of(u"\\/");
  return platform::utf16ToUtf8(slash == std::u16string::npos ? std::u16string_view(path)
                                                             : std::u16string_view(path).substr(slash + 1));
}

std::string mediaTypeFor(const std::string& name) {
  size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  // Makes "JPG" match as well; the cast keeps bytes above 127 from reaching tolower as negative
  // values.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "3gp") return "video/3gpp";
  if (extension == "mp4") return "video/mp4";
  return "application/octet-stream";
}

Behaviour behaviourFor(const char* key) {
  platform::DeviceState& device = platform::DeviceState::instance();
  device.reload();
  std::string value = device.value(key);
  Behaviour behaviour;
  if (value == "fail") {
    behaviour.fail = true;
  } else if (value.rfind("slow:", 0) == 0) {
    // Skips the five characters of "slow:", so "slow:250" gives 250; without digits the delay is
    // 0.
    behaviour.delayMs = static_cast<uint32_t>(std::strtoul(value.c_str() + 5, nullptr, 10));
  }
  return behaviour;
}

ProgramWindow::ProgramWindow(const WCHAR* className, const WCHAR* title, DWORD processId, const WCHAR* caption) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &programWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassW(&windowClass);  // already registered by an earlier hand-over: that class serves
  m_window = CreateWindowExW(0, className, title, WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!m_window) return;
  // Only the pointer is stored, so the caption must outlive the window. It is set before
  // UpdateWindow, which paints at once.
  SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(caption));
  if (processId) platform::setWindowProcessId(m_window, processId);
  SetForegroundWindow(m_window);
  UpdateWindow(m_window);
  waitMs(0);
}

ProgramWindow::~ProgramWindow() {
  if (m_window) DestroyWindow(m_window);
}

// Pumps before looking at the clock, so a wait of 0 still handles what is queued. The null window
// handle takes in messages of the whole thread, and the short sleep keeps the loop from spinning.
void ProgramWindow::waitMs(uint32_t ms) {
  uint64_t end = platform::deviceClock().nowMs() + ms;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (platform::deviceClock().nowMs() >= end) return;
    Sleep(10);
  }
}

}  // namespace messaging
