// Presents in an SDL window of the screen's size and turns the host's keyboard and mouse into the phone's keys
// and stylus (the table is in KeyMap.cpp and host/README.md).
#pragma once

#include <memory>
#include <string>

#include "Presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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

  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  SDL_Texture* m_texture = nullptr;
  bool m_stylusDown = false;
};

}  // namespace host
