// The device's screen in the process that owns it: composes the planes and windows on a presenter thread,
// presents them (SDL window or headless), turns host input into phone input, and serves the control socket.
//
// The first process of a device that starts the host takes "<device>/screen.lock" and owns the screen; in any
// other process start() does nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Compositor.h"
#include "ScreenCompositor.h"

namespace host {

class ControlServer;
class HostControl;

class ScreenHost {
 public:
  static ScreenHost& instance();

  // True when this process owns the screen (now or from an earlier call).
  bool start();
  // Stops the presenter and the control socket (at process exit).
  void stop();
  bool owner() const { return m_owner; }

  // Coalesces refresh requests: the presenter composes at most about 60 times a second, and presents a frame only
  // when something on the screen changed.
  void requestRefresh();
  // The same, and the frame is presented even when nothing changed (the host's window was uncovered or resized).
  void requestRedraw();
  // Composes the screen now, on the calling thread (for screenshots).
  std::vector<uint32_t> composeNow();
  // The same into `frame` (sized as needed), whose storage the presenter thread keeps from frame to frame.
  // Answers whether the camera's video plane had a frame on show.
  bool composeInto(std::vector<uint32_t>& frame);

  std::string displayName() const;
  uint64_t framesPresented() const { return m_framesPresented.load(); }

 private:
  ScreenHost() = default;
  void presenterLoop(std::shared_ptr<std::promise<std::string>> started);
  void gatherLayers(ScreenLayers& layers);
  // Brings the presenter's frame up to date with what changed since the last call (on the presenter thread);
  // `live` tells whether the camera's video plane had a frame on show.
  ScreenCompositor::Result composeChanges(ScreenCompositor& compositor, std::vector<uint32_t>& frame, bool& live);

  std::mutex m_startMutex;
  bool m_owner = false;
  int m_lockFd = -1;
  std::filesystem::path m_deviceFolder;

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_dirty = true;
  bool m_redraw = true;
  bool m_dark = false;  // the presenter's frame is the dark screen (presenter thread only)
  bool m_stopping = false;
  std::string m_displayName;
  std::thread m_presenterThread;
  std::atomic<uint64_t> m_framesPresented{0};
  std::atomic<int> m_closeRequests{0};

  std::unique_ptr<HostControl> m_control;
  std::unique_ptr<ControlServer> m_server;
};

}  // namespace host
