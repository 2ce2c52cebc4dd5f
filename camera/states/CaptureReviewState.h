// The review of what was just saved (auto review): the frozen picture stays up, the bottom corner button opens
// the send screen, a clip gets a play button, and the camera key or the top corner button returns to the camera.
#pragma once

#include <cstdint>

#include "SendResultListener.h"
#include "State.h"
#include "ui/Widget.h"

class FreezeImage;
class ImageButton;

class CaptureReviewState : public State, public SendResultListener, public DialogListener {
 public:
  static constexpr UINT kKeyFullPress = 0xC1;
  static constexpr UINT kKeyHalfPress = 0xC5;
  static constexpr UINT kKeyMenu = 0xC2;
  static constexpr UINT kKeyExit = 0xC3;

  // The send screen for (path, listener, isVideo, menu dimmed); null when it cannot be made.
  using SendScreenFactory = State* (*)(const WCHAR* path, SendResultListener* listener, uint32_t isVideo,
                                       uint32_t menuDimmed);
  // Who makes the send screen; without one the send corner does nothing.
  static void setSendScreenFactory(SendScreenFactory factory);

  // Takes the frozen picture over (a new empty one when none); copies the path.
  CaptureReviewState(FreezeImage* freezeImage, const WCHAR* path, uint32_t isVideo);
  ~CaptureReviewState() override;

  void onFocus() override;
  void onBlur() override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;

  void onSendResult(uint32_t result) override;
  void onFileDeleted(const WCHAR*) override {}

  // The play button was pressed: play the clip.
  void onDialogResult(UINT buttonId, int x, int y) override;

  FreezeImage* freezeImage() const { return m_freezeImage; }
  const WCHAR* path() const { return m_path; }
  ImageButton* playButton() const { return m_playButton; }

 private:
  FreezeImage* m_freezeImage;
  WCHAR* m_path = nullptr;
  uint32_t m_isVideo;
  uint32_t m_sendResult = 0;
  ImageButton* m_playButton = nullptr;
  uint32_t m_keyPressed = 0;
};
