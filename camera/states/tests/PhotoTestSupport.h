// Test support for the screens of the first picture: a scriptable camera, and a fixture with the event thread on
// the manual clock, the UI manager, key manager, settings, DCIM storage and the screen stack, where every call
// into a screen runs on the event thread as in the application.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "camera/CameraDevice.h"
#include "camera/StillRequest.h"
#include "camera/VideoRequest.h"
#include "platform/clock.h"
#include "runtime/EventManager.h"

// A camera the test drives: focus and shots end when the test says so. Called on the event thread only.
class FakeCamera : public CameraDevice {
 public:
  struct FocusCall {
    uint32_t kind;
    uint32_t position;
  };
  struct OverlayCall {
    int32_t x, y, width, height;
  };

  // Script.
  uint32_t focusState = FOCUS_NONE;
  bool viewfinderOpen = false;
  bool busy = false;
  bool suspended = false;
  bool lowLight = false;
  uint32_t flash = 1;
  uint32_t zoom = 0;
  uint32_t zoomSteps = 11;
  uint32_t captureAnswer = CAM_OK;
  uint32_t overlayAnswer = CAM_OK;
  int32_t ev = 4;

  // What the screen did.
  std::vector<FocusCall> focusCalls;
  std::vector<OverlayCall> overlays;
  std::vector<std::u16string> shotNames;
  std::vector<uint32_t> flashCalls;
  int stopFocusCalls = 0;
  int closeCalls = 0;
  StillRequest* request = nullptr;

  // Ends the focus as the camera thread would.
  void completeFocus(bool ok);
  // Ends the running shot: preview and done events, the picture file written when the result is 0.
  void completeShot(uint32_t result = cameradriver::kStillSaved, bool withPreview = true);

