// Taking one still picture: the driver is started in still mode, delivers a preview frame and then the full raw
// frame on its callback thread, and the camera thread turns the raw frame into the picture (digital zoom and
// picture size), fills the frozen preview, has the driver encode the JPEG with its EXIF record (and the date
// stamp when asked) and writes the file.
//
// A picture never stands half-written under its name: it is written under a temporary name in the camera's
// hidden folder of the same volume, flushed, and renamed into place, which also never replaces an existing file;
// the rename is on the disk (its folder synced) before the shot is reported saved. The temporary file is made
// while the driver exposes the frame, so that only the write and the syncs follow the encoding.
// Every way a shot can end, good or bad, ends it the same way: the result is set, the camera goes idle and the
// caller's done event is set, so the screen waiting for it always wakes.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "StillCapturePath.h"
#include "StillImage.h"
#include "StillRequest.h"

class StillCaptureCamera;

class StillCapture : public StillCapturePath {
 public:
  StillCapture() = default;
  ~StillCapture() override;

  // StillCapturePath: the driver wrapper's own calls, passed on through its StillCaptureCamera face.
  uint32_t capturePhoto(CameraDax& camera, StillRequest* request, HANDLE exposedEvent, HANDLE previewEvent,
                        HANDLE doneEvent) override;
  void HandleImageData(CameraDax& camera, BYTE* data, DWORD size) override;
  void SaveCaptureData(CameraDax& camera) override;
  void captureTimedOut(CameraDax& camera) override;
  void abandonShot(CameraDax& camera) override;

  // The caller's thread, under capturePhoto's lock, after the wrapper's checks of state, arguments and policy.
  uint32_t capturePhoto(StillCaptureCamera& camera, StillRequest* request, HANDLE exposedEvent, HANDLE previewEvent,
                        HANDLE doneEvent);
  // The driver's callback thread.
  uint32_t HandleImageData(StillCaptureCamera& camera, BYTE* data, DWORD size);
  // The camera thread, once the save event is set.
  uint32_t SaveCaptureData(StillCaptureCamera& camera);
  // The camera thread: ends a shot whose frames never came (the driver is stopped first). True when it did.
  bool captureTimedOut(StillCaptureCamera& camera);
  // Ends the shot as failed, the driver stopped first, whether or not a frame arrived.
  void abandonShot(StillCaptureCamera& camera);

  // A picture's temporary file, open for writing, in the hidden folder of the volume of its final name.
  struct PictureFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::u16string temporary;
  };
  // Makes the temporary file for a picture to be saved as `fileName`. False, with nothing made, when it cannot be.
  static bool openPictureFile(const WCHAR* fileName, PictureFile* file);
  // Writes `data` into the temporary file, flushes and closes it, then renames it to `fileName` and syncs the
  // folder. False, with neither file left, when anything fails (including an existing `fileName`).
  static bool finishPictureFile(PictureFile& file, const WCHAR* fileName, const BYTE* data, DWORD size);
  // Closes and removes a temporary file that is not going to be used.
  static void discardPictureFile(PictureFile& file);
  // openPictureFile and finishPictureFile in one.
  static bool writePictureFile(const WCHAR* fileName, const BYTE* data, DWORD size);

  // The text printed into a picture: the short date, a blank and the time without seconds, at most 19
  // characters. Answers its length.
  static size_t formatDateStamp(WCHAR* text, size_t capacity);
  // EXIF carries a GPS position only with both latitude (0x2) and longitude (0x4) valid.
  static bool gpsRecordUsable(const BYTE* record);

  static constexpr DWORD kPropertyZoom = 35;
  static constexpr DWORD kPropertyDateStamp = 37;

 private:
  // Turns the raw frame into the picture and the preview. False when a step fails.
  bool processFrame(StillCaptureCamera& camera, const StillGeometry& geometry, uint32_t zoomLevel, bool widescreen,
                    uint32_t previewWidth, uint32_t previewHeight, uint32_t* outputWidth, uint32_t* outputHeight);
  bool scaleIntoPreview(BYTE* source, uint32_t width, uint32_t height, ImageRect rect, uint32_t previewWidth,
                        uint32_t previewHeight);
  // Ends the shot: the result (when it failed), idle, the done event, and every remembered pointer forgotten.
  void endShot(StillCaptureCamera& camera, bool failed);
  // The temporary file capturePhoto made for the shot (waiting while it is still being made), or none: the save
  // then makes its own.
  std::optional<PictureFile> takePreparedFile();
  void discardPreparedFile();

  std::atomic<StillRequest*> m_request{nullptr};
  std::atomic<HANDLE> m_exposedEvent{nullptr};
  std::atomic<HANDLE> m_previewEvent{nullptr};
  std::atomic<HANDLE> m_doneEvent{nullptr};
  std::atomic<BYTE*> m_rawData{nullptr};
  std::atomic<DWORD> m_rawSize{0};
  std::atomic<BYTE*> m_previewFrame{nullptr};
  std::atomic<DWORD> m_previewFrameSize{0};

  // The shot's temporary file, made on capturePhoto's thread while the driver exposes the frame and taken by the
  // save on the camera thread. A file made for a shot that has ended meanwhile is removed.
  std::mutex m_fileMutex;
  std::condition_variable m_fileMade;
  bool m_fileOpening = false;
  bool m_fileWanted = false;
  std::optional<PictureFile> m_preparedFile;

  DWORD m_encodedSize = 0;
  WCHAR m_dateText[20] = {};
  DateStamp m_dateStamp{};
  ExifInfo m_exif{};
  BYTE m_gpsRecord[cameradriver::kGpsPositionSize] = {};
};
