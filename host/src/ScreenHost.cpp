#include "ScreenHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Backlight.h"
#include "ControlCommands.h"
#include "ControlServer.h"
#include "FrameRecorder.h"
#include "HostControl.h"
#include "MediaPanel.h"
#include "Presenter.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "platform/planes.h"
#include "platform/screen.h"

namespace host {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(16);
constexpr uint32_t kBlack = 0xFF000000u;
// How often the presenter looks at an SDL window's input when nothing needs drawing.
constexpr auto kInputPollInterval = std::chrono::milliseconds(8);

void refreshFromAnyThread() {
  ScreenHost::instance().requestRefresh();
}

void stopAtExit() {
  ScreenHost::instance().stop();
}

// The person's input at the SDL window, given to the window manager as the phone's hardware would.
class WindowInput final : public InputSink {
 public:
  WindowInput(ScreenHost& screen, std::atomic<int>& closeRequests) : m_screen(screen), m_closeRequests(closeRequests) {}

  void redraw() override { m_screen.requestRedraw(); }

  void key(uint8_t virtualKey, bool down) override { platform::injectKey(virtualKey, down); }

  void touch(int kind, int x, int y) override {
    x = std::clamp(x, 0, platform::kScreenWidth - 1);
    y = std::clamp(y, 0, platform::kScreenHeight - 1);
    platform::TouchKind touchKind = kind == 0   ? platform::TouchKind::Down
                                    : kind == 1 ? platform::TouchKind::Move
                                                : platform::TouchKind::Up;
    platform::injectTouch(touchKind, x, y);
  }

  // Closing the window asks the program in front to close (Escape, as the platform's stress tool does); closing
  // it again while the program is still there powers the phone off, which ends the process.
  void closeRequested() override {
    if (m_closeRequests.fetch_add(1) == 0) {
      platform::journal("host.close", {{"action", "escape"}});
      platform::injectKey(0x1B, true);
      platform::injectKey(0x1B, false);
      return;
    }
    platform::DeviceState::instance().setPower(platform::PowerState::Off);
    platform::journal("power", {{"state", "off"}, {"by", "window closed"}});
    std::fflush(nullptr);
    ::_exit(0);
  }

 private:
  ScreenHost& m_screen;
  std::atomic<int>& m_closeRequests;
};

}  // namespace

ScreenHost& ScreenHost::instance() {
  // Never destroyed: threads of the process may still ask for refreshes while it exits.
  static ScreenHost* host = new ScreenHost;
  return *host;
}

bool ScreenHost::start() {
  std::lock_guard<std::mutex> guard(m_startMutex);
  if (m_owner) return true;
  m_deviceFolder = platform::deviceRoot();
  const std::string lockPath = (m_deviceFolder / "screen.lock").string();
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // another process of the device shows the screen
    return false;
  }
  m_lockFd = fd;
  m_owner = true;
  m_stopping = false;
  // A phone comes up with its factory registry values; those missing on this device are written now.
  platform::seedPhoneRegistry();
  // The phone's own drivers that the camera opens by name.
  backlight::install();
  // The phone's other programs that run beside the camera.
  mediapanel::startForDevice();

  auto started = std::make_shared<std::promise<std::string>>();
  std::future<std::string> note = started->get_future();
  m_presenterThread = std::thread([this, started] { presenterLoop(started); });
  const std::string presenterNote = note.get();

  m_control = std::make_unique<HostControl>(*this);
  m_server = std::make_unique<ControlServer>([this](const std::string& line) {
    ControlCommands commands(*m_control);
    return commands.run(line);
  });
  std::string error;
  if (!m_server->start(m_deviceFolder, error)) std::fprintf(stderr, "[HOST] %s\n", error.c_str());
  if (!presenterNote.empty()) std::fprintf(stderr, "[HOST] %s\n", presenterNote.c_str());

  platform::setScreenRefreshHandler(refreshFromAnyThread);
  std::atexit(stopAtExit);
  platform::journal("host.start", {{"display", displayName()}, {"control", error.empty() ? "ok" : error}});
  requestRefresh();
  return true;
}

void ScreenHost::stop() {
  std::lock_guard<std::mutex> guard(m_startMutex);
  if (!m_owner) return;
  platform::setScreenRefreshHandler(nullptr);
  if (m_server) m_server->stop();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_presenterThread.joinable()) m_presenterThread.join();
  ::close(m_lockFd);
  m_lockFd = -1;
  m_owner = false;
}

void ScreenHost::requestRefresh() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dirty = true;
  }
  m_wake.notify_one();
}

void ScreenHost::requestRedraw() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dirty = true;
    m_redraw = true;
  }
  m_wake.notify_one();
}

std::string ScreenHost::displayName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_displayName;
}

