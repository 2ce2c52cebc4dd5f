// The video-camera screen: live viewfinder, focus before recording when asked, self-timer, start and stop of a
// recording with the camera key, the time limit (or the size limit of a picture-message clip), the frozen last
// frame with "Saving", the error dialogs and the end of a clip another program asked for.
//
// Everything runs on the event thread; the camera thread only sets the events registered here. The request, its
// file name and its frame buffer belong to this screen and are left alone between captureVideo and the
// completed event.
#pragma once

#include <cstdint>

#include "State.h"
#include "ViewfinderControl.h"
#include "camera/VideoRequest.h"
#include "runtime/EventManager.h"
#include "settings/PropertyListener.h"
#include "storage/StorageListener.h"
#include "ui/Widget.h"

class CameraDevice;
class DialogBox;
class FreezeImage;

class MovieState : public State,
                   public EventListener,
                   public ViewfinderOwner,
                   public StorageListener,
                   public PropertyListener,
                   public DialogListener {
 public:
  static constexpr uint32_t kColourKey = 0x0F000F;
  static constexpr int kViewfinderHeight = 480;
  static constexpr DWORD kReviewMs = 3000;
  static constexpr DWORD kStorageRetryMs = 1000;
  static constexpr uint32_t kMaxTimeLimitSeconds = 1800;
  static constexpr uint32_t kNormalBitRate = 512;
  static constexpr uint32_t kSoundRecord = 12;
  static constexpr uint32_t kSoundLimit = 6;
  static constexpr uint32_t kSoundFocused = 5;
  static constexpr uint32_t kSoundBeep = 11;
  static constexpr UINT kKeyFullPress = 0xC1;
  static constexpr UINT kKeyHalfPress = 0xC5;
  static constexpr UINT kKeyMenu = 0xC2;
  static constexpr UINT kKeyExit = 0xC3;
  static constexpr UINT kKeyZoomIn = 0x76;
  static constexpr UINT kKeyZoomOut = 0x75;

  enum RecordState : uint32_t { IDLE = 0, STARTING = 1, RECORDING = 2, STOPPING = 3 };
  enum ErrorCode : uint32_t {
    ERROR_NONE = 0,
    ERROR_NO_SPACE = 1,
    ERROR_MMS_LIMIT = 2,
    ERROR_CAPTURE = 4,
    ERROR_CARD = 5
  };

  // Null camera: the camera manager.
  explicit MovieState(CameraDevice* camera = nullptr);
  ~MovieState() override;

  void onFocus() override;
  void onBlur() override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onKeyRepeat(UINT key) override;

  void onEvent(HANDLE handle) override;
  void onModeSelected(UINT position) override;
  void onTouchFocusPoint(int, int) override {}
  void onStorageChanged(BOOL inserted) override;
  void onPropertyChanged(uint32_t id) override;
  void onDialogResult(UINT buttonId, int x, int y) override;

  // Seams for the tests: the viewfinder made for the screen, and where its sounds go.
  static void setViewfinderFactory(ViewfinderFactory factory);
  using SoundPlayer = void (*)(uint32_t id);
  static void setSoundPlayer(SoundPlayer player);

  // For tests.
  uint32_t recordState() const { return m_recordState; }
  uint32_t errorCode() const { return m_errorCode; }
  const VideoRequest& request() const { return m_request; }
  const WCHAR* fileName() const { return m_fileName; }
  FreezeImage* freezeImage() const { return m_freezeImage; }
  DialogBox* dialog() const { return m_dialog; }
  ViewfinderControl* viewfinder() const { return m_viewfinder; }
  int viewfinderWidth() const { return m_viewfinderWidth; }
  uint32_t byteRate() const { return m_byteRate; }

 private:
  enum class Force { No, Yes };
  enum class Record { No, Yes };

  uint32_t setting(uint32_t id) const;
  void playSound(uint32_t id);
  void setCornerButtons(UINT top, UINT bottom);
  void setInactivityTimer(bool run);
  void addWidget(Widget* widget);
  void removeWidget(Widget* widget);
  void cancelTimer(HANDLE* timer);
  void paintNow();

  void returnToLiveView();
  void updateViewfinderGeometry(Force force);
  uint32_t capacityRate() const;
  bool checkStorage();
  bool canRecord();
  bool isBusy();
  bool disabledByPolicy();
  void focusOrRecord(Record record);
  void selfTimerTick();
  void startRecording();
  uint64_t freeBytesOfStorage();
  void onPreview();
  void onCompleted();
  void finishRecording();
  void onDisabledChanged();
  void showErrorDialog();
  void showOkDialog(int title, int body, UINT icon);
  void pushPopup(int title, int body, UINT icon);
  bool pushReview();
  void removeFreezeImage();
  void releaseClip();
  void unmute();
  void stopRecording();

  CameraDevice* m_camera;
  ViewfinderControl* m_viewfinder = nullptr;
  FreezeImage* m_freezeImage = nullptr;
  uint32_t m_viewfinderHandedOver = 0;
  uint32_t m_recordState = IDLE;
  uint32_t m_reviewOn = 0;
  uint32_t m_selfTimerSeconds = 0;
  uint32_t m_cancel = 0;
  uint32_t m_selfTimerBeeps = 0;
  uint32_t m_halfPhase = 0;
  uint32_t m_storageOk = 1;
  int m_viewfinderWidth = 640;
  uint32_t m_byteRate = 64;
  uint32_t m_hasFocus = 0;
  uint32_t m_leftRightHeld = 0;
  VideoRequest m_request{};
  HANDLE m_focusOkEvent = nullptr;
  HANDLE m_focusFailedEvent = nullptr;
  HANDLE m_previewEvent = nullptr;
  HANDLE m_completedEvent = nullptr;
  HANDLE m_disabledEvent = nullptr;
  HANDLE m_reviewTimer = nullptr;
  HANDLE m_selfTimerTimer = nullptr;
  HANDLE m_storageRetryTimer = nullptr;
  DialogBox* m_dialog = nullptr;
  uint32_t m_errorCode = ERROR_NONE;
  uint32_t m_limitSoundPlayed = 0;

  WCHAR* m_fileName = nullptr;
  BYTE* m_frameBuffer = nullptr;
  bool m_embedded = false;
  bool m_recordingInFlight = false;
};
