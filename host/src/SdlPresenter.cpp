#include "SdlPresenter.h"

#include <SDL2/SDL.h>

#include "KeyMap.h"
#include "platform/planes.h"

namespace host {

std::unique_ptr<SdlPresenter> SdlPresenter::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL cannot start its video: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlPresenter> presenter(new SdlPresenter);
  presenter->m_window = SDL_CreateWindow("Tavelo phone", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         platform::kScreenWidth, platform::kScreenHeight, SDL_WINDOW_RESIZABLE);
  if (presenter->m_window) {
    presenter->m_renderer = SDL_CreateRenderer(presenter->m_window, -1, 0);
    if (!presenter->m_renderer) presenter->m_renderer = SDL_CreateRenderer(presenter->m_window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (presenter->m_renderer) {
    // Mouse positions then arrive in screen pixels whatever size the window is given.
    SDL_RenderSetLogicalSize(presenter->m_renderer, platform::kScreenWidth, platform::kScreenHeight);
    presenter->m_texture = SDL_CreateTexture(presenter->m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, platform::kScreenWidth,
                                             platform::kScreenHeight);
  }
  if (!presenter->m_texture) {
    error = std::string("SDL cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  return presenter;
}

SdlPresenter::~SdlPresenter() {
  if (m_texture) SDL_DestroyTexture(m_texture);
  if (m_renderer) SDL_DestroyRenderer(m_renderer);
  if (m_window) SDL_DestroyWindow(m_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlPresenter::present(const uint32_t* screen) {
  SDL_UpdateTexture(m_texture, nullptr, screen, platform::kScreenWidth * 4);
  SDL_RenderClear(m_renderer);
  SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
  SDL_RenderPresent(m_renderer);
}

void SdlPresenter::pumpInput(InputSink& sink) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // A held key repeats its key-down, as the phone's keys do.
        if (auto key = phoneKeyFor(event.key.keysym.sym)) sink.key(*key, event.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEBUTTONDOWN:
        m_stylusDown = true;
        sink.touch(0, event.button.x, event.button.y);
        break;
      case SDL_MOUSEMOTION:
        if (m_stylusDown) sink.touch(1, event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (m_stylusDown) sink.touch(2, event.button.x, event.button.y);
        m_stylusDown = false;
        break;
      case SDL_QUIT:
        sink.closeRequested();
        break;
      default:
        break;
    }
  }
}

}  // namespace host
