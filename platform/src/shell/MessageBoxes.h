// Internal: the message boxes on the screen, their modal loops and their answers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace platform {

class MessageBoxes {
 public:
  static MessageBoxes& instance();

  // Shows the box and runs its modal loop on the calling thread; answers the button that ended it.
  int run(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, DWORD& error);
  std::vector<MessageBoxView> open();
  bool answer(int id, int button, const char* by);
  bool answer(HWND window, int button, const char* by);

 private:
  struct Box {
    MessageBoxView view;
    DWORD threadId = 0;
    std::atomic<int> answer{0};
    std::string answeredBy;
  };

  MessageBoxes() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::shared_ptr<Box> find(HWND window);
  bool answerBox(const std::shared_ptr<Box>& box, int button, const char* by);

  std::mutex m_mutex;
  std::vector<std::shared_ptr<Box>> m_boxes;
  int m_nextId = 1;
  bool m_classRegistered = false;
};

}  // namespace platform
