// The album: the stored pictures and clips one at a time in the review widget, stepped through with the review
// image buffer. It plays clips, opens the send screen for the current item, and goes back to a capture screen
// with the mode selector or the camera key; the top corner closes the application.
#pragma once

#include <cstdint>

#include "ObjectBuffer.h"
#include "SendResultListener.h"
#include "State.h"
#include "storage/StorageListener.h"
#include "ui/ModeSelector.h"
#include "ui/ReviewWidget.h"

class BusyIndicator;
class CameraDevice;
class VideoPlaybackState;

class BrowseState : public State,
                    public StorageListener,
                    public SendResultListener,
                    public ModePositionListener,
                    public ReviewListener,
                    public ObjectBufferListener {
 public:
  static constexpr UINT kKeyFullPress = 0xC1;
  static constexpr UINT kKeyHalfPress = 0xC5;
  static constexpr UINT kKeyMenu = 0xC2;
  static constexpr UINT kKeyExit = 0xC3;
  static constexpr UINT kTopCornerClose = 17;
  static constexpr UINT kBottomCornerSend = 3;

  // The send screen for (path, listener, isVideo, menu dimmed); null when it cannot be made.
  using SendScreenFactory = State* (*)(const WCHAR* path, SendResultListener* listener, uint32_t isVideo,
                                       uint32_t menuDimmed);
  // Who makes the send screen; without one the send key does nothing.
  static void setSendScreenFactory(SendScreenFactory factory);
  // Who decodes the buffer's files (kept by each new buffer); null: the platform's imaging factory.
  using DecoderFactory = ObjectDecoder* (*)();
  static void setDecoderFactory(DecoderFactory factory);

  // `camera` null: the camera manager. The capture screens made from here get the same camera.
  explicit BrowseState(CameraDevice* camera = nullptr);
  ~BrowseState() override;
  BrowseState(const BrowseState&) = delete;
  BrowseState& operator=(const BrowseState&) = delete;

  void onFocus() override;
  void onBlur() override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  void onStorageChanged(BOOL inserted) override;

  void onSendResult(uint32_t) override {}
  void onFileDeleted(const WCHAR* path) override;

  void onModePositionRequested(UINT position) override;

  void onReviewPrevious() override;
  void onReviewNext() override;
  void onReviewPlay(int position) override;
  void onReviewControlsShown(bool shown) override;

  void onImageReady() override;
  void onListReady() override;
  void onBufferEmpty() override;

  ReviewWidget* review() const { return m_review; }
  ModeSelector* modeSelector() const { return m_modeSelector; }
  bool busyShown() const { return m_busyShown != 0; }
  int32_t requestNumber() const { return m_requestNumber; }
  int32_t count() const { return m_count; }
  ObjectBuffer* buffer() const { return m_buffer; }

 private:
  void buildBuffer();
  void dropPicture();
  void showBusy();
  void hideBusy();
  void updateCornerButtons();
  void showCurrent();
  void showEmpty();
  void leave();
  void choose(UINT position);
  void listArrived(bool empty);
  // Removes the send and playback screens this album pushed; true when the album is then on top.
  bool closeScreensAbove();

  CameraDevice* m_camera;
  ObjectBuffer* m_buffer = nullptr;
  ReviewWidget* m_review = nullptr;
  int32_t m_requestNumber = 0;
  int32_t m_count = 0;
  State* m_sendState = nullptr;
  ModeSelector* m_modeSelector = nullptr;
  BusyIndicator* m_busy = nullptr;
  uint32_t m_busyShown = 0;
  VideoPlaybackState* m_playState = nullptr;
  uint32_t m_blurred = 1;
  uint32_t m_leaving = 1;
  uint32_t m_firstFocus = 1;
  uint32_t m_selectorShown = 0;
  std::shared_ptr<const ObjectSlot> m_currentItem;
};