void ScreenHost::gatherLayers(ScreenLayers& layers) {
  for (platform::ScreenWindow& window : platform::screenWindows()) {
    layers.windows.push_back(WindowLayer{std::move(window.surface), window.rect});
  }
  layers.video = platform::VideoPlane::instance().frame();
  platform::OverlayPlane& overlay = platform::OverlayPlane::instance();
  layers.overlayEnabled = overlay.enabled();
  layers.overlayCommits = overlay.commits();
  if (layers.overlayEnabled) layers.overlay = overlay.committed();
  layers.playback = platform::PlaybackPlane::instance().frame();
}

std::vector<uint32_t> ScreenHost::composeNow() {
  std::vector<uint32_t> frame;
  composeInto(frame);
  return frame;
}

bool ScreenHost::composeInto(std::vector<uint32_t>& frame) {
  frame.resize(static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight);
  // The display is dark while the phone is suspended or off.
  if (platform::DeviceState::instance().power() != platform::PowerState::On) {
    std::fill(frame.begin(), frame.end(), kBlack);
    return false;
  }
  ScreenLayers layers;
  gatherLayers(layers);
  // The compositor writes every pixel of the screen.
  Compositor::compose(layers, frame.data());
  return layers.video.enabled && layers.video.pixels != nullptr;
}

ScreenCompositor::Result ScreenHost::composeChanges(ScreenCompositor& compositor, std::vector<uint32_t>& frame,
                                                    bool& live) {
  live = false;
  const size_t pixels = static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight;
  if (frame.size() != pixels) {
    frame.assign(pixels, kBlack);
    compositor.invalidate();
  }
  // The display is dark while the phone is suspended or off.
  if (platform::DeviceState::instance().power() != platform::PowerState::On) {
    const bool dark = m_dark;
    if (!dark) std::fill(frame.begin(), frame.end(), kBlack);
    m_dark = true;
    compositor.invalidate();
    return dark ? ScreenCompositor::Result::Unchanged : ScreenCompositor::Result::Full;
  }
  m_dark = false;
  ScreenLayers layers;
  gatherLayers(layers);
  live = layers.video.enabled && layers.video.pixels != nullptr;
  return compositor.compose(layers, frame.data());
}

void ScreenHost::presenterLoop(std::shared_ptr<std::promise<std::string>> started) {
  std::string note;
  DisplayChoice choice = displayChoiceFromEnvironment(note);
  std::string makeNote;
  std::unique_ptr<Presenter> presenter = makePresenter(choice, makeNote);
  if (!makeNote.empty()) note += (note.empty() ? "" : "; ") + makeNote;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displayName = presenter->name();
  }
  started->set_value(note);

  WindowInput input(*this, m_closeRequests);
  FrameRecorder recorder = FrameRecorder::fromEnvironment();
  auto lastPresent = std::chrono::steady_clock::now() - kFrameInterval;
  bool liveShown = false;
  bool shownAnything = false;
  std::vector<uint32_t> frame;
  ScreenCompositor compositor;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    if (presenter->needsPolling()) {
      m_wake.wait_for(lock, kInputPollInterval, [this] { return m_dirty || m_stopping; });
    } else {
      m_wake.wait(lock, [this] { return m_dirty || m_stopping; });
    }
    if (m_stopping) break;
    lock.unlock();
    presenter->pumpInput(input);
    lock.lock();
    if (!m_dirty) continue;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPresent < kFrameInterval) {
      // Coalesce: whatever else changes until the next frame is due goes into that one frame.
      m_wake.wait_for(lock, kFrameInterval - (now - lastPresent), [this] { return m_stopping; });
      continue;
    }
    m_dirty = false;
    const bool redraw = m_redraw;
    m_redraw = false;
    lock.unlock();
    bool live = false;
    // A refresh that changed nothing on the screen presents nothing, unless the window must be drawn again.
    if (composeChanges(compositor, frame, live) == ScreenCompositor::Result::Unchanged && !redraw) {
      lock.lock();
      continue;
    }
    presenter->present(frame.data());
    ++m_framesPresented;
    // The moment the phone first shows a live camera picture, which is when a person sees the camera start.
    if (live && !liveShown) {
      liveShown = true;
      platform::journal("screen", {{"video", "first frame"}});
    }
    if (recorder.active()) {
      std::string failure = recorder.offer(frame.data(), Compositor::kWidth, Compositor::kHeight);
      if (!failure.empty()) std::fprintf(stderr, "host: frame not recorded: %s\n", failure.c_str());
    }
    // Black frames before anything else was shown hold nothing back: the first picture (the boot picture, which a
    // fast boot replaces within a frame interval) shows as soon as it is there.
    if (!shownAnything)
      shownAnything = !std::all_of(frame.begin(), frame.end(), [](uint32_t pixel) { return pixel == kBlack; });
    if (shownAnything) lastPresent = std::chrono::steady_clock::now();
    lock.lock();
  }
  lock.unlock();
  presenter.reset();
}

}  // namespace host
