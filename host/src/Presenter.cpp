/*
 * Chooses where composed frames go and builds that presenter. The environment's choice feeds
 * makePresenter(), which settles an automatic one by the display variables and falls back to
 * headless when no window opens, so the caller gets a presenter either way.
 */
#include "Presenter.h"

#include <cstdlib>

#include "HeadlessPresenter.h"
#include "SdlPresenter.h"

namespace host {

DisplayChoice displayChoiceFromEnvironment(std::string& error) {
  const char* value = std::getenv("DEVICE_DISPLAY");
  if (!value || !*value) return DisplayChoice::Automatic;
  const std::string choice = value;
  if (choice == "sdl") return DisplayChoice::Sdl;
  if (choice == "headless") return DisplayChoice::Headless;
  error = "DEVICE_DISPLAY=" + choice + " is neither sdl nor headless; choosing by the display";
  return DisplayChoice::Automatic;
}

std::unique_ptr<Presenter> makePresenter(DisplayChoice choice, std::string& note) {
  if (choice == DisplayChoice::Automatic) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as no display, just as an unset one does.
    choice = (x11 && *x11) || (wayland && *wayland) ? DisplayChoice::Sdl : DisplayChoice::Headless;
  }
  if (choice == DisplayChoice::Sdl) {
    std::string error;
    if (auto sdl = SdlPresenter::open(error)) return sdl;
    note = error + "; the screen runs headless";
  }
  return std::make_unique<HeadlessPresenter>();
}

}  // namespace host
