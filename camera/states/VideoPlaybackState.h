// Plays one stored clip full screen with the video player widget. Pushed by the capture review, the album and
// the send screen; pops itself when the clip ends, when the player asks to close, or when the user closes it. A
// tap or the action key toggles between playing and paused; the corner buttons show only while paused.
#pragma once

#include <cstdint>

#include "State.h"
#include "runtime/EventManager.h"
#include "ui/PlayerListener.h"

class VideoPlayer;

class VideoPlaybackState : public State, public EventListener, public PlayerListener {
 public:
  static constexpr UINT kKeyMenu = 0xC2;
  static constexpr UINT kKeyExit = 0xC3;

  VideoPlaybackState() = default;
  ~VideoPlaybackState() override;

  // The path is not copied: the creator keeps it alive while this state exists. 0 for a null path (the creator
  // then deletes the state instead of pushing it), else 1.
  uint32_t open(const WCHAR* path);

  void onFocus() override;
  void onBlur() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;

  void onEvent(HANDLE handle) override;

  void onPlayMediaEnd() override;
  void onPlayError() override {}
  void onPopVideoPlayer() override;

  VideoPlayer* player() const { return m_player; }

 private:
  const WCHAR* m_path = nullptr;
  VideoPlayer* m_player = nullptr;
  HANDLE m_endEvent = nullptr;
  uint32_t m_keyDown = 0;
};
