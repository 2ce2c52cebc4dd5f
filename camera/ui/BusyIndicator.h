// An animated wheel in the middle of the screen, one frame every 200 ms; a blocking one swallows key presses
// and touches while it runs.
#pragma once

#include <atomic>

#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/EventManager.h"
#include "runtime/InputListener.h"

class BusyIndicator : public Widget, public InputListener, public EventListener {
 public:
  static constexpr UINT kFirstFrame = 211;
  static constexpr int kFrames = 19;
  static constexpr DWORD kFramePeriodMs = 200;
  static constexpr RECT kArea{367, 207, 433, 273};

  enum class Blocking { No, Yes };
  explicit BusyIndicator(Blocking blocking);
  ~BusyIndicator() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;
  void onEvent(HANDLE handle) override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  bool isRunning() const { return m_running.load(); }
  int frame() const { return m_frame.load(); }

 private:
  UINT blockingAnswer() const { return m_blocking ? 1 : 0; }

  DWORD m_blocking;
  IImage* m_pictures[kFrames];
  // Read by whoever asks while the event thread moves them on.
  std::atomic<int> m_frame{0};
  std::atomic<bool> m_running{false};
  HANDLE m_timer = nullptr;
};
