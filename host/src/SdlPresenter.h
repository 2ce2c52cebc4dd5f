// Presents in an SDL window of the screen's size and turns the host's keyboard and mouse into the phone's keys
// and stylus (the table is in KeyMap.cpp and host/README.md).
//
// Frames are copied into the window's own surface, without an accelerated renderer: a GL driver's lazily made
// state would be torn down by the process's exit handlers while the presenter thread still draws.
#pragma once

#include <memory>
#include <string>

#include "Presenter.h"

struct SDL_Window;

namespace host {

class SdlPresenter final : public Presenter {
 public:
  // Null with `error` set when there is no display or no window can be opened.
  static std::unique_ptr<SdlPresenter> open(std::string& error);
  ~SdlPresenter() override;

  const char* name() const override { return "sdl"; }
  void present(const uint32_t* screen) override;
  void pumpInput(InputSink& sink) override;
  bool needsPolling() const override { return true; }

 private:
  SdlPresenter() = default;

  // Window pixels to screen pixels, for a window the person resized.
  void toScreen(int& x, int& y) const;

  SDL_Window* m_window = nullptr;
  bool m_stylusDown = false;
};

}  // namespace host
