// The phone's filter graph for clip playback: one object with every playback interface. RenderFile opens the
// clip; a worker thread shows its frames in the screen's playback plane at their presentation times on the
// device clock, while its sound plays through the device's sound output; the end of the clip and any error are
// queued as events and announced to the notify window.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ClipSource.h"
#include "platform/playback.h"
#include "platform/window.h"

namespace playback {

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IBasicVideo,
                          public IVideoWindow {
 public:
  // A new graph with one reference.
  static FilterGraph* create();

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG timeoutMs, OAFilterState* state) override;

  HRESULT GetEventHandle(OAEVENT* event) override;
  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override;
  HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) override;
  HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) override;

  HRESULT IsFormatSupported(const GUID* format) override;
  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetCurrentPosition(LONGLONG* position) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;

  HRESULT GetVideoSize(LONG* width, LONG* height) override;

  HRESULT put_WindowStyle(LONG style) override;
  HRESULT put_Owner(OAHWND owner) override;
  HRESULT put_MessageDrain(OAHWND drain) override;
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT put_Visible(LONG visible) override;
  HRESULT get_Visible(LONG* visible) override;

  // Live graphs in the process, for the module's DllCanUnloadNow.
  static long liveObjects();

 private:
  struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
  };

  FilterGraph();
  ~FilterGraph();
  void work();
  // The position on the clip now, with the mutex held.
  int64_t positionLocked() const;
  void queueEventLocked(LONG code);
  void completeLocked(LONG code);
  void updatePlaneLocked();
  // Starts the sound from the current position; stops ours if it still plays. Called without the mutex.
  void startSound(int64_t fromMs);
  void stopSound();

  std::atomic<ULONG> m_references{1};
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;

  std::unique_ptr<ClipSource> m_clip;
  bool m_rendered = false;
  int64_t m_durationMs = 0;
  FILTER_STATE m_state = State_Stopped;
  int64_t m_positionMs = 0;        // while not running
  uint64_t m_anchorDeviceMs = 0;   // while running: the device time at which the clip was at m_anchorPositionMs
  int64_t m_anchorPositionMs = 0;
  int64_t m_seekRequestMs = -1;    // for the worker
  uint64_t m_generation = 0;       // bumped by every change the worker must see
  bool m_completed = false;
  LONG m_completionCode = 0;
  bool m_quit = false;
  std::thread m_worker;

  std::deque<Event> m_events;
  HANDLE m_eventHandle = nullptr;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  LONG_PTR m_notifyInstance = 0;

  HWND m_owner = nullptr;
  RECT m_position{0, 0, 800, 480};
  bool m_visible = false;
  bool m_showedPlane = false;

  std::vector<uint8_t> m_wav;      // the sound from the position it was started at, as a WAV image
  uint64_t m_soundEndDeviceMs = 0;
  std::mutex m_soundMutex;
};

}  // namespace playback
