// Plays one stored clip with the platform's filter graph: the graph's video window is put as a child over the
// application window, and the graph's completion and error notifications become calls on one listener (the
// video player widget). One shared instance, reference-counted by the UI manager; it outlives the graphs it
// builds.
#pragma once

#include <atomic>

#include <windows.h>

#include "platform/playback.h"
#include "runtime/EventManager.h"
#include "runtime/Mutex.h"
#include "ui/SharedMediaPlayer.h"

class MediaPlayerObj : public WindowEventListener, public EventListener, public SharedMediaPlayer {
 public:
  static constexpr UINT kGraphNotifyMessage = 0x8001;  // WM_APP + 1

  explicit MediaPlayerObj(HWND owner);
  ~MediaPlayerObj() override;

  bool openMediaFile(const WCHAR* fileName) override;
  bool play() override;
  bool pause() override;
  bool setVideoVisible(int visible) override;
  LONGLONG position() override;
  bool setPosition(LONGLONG position) override;
  bool setPlayerListener(PlayerListener* listener) override;
  void wake() override;
  bool removeMediaPlayerWindow() override;
  void stop() override;

  LRESULT onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onEvent(HANDLE handle) override;

  // For tests.
  bool hasGraph() const { return m_graph != nullptr; }
  PlayerListener* listener() const { return m_listener; }

 private:
  void handleMediaEvent();
  // Acts on the graph when its state is `from`; true when it acted.
  bool transition(OAFilterState from, HRESULT (IMediaControl::*action)());
  void releaseInterfaces();

  Mutex m_mutex;
  HWND m_owner;
  HWND m_movieWindow = nullptr;
  IGraphBuilder* m_graph = nullptr;
  IMediaEventEx* m_mediaEvent = nullptr;
  IVideoWindow* m_videoWindow = nullptr;
  IMediaControl* m_mediaControl = nullptr;
  IMediaSeeking* m_mediaSeeking = nullptr;
  IBasicVideo* m_basicVideo = nullptr;
  // Read on the window thread when the graph's message arrives.
  std::atomic<HANDLE> m_graphEvent{nullptr};
  HANDLE m_wakeEvent = nullptr;
  PlayerListener* m_listener = nullptr;
  WCHAR* m_fileName = nullptr;
};
