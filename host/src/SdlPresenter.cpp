/*
 * Opens a window through SDL, copies each frame into its surface and turns keyboard and mouse
 * events into calls on the input sink. open() starts SDL's video and the destructor stops it
 * again, so each presenter holds one start. Mouse positions pass through toScreen() because the
 * window can have another size than the screen, and a flag carried between pumpInput() calls
 * remembers whether the stylus is down.
 */
#include "SdlPresenter.h"

#include <SDL2/SDL.h>

#include "KeyMap.h"
#include "platform/planes.h"

namespace host {

std::unique_ptr<SdlPresenter> SdlPresenter::open(std::string& error) {
  // The window surface must not be backed by a GL renderer (see the header).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The program's own handling of SIGINT and SIGTERM stays: SDL would turn them into events nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL cannot start its video: ") + SDL_GetError();
    return nullptr;
  }
  // Built before the window exists, so that a failed return below still runs the destructor, which
  // undoes the SDL start.
  std::unique_ptr<SdlPresenter> presenter(new SdlPresenter);
  presenter->m_window = SDL_CreateWindow("Tavelo phone", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         platform::kScreenWidth, platform::kScreenHeight, SDL_WINDOW_RESIZABLE);
  if (!presenter->m_window || !SDL_GetWindowSurface(presenter->m_window)) {
    error = std::string("SDL cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  return presenter;
}

SdlPresenter::~SdlPresenter() {
  if (m_window) SDL_DestroyWindow(m_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlPresenter::present(const uint32_t* screen) {
  // Fetched for each frame, since SDL drops the old surface when the window is resized.
  SDL_Surface* target = SDL_GetWindowSurface(m_window);
  if (!target) return;
  // Wraps the caller's words without copying them; freeing this surface leaves them alone.
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(screen), platform::kScreenWidth, platform::kScreenHeight,
                                         32, platform::kScreenWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  if (target->w == platform::kScreenWidth && target->h == platform::kScreenHeight) {
    SDL_BlitSurface(source, nullptr, target, nullptr);
  } else {
    SDL_BlitScaled(source, nullptr, target, nullptr);
  }
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(m_window);
}

void SdlPresenter::toScreen(int& x, int& y) const {
  int width = 0, height = 0;
  SDL_GetWindowSize(m_window, &width, &height);
  if (width > 0 && height > 0) {
    // With an 800-wide screen in a window 1600 wide, x 400 becomes 400 * 800 / 1600 = 200. The
    // product is taken in 64 bits so that it cannot overflow.
    x = static_cast<int>(static_cast<int64_t>(x) * platform::kScreenWidth / width);
    y = static_cast<int>(static_cast<int64_t>(y) * platform::kScreenHeight / height);
  }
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
      case SDL_MOUSEBUTTONUP: {
        int x = event.button.x, y = event.button.y;
        toScreen(x, y);
        if (event.type == SDL_MOUSEBUTTONDOWN) {
          m_stylusDown = true;
          sink.touch(0, x, y);
        } else if (m_stylusDown) {
          // A release with no press before it is dropped, so the sink gets no up without a down.
          m_stylusDown = false;
          sink.touch(2, x, y);
        }
        break;
      }
      case SDL_MOUSEMOTION:
        if (m_stylusDown) {
          int x = event.motion.x, y = event.motion.y;
          toScreen(x, y);
          sink.touch(1, x, y);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          sink.redraw();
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
