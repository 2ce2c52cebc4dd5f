// The still-camera screen: live viewfinder, focus on a half press of the camera key, capture on a full press,
// self-timer, multi-shot while the key is held, zoom and exposure keys, the camera light, the frozen picture
// after the shot, and the end of a capture another program asked for.
//
// Everything runs on the event thread; the camera thread only sets the events registered here. The request and
// its preview buffer belong to this screen and are left alone between capturePhoto and the done event.
#pragma once

#include <cstdint>

#include "State.h"
#include "ViewfinderControl.h"
#include "camera/StillRequest.h"
#include "runtime/EventManager.h"
#include "settings/PropertyListener.h"
#include "storage/StorageListener.h"
#include "ui/Widget.h"

class CameraDevice;
class CentredImageScreen;
class DialogBox;
class FreezeImage;

class PhotoState : public State,
                   public EventListener,
                   public ViewfinderOwner,
                   public StorageListener,
                   public PropertyListener,
                   public DialogListener {
 public:
  static constexpr uint32_t kColourKey = 0x0F000F;
  static constexpr int kViewfinderHeight = 480;
  static constexpr DWORD kMinimumFreezeMs = 1000;
  static constexpr DWORD kStorageRetryMs = 1000;
  // A shot whose done event has not come by then ends as failed; the camera ends its own stuck shots sooner.
  static constexpr DWORD kShotTimeoutMs = 20000;
  static constexpr UINT kKeyFullPress = 0xC1;
  static constexpr UINT kKeyHalfPress = 0xC5;
  static constexpr UINT kKeyMenu = 0xC2;
  static constexpr UINT kKeyExit = 0xC3;
  static constexpr UINT kKeyZoomIn = 0x76;
  static constexpr UINT kKeyZoomOut = 0x75;
  static constexpr uint32_t kSoundFocused = 5;
  static constexpr uint32_t kSoundLimit = 6;
  static constexpr uint32_t kSoundBeep = 11;

  // Null camera: the camera manager.
  explicit PhotoState(CameraDevice* camera = nullptr);
  ~PhotoState() override;

  void onFocus() override;
  void onBlur() override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onKeyRepeat(UINT key) override;

  void onEvent(HANDLE handle) override;
  void onModeSelected(UINT position) override;
  void onTouchFocusPoint(int x, int y) override;
  void onStorageChanged(BOOL inserted) override;
  void onPropertyChanged(uint32_t id) override;
  void onDialogResult(UINT buttonId, int x, int y) override;

  // Seams for the tests: the viewfinder made for the screen, and where its sounds go (the resource manager's
  // player by default).
  static void setViewfinderFactory(ViewfinderFactory factory);
  using SoundPlayer = void (*)(uint32_t id);
  static void setSoundPlayer(SoundPlayer player);

  // For tests.
  bool captureRequested() const { return m_captureRequested != 0; }
  bool burstRunning() const { return m_burstRunning != 0; }
  bool isIdle() const { return m_idle != 0; }
  uint32_t selfTimerSeconds() const { return m_selfTimerSeconds; }
  int viewfinderWidth() const { return m_viewfinderWidth; }
  uint8_t jpegQuality() const { return m_jpegQuality; }
  bool storageOk() const { return m_storageOk != 0; }
  FreezeImage* freezeImage() const { return m_freezeImage; }
  DialogBox* dialog() const { return m_dialog; }
  ViewfinderControl* viewfinder() const { return m_viewfinder; }
  const WCHAR* fileName() const { return m_fileName; }

 private:
  enum class Capture { No, Yes };
  enum class Force { No, Yes };
  enum class Repeat { No, Yes };
  enum class Direction { Down, Up };

  uint32_t setting(uint32_t id) const;
  void storeSetting(uint32_t id, uint32_t value);
  void playSound(uint32_t id);
  void setCornerButtons(UINT top, UINT bottom);
  void setInactivityTimer(bool run);
  void paintNow();
  void addWidget(Widget* widget);
  void removeWidget(Widget* widget);

  void returnToLiveView();
  void updateViewfinderGeometry(Force force);
  bool checkStorage();
  bool canCapture();
  bool isBusy();
  bool disabledByPolicy();
  void updateJpegQuality();
  void readShotSettings();
  void focusOrCapture(Capture capture);
  void startFocus();
  void autoLightCheck();
  void switchLightOff();
  void applyLight();
  void selfTimerTick();
  void takePicture();
  bool startCapture();
  void onShutter();
  void onPreview();
  void onDone();
  void finishShot();
  void onShotTimeout();
  void onDisabledChanged();
  void showFailureDialog();
  void showPopup(int title, int body, UINT icon);
  // Pushes the information popup that closes itself.
  void pushPopup(int title, int body, UINT icon);
  // Pushes the review of the saved picture with the frozen picture; false when it could not be made.
  bool pushReview();
  void removeFreezeImage();
  void removeFrontLight();
  void releaseShot();
  void zoom(Direction direction, Repeat repeat);
  void exposure(Direction direction, Repeat repeat);
  void endHalfPress();
  void cancelTimer(HANDLE* timer);

  CameraDevice* m_camera;
  ViewfinderControl* m_viewfinder = nullptr;
  FreezeImage* m_freezeImage = nullptr;
  CentredImageScreen* m_frontLight = nullptr;
  uint32_t m_captureRequested = 0;
  uint32_t m_viewfinderHandedOver = 0;
  uint32_t m_multiShot = 0;
  uint32_t m_burstRunning = 0;
  uint32_t m_reviewOn = 0;
  uint32_t m_selfTimerSeconds = 0;
  uint32_t m_idle = 0;
  uint32_t m_selfTimerBeeps = 0;
  uint32_t m_halfPhase = 0;
  uint32_t m_storageOk = 1;
  int m_viewfinderWidth = 640;
  uint8_t m_jpegQuality = 75;
  DWORD m_shotTick = 0;
  uint32_t m_limitSoundPlayed = 0;
  uint32_t m_hasFocus = 0;
  uint32_t m_leftRightHeld = 0;
  StillRequest m_request{};
  uint32_t m_lightMode = 0;
  HANDLE m_focusOkEvent = nullptr;
  HANDLE m_focusFailedEvent = nullptr;
  HANDLE m_shutterEvent = nullptr;
  HANDLE m_previewEvent = nullptr;
  HANDLE m_doneEvent = nullptr;
  HANDLE m_disabledEvent = nullptr;
  HANDLE m_selfTimerTimer = nullptr;
  HANDLE m_storageRetryTimer = nullptr;
  DialogBox* m_dialog = nullptr;

  // Beyond the screen's own fields: the shot's file name and preview buffer, the timer that keeps the frozen
  // picture up, and the shot watchdog. While the camera may still hold the request after a watchdog expiry the
  // request stays reserved.
  WCHAR* m_fileName = nullptr;
  BYTE* m_previewBuffer = nullptr;
  HANDLE m_freezeTimer = nullptr;
  HANDLE m_shotTimer = nullptr;
  uint32_t m_shotInFlight = 0;
  // The shot's events and timers that came while another screen had the focus, handled when it comes back.
  uint32_t m_deferredShotEvents = 0;
  uint32_t m_requestReserved = 0;
  uint32_t m_lastResult = 0;
  uint32_t m_focusPoint = 0;
  bool m_embedded = false;
  uint32_t m_inReview = 0;
};
