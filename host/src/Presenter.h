// Where composed frames go: an SDL window on a display, or memory alone (headless). Chosen once at start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace host {

// What the person at the host does to the phone: the presenter turns it into these calls.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void key(uint8_t virtualKey, bool down) = 0;
  virtual void touch(int kind, int x, int y) = 0;  // 0 down, 1 move, 2 up, screen coordinates
  virtual void closeRequested() = 0;
  // The window needs drawing again (uncovered or resized).
  virtual void redraw() = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual const char* name() const = 0;
  // Shows one composed frame of kScreenWidth x kScreenHeight words. Called on the presenter thread.
  virtual void present(const uint32_t* screen) = 0;
  // Reads pending input, if the presenter has any, and hands it to `sink`.
  virtual void pumpInput(InputSink& sink) = 0;
  // True when input arrives only through pumpInput(), so the presenter thread must poll.
  virtual bool needsPolling() const = 0;
};

enum class DisplayChoice { Automatic, Sdl, Headless };

// DEVICE_DISPLAY=sdl|headless, else Automatic (an SDL window when $DISPLAY or $WAYLAND_DISPLAY is set).
DisplayChoice displayChoiceFromEnvironment(std::string& error);

// Makes the presenter on the calling thread (SDL wants its window on the thread that pumps it). Falls back to
// headless when no window can be opened; `note` says why.
std::unique_ptr<Presenter> makePresenter(DisplayChoice choice, std::string& note);

}  // namespace host
