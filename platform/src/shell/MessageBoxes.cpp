/*
 * Shows message boxes as topmost popup windows and keeps the calling thread in a modal loop until
 * its box has an answer. Answers come from the window procedure, from the loop itself on a timeout
 * or quit, or from another thread through answer(). They all pass through answerBox(), where the
 * first one wins and the loop's thread is woken. m_mutex guards the list of boxes and their
 * answeredBy text, while the answer is atomic so that the loop can test it without the lock.
 */
#include "shell/MessageBoxes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/wstring.h"
#include "platform/window.h"
#include "window/WindowManager.h"

namespace platform {
namespace {

constexpr char16_t kDialogClass[] = u"Dialog";
constexpr uint32_t kHeadlessTimeoutMs = 10000;

// The message boxes' own module instance, so their "Dialog" class never clashes with a program's.
HINSTANCE boxInstance() {
  static int marker;
  return reinterpret_cast<HINSTANCE>(&marker);
}

std::vector<int> buttonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    // An empty list marks a type without a button set; run() turns it into ERROR_INVALID_PARAMETER
    // before any window exists.
    default: return {};
  }
}

const char* buttonName(int button) {
  switch (button) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
  }
}

// The button Escape (or closing the box) stands for; 0 when the box has none.
int cancelButton(const std::vector<int>& buttons) {
  // MB_YESNO and MB_ABORTRETRYIGNORE reach the final 0, so Escape and closing leave such a box
  // open.
  if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end()) return IDCANCEL;
  if (buttons.size() == 1 && buttons[0] == IDOK) return IDOK;
  return 0;
}

// Milliseconds after which an unanswered box takes its default button; 0 for never.
uint32_t configuredTimeoutMs() {
  // The device state comes before the environment variable, and the headless default applies when
  // both are empty.
  std::string value = DeviceState::instance().value("messagebox.timeout");
  if (value.empty()) {
    if (const char* env = std::getenv("TAVELO_MESSAGEBOX_TIMEOUT"); env && *env) value = env;
  }
  if (value.empty()) {
    const char* display = std::getenv("DEVICE_DISPLAY");
    return (display && std::strcmp(display, "none") == 0) ? kHeadlessTimeoutMs : 0;
  }
  char* end = nullptr;
  unsigned long parsed = std::strtoul(value.c_str(), &end, 10);
  // Trailing text or a value beyond 32 bits counts as never. An explicit "0" also means never,
  // even where the headless default would have applied.
  if (!end || *end != 0 || parsed > 0xFFFFFFFFul) return 0;
  return static_cast<uint32_t>(parsed);
}

}  // namespace

MessageBoxes& MessageBoxes::instance() {
  static MessageBoxes* boxes = new MessageBoxes();
  return *boxes;
}

// The returned shared_ptr keeps the box alive after the lock is gone, even if run() takes it off
// the list meanwhile.
std::shared_ptr<MessageBoxes::Box> MessageBoxes::find(HWND window) {
  std::lock_guard<std::mutex> guard(m_mutex);
  for (auto& box : m_boxes)
    if (box->view.window == window) return box;
  return nullptr;
}

LRESULT CALLBACK MessageBoxes::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageBoxes& self = instance();
  // No box is found while CreateWindowExW is still running or once run() has removed it, so
  // creation and destruction messages get the default handling.
  std::shared_ptr<Box> box = self.find(window);
  if (box) {
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
      self.answerBox(box, box->view.defaultButton, "key");
      return 0;
    }
    if ((message == WM_KEYDOWN && wParam == VK_ESCAPE) || message == WM_CLOSE) {
      // WM_CLOSE is consumed whether or not there is a cancel button. Default handling would
      // destroy the window under the modal loop; run() destroys it after the loop.
      if (int cancel = cancelButton(box->view.buttons)) self.answerBox(box, cancel, message == WM_CLOSE ? "close" : "key");
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool MessageBoxes::answerBox(const std::shared_ptr<Box>& box, int button, const char* by) {
  // A button the box does not show is refused. This also keeps 0 out of the answer, where it means
  // "still open".
  if (std::find(box->view.buttons.begin(), box->view.buttons.end(), button) == box->view.buttons.end()) return false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    int expected = 0;
    // The exchange succeeds from 0 alone, so a late key press or host answer cannot replace the
    // first one. The loop may see the answer before answeredBy is written, which is why run()
    // takes m_mutex to read that text.
    if (!box->answer.compare_exchange_strong(expected, button)) return false;
    box->answeredBy = by;
  }
  // The loop may be asleep in fetch() on the box's own thread; the wake-up makes it look at the
  // answer again.
  WindowManager::instance().wakeThread(box->threadId);
  return true;
}

