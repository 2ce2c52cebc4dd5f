// The full-screen widget of clip playback: takes the shared media player from the UI manager, stops the camera
// so the display and decoder are free, plays and pauses the clip, shows the error picture when the clip cannot
// be played, and passes the player's end and close notifications to its owner. While a clip plays the
// inactivity timer is off and the corner buttons are hidden.
#pragma once

#include "PlayerListener.h"
#include "SharedMediaPlayer.h"
#include "Widget.h"
#include "platform/imaging.h"

class VideoPlayer : public Widget, public PlayerListener {
 public:
  enum PlayState : DWORD { Playing = 0, Paused = 1, Failed = 2, NotStarted = 3 };
  static constexpr UINT kErrorPicture = 201;
  static constexpr int kErrorX = 344;
  static constexpr int kErrorY = 184;

  // Stops the camera so the display and the decoder are free for the clip (the camera manager's DisableCamera).
  using CameraStopper = void (*)();
  static void setCameraStopper(CameraStopper stopper);

  explicit VideoPlayer(PlayerListener* owner);
  ~VideoPlayer() override;

  // The path stays the caller's while this widget lives. False for a null path or a clip that cannot be opened.
  bool open(const WCHAR* path);
  void play();
  void pause();

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  void onPlayMediaEnd() override;
  void onPlayError() override;
  void onPopVideoPlayer() override;

  DWORD playState() const { return m_playState; }
  SharedMediaPlayer* mediaPlayer() const { return m_player; }

 private:
  void fail();
  void setCornerButtons(UINT top, UINT bottom);
  void setInactivityTimer(bool run);
  void releaseErrorPicture();

  const WCHAR* m_path = nullptr;
  SharedMediaPlayer* m_player = nullptr;
  PlayerListener* m_owner;
  BYTE m_visible = 0;
  IImage* m_errorPicture;
  DWORD m_playState = NotStarted;
  RECT m_invalidRect{0, 0, 800, 480};
  // Where the clip was when the widget left the screen; it plays on from there when it comes back.
  LONGLONG m_resumeAt = 0;
};