  uint32_t init() override { return CAM_OK; }
  void Deinit() override {}
  uint32_t OpenOverlayVF(uint32_t, int32_t x, int32_t y, int32_t width, int32_t height) override;
  bool isViewfinderOpen() override { return viewfinderOpen; }
  void CloseOverlayVF() override;
  uint32_t getViewfinderSize(uint32_t* width, uint32_t* height) override;
  uint32_t setPhotoResolution(uint32_t) override { return CAM_OK; }
  uint32_t getPhotoResolution(uint32_t* index) override { return index ? (*index = 0, CAM_OK) : CAM_BAD_ARGUMENT; }
  uint32_t getPhotoResolutions(uint32_t*, uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t selectSensor(uint32_t) override { return CAM_OK; }
  void getSensor(uint32_t* sensor) override {
    if (sensor) *sensor = 0;
  }
  uint32_t getVideoResolutions(uint32_t*, uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t reservedOperation() override { return CAM_NOT_SUPPORTED; }
  uint32_t startFocus(uint32_t mode, uint32_t position, HANDLE okEvent, HANDLE failEvent) override;
  uint32_t getFocusState() override { return focusState; }
  void stopFocus() override {
    ++stopFocusCalls;
    focusState = FOCUS_NONE;
  }
  uint32_t capturePhoto(StillRequest* request, HANDLE exposedEvent, HANDLE previewEvent, HANDLE doneEvent) override;
  uint32_t setVideoResolution(uint32_t) override { return CAM_OK; }
  uint32_t getVideoResolution(uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t getStillResolutions(uint32_t*, uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t captureVideo(VideoRequest*, HANDLE, HANDLE) override { return CAM_NOT_SUPPORTED; }
  uint32_t captureVideoStop(RecordingStopReason) override { return CAM_BAD_ARGUMENT; }
  uint32_t getZoomSteps() override { return zoomSteps; }
  uint32_t getZoomRatio(uint32_t, uint32_t) override { return 100; }
  uint32_t setZoom(uint32_t which, uint32_t level) override;
  uint32_t getZoom(uint32_t) override { return zoom; }
  uint32_t setProperty(uint32_t, int32_t) override { return CAM_OK; }
  uint32_t getProperty(uint32_t, int32_t* value) override { return value ? (*value = -1, CAM_OK) : CAM_BAD_ARGUMENT; }
  uint32_t resetProperty(uint32_t) override { return CAM_OK; }
  bool isBusy() override { return busy; }
  void setWidescreen(uint32_t) override {}
  bool getWidescreen() override { return false; }
  uint32_t getScenes(uint32_t*, uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t setScene(uint32_t) override { return CAM_OK; }
  uint32_t getScene(uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t getFlashmodes(uint32_t*, uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t setFlashmode(uint32_t mode) override {
    flashCalls.push_back(mode);
    flash = mode;
    return CAM_OK;
  }
  uint32_t getFlashmode(uint32_t* mode) override { return mode ? (*mode = flash, CAM_OK) : CAM_BAD_ARGUMENT; }
  bool isLowLight() override { return lowLight; }
  uint32_t getFocusZones(uint8_t* index, uint32_t* x, uint32_t* y) override;
  uint32_t getRecordedSize(uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t getRecordedTime(uint32_t*) override { return CAM_NOT_SUPPORTED; }
  uint32_t photoResolutionForSize(uint32_t, uint32_t, uint32_t* index, uint32_t* a, uint32_t* b) override;
  uint32_t videoResolutionForSize(uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*) override {
    return CAM_NOT_SUPPORTED;
  }
  void waitUntilIdle() override {}
  void DisableCamera() override {}
  void setDisableNotifyEvent(HANDLE) override {}
  uint32_t SuspendDriver() override { return CAM_OK; }
  uint32_t ResumeDriver() override { return CAM_OK; }
  bool isDriverSuspended() override { return suspended; }
  uint32_t getFreeSpaceKB(uint32_t*) override { return CAM_NOT_SUPPORTED; }

 private:
  HANDLE m_focusOk = nullptr;
  HANDLE m_focusFailed = nullptr;
  HANDLE m_shutter = nullptr;
  HANDLE m_preview = nullptr;
  HANDLE m_done = nullptr;
  uint32_t m_viewfinderWidth = 0;
};

// The camera, with recording: the request is kept until the test ends the clip as the camera thread would.
class RecordingCamera : public FakeCamera {
 public:
  uint32_t captureVideo(VideoRequest* request, HANDLE thumbnailEvent, HANDLE doneEvent) override {
    ++captures;
    if (videoAnswer != CAM_OK) return videoAnswer;
    m_request = request;
    m_thumbnail = thumbnailEvent;
    m_done = doneEvent;
    copy = *request;
    fileName = request->fileName ? request->fileName : u"";
    recording = true;
    return CAM_OK;
  }
  uint32_t captureVideoStop(RecordingStopReason reason) override {
    ++stops;
    stopReasons.push_back(reason);
    return recording ? CAM_OK : CAM_BAD_ARGUMENT;
  }
  bool isBusy() override { return recording || FakeCamera::isBusy(); }
  uint32_t setVideoResolution(uint32_t index) override {
    videoResolution = index;
    return CAM_OK;
  }
  // The screen that owned the request is gone: the camera no longer touches it.
  void forgetClip() {
    recording = false;
    m_request = nullptr;
  }
  // The last frame and the done event, with the given status.
  void endClip(DWORD status) {
    if (!m_request) return;
    m_request->status = status;
    if (status == 0 && m_request->thumbnailBuffer) {
      m_request->thumbnailWidth = 320;
      m_request->thumbnailHeight = 240;
      m_request->thumbnailLayout = 2;
      SetEvent(m_thumbnail);
    }
    recording = false;
    m_request = nullptr;
    SetEvent(m_done);
  }

  uint32_t videoAnswer = CAM_OK;
  int captures = 0;
  int stops = 0;
  std::vector<RecordingStopReason> stopReasons;
  bool recording = false;
  uint32_t videoResolution = 0;
  VideoRequest copy{};
  std::u16string fileName;

 private:
  VideoRequest* m_request = nullptr;
  HANDLE m_thumbnail = nullptr;
  HANDLE m_done = nullptr;
};

class PhotoFixture : public uitest::UiFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `call` on the event thread and waits for it.
  void onEventThread(const std::function<void()>& call);
  template <class T>
  T query(const std::function<T()>& read) {
    T value{};
    onEventThread([&] { value = read(); });
    return value;
  }
  // Waits (bounded, in real time) until `done` holds, asked on the event thread.
  bool eventually(const std::function<bool()>& done, int timeoutMs = 3000);
  // Moves device time on in steps, letting the event thread run the timers that fall due in each.
  void advance(uint64_t ms, uint64_t step = 100);
  void setSetting(uint32_t id, uint32_t value);
  uint32_t settingValue(uint32_t id);
  // Sounds played so far.
  std::vector<uint32_t> sounds();
  int soundCount(uint32_t id);
  // Pops every screen and waits until they are deleted.
  void clearStates();

  platform::ManualClock m_clock{1000000};
  FakeCamera camera;

 private:
  class Runner;
  Runner* m_runner = nullptr;
};