int MessageBoxes::run(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, DWORD& error) {
  std::vector<int> buttons = buttonsFor(type);
  if (buttons.empty()) {
    error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The flag is tested and set under the lock, so two threads opening their first boxes together
    // register the class once.
    if (!m_classRegistered) {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = &MessageBoxes::procedure;
      windowClass.lpszClassName = kDialogClass;
      windowClass.hInstance = boxInstance();
      RegisterClassW(&windowClass);
      m_classRegistered = true;
    }
  }
  // An owner that is no longer a window is dropped, and the box is shown without one.
  if (owner && !WindowManager::instance().isWindow(owner)) owner = nullptr;
  std::u16string captionText = caption ? std::u16string(caption) : std::u16string(u"Error");
  std::u16string bodyText = text ? std::u16string(text) : std::u16string();
  // A box in the middle of the landscape screen, above everything else.
  HWND window = CreateWindowExW(WS_EX_TOPMOST, kDialogClass, captionText.c_str(), WS_POPUP | WS_CAPTION, 80, 120,
                                640, 240, owner, nullptr, boxInstance(), nullptr);
  if (!window) {
    error = GetLastError();
    return 0;
  }
  // The time runs from before the box can be seen, so whoever answers it sees the whole timeout ahead.
  uint32_t timeoutMs = configuredTimeoutMs();
  // Without a timeout the deadline is a time the clock does not reach, so the loop needs no
  // separate case for it.
  uint64_t deadline = timeoutMs ? deviceClock().nowMs() + timeoutMs : UINT64_MAX;
  auto box = std::make_shared<Box>();
  box->view.window = window;
  box->view.caption = captionText;
  box->view.text = bodyText;
  box->view.type = type;
  box->view.buttons = buttons;
  // The default-button bits shifted down by 8 give an index: MB_DEFBUTTON2 is 0x100 and gives 1.
  // An index past the end is cut to the last button, so MB_DEFBUTTON3 with MB_OKCANCEL gives
  // min(2, 1) = 1, which is Cancel.
  size_t defaultIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  box->view.defaultButton = buttons[defaultIndex];
  box->threadId = GetCurrentThreadId();
  {
    // Once the box is in the list, other threads can copy its view and answer it, so the view and
    // the thread id are filled in before this point.
    std::lock_guard<std::mutex> guard(m_mutex);
    box->view.id = m_nextId++;
    m_boxes.push_back(box);
  }
  std::string buttonList;
  for (int button : buttons) buttonList += std::string(buttonList.empty() ? "" : ",") + buttonName(button);
  journal("messagebox", {JournalField{"caption", utf16ToUtf8(captionText)}, JournalField{"text", utf16ToUtf8(bodyText)},
                         JournalField{"buttons", buttonList}, journalNumber("id", box->view.id)});
  ShowWindow(window, SW_SHOW);

  WindowManager& manager = WindowManager::instance();
  bool quit = false;
  int quitCode = 0;
  // Dispatching a message can end the loop too, since procedure() runs inside dispatch() and may
  // set the answer.
  while (box->answer == 0) {
    MSG message{};
    FetchResult result =
        manager.fetch(message, nullptr, 0, 0, PM_REMOVE, true, deadline, [&box] { return box->answer != 0; });
    if (result == FetchResult::Message) {
      manager.dispatch(message);
    } else if (result == FetchResult::Quit) {
      // The loop that posted WM_QUIT must still see it once the box is gone.
      quit = true;
      // The fetch has taken WM_QUIT off the queue, so its code is kept here to post it again after
      // the loop.
      quitCode = static_cast<int>(message.wParam);
      answerBox(box, box->view.defaultButton, "quit");
    } else if (box->answer == 0 && deviceClock().nowMs() >= deadline) {
      answerBox(box, box->view.defaultButton, "timeout");
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The box leaves the list before its window is destroyed, so the messages of the destruction
    // no longer find it.
    std::erase(m_boxes, box);
  }
  DestroyWindow(window);
  if (quit) PostQuitMessage(quitCode);
  int answer = box->answer;
  std::string by;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    by = box->answeredBy;
  }
  journal("messagebox.answer", {JournalField{"caption", utf16ToUtf8(captionText)}, journalNumber("id", box->view.id),
                                JournalField{"button", buttonName(answer)}, JournalField{"by", by}});
  return answer;
}

std::vector<MessageBoxView> MessageBoxes::open() {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::vector<MessageBoxView> out;
  // An answered box stays in the list until its own thread leaves the loop, so it is filtered out
  // here.
  for (auto& box : m_boxes)
    if (box->answer == 0) out.push_back(box->view);
  return out;
}

bool MessageBoxes::answer(int id, int button, const char* by) {
  std::shared_ptr<Box> box;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto& candidate : m_boxes)
      if (candidate->view.id == id) box = candidate;
  }
  return box && answerBox(box, button, by);
}

bool MessageBoxes::answer(HWND window, int button, const char* by) {
  std::shared_ptr<Box> box = find(window);
  return box && answerBox(box, button, by);
}

std::vector<MessageBoxView> openMessageBoxes() { return MessageBoxes::instance().open(); }

bool answerMessageBox(int id, int button) { return MessageBoxes::instance().answer(id, button, "host"); }

bool answerMessageBox(HWND window, int button) { return MessageBoxes::instance().answer(window, button, "host"); }

}  // namespace platform
