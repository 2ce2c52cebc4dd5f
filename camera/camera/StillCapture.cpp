#include "StillCapture.h"

#include <cmath>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "CameraDevice.h"
#include "StillCaptureCamera.h"
#include "platform/wstring.h"
#include "runtime/Log.h"
#include "storage/DCIM.h"

namespace {

constexpr uint32_t kStillKind = 0;
constexpr DWORD kExifRecordSize = 2184;
constexpr BYTE kDateStampColour[3] = {0xFF, 0x22, 0x22};
constexpr size_t kDateStampLength = 19;
// The position is copied byte for byte between GPS_POSITION and the driver's record, so the sizes
// must agree.
static_assert(sizeof(GPS_POSITION) == cameradriver::kGpsPositionSize);

uint32_t rectWidth(LONG x0, LONG x1) {
  // Both ends are included: 0 to 639 is 640 wide. Reversed ends give 0. Heights are computed with
  // it too.
  return x1 >= x0 ? static_cast<uint32_t>(x1 - x0 + 1) : 0;
}

void copyText(WCHAR* destination, const WCHAR* text) {
  w16ncpyz(destination, text, 260);
}

}  // namespace

StillCapture::~StillCapture() {
  discardPreparedFile();
}

uint32_t StillCapture::capturePhoto(StillCaptureCamera& camera, StillRequest* request, HANDLE exposedEvent,
                                    HANDLE previewEvent, HANDLE doneEvent) {
  if (!request || !previewEvent || !doneEvent) return CAM_BAD_ARGUMENT;
  // A file left from a shot whose save made its own is not this shot's.
  discardPreparedFile();
  uint32_t focus = camera.focusState();
  if (focus != FOCUS_NONE && focus != FOCUS_CANCELLED) {
    Log(__FILE__, __LINE__, LOG_WARNING, "Focus isn't ready! (%d)\n", focus);
    return CAM_NOT_READY;
  }
  uint32_t result = camera.prepareCamera(0, 0);
  if (result != CAM_OK) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Unable to setup camera for capture");
    return result;
  }
  result = camera.setCaptureGeometry(kStillKind, false);
  if (result != CAM_OK) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Capture size could not be set");
    return result;
  }
  uint32_t viewfinderWidth = 640;
  uint32_t viewfinderHeight = 480;
  camera.viewfinderSize(&viewfinderWidth, &viewfinderHeight);
  BeginParams& begin = camera.beginParams();
  begin.screenTop = 0;
  begin.screenLeft = 0;
  begin.screenBottom = static_cast<LONG>(viewfinderHeight) - 1;
  begin.screenRight = static_cast<LONG>(viewfinderWidth) - 1;
  m_request.store(request);
  m_exposedEvent.store(exposedEvent);
  m_previewEvent.store(previewEvent);
  m_doneEvent.store(doneEvent);
  m_rawData.store(nullptr);
  m_rawSize.store(0);
  m_previewFrame.store(nullptr);
  m_previewFrameSize.store(0);
  camera.setCaptureState(1);
  // The zoom of a picture is applied by cropping the full frame.
  DWORD zoom = 0;
  camera.setDriverProperty(kPropertyZoom, &zoom);
  Trace(__FILE__, __LINE__, LOG_INFO, "Camera begin!");
  if (!camera.CameraBegin()) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "CameraBegin failed");
    m_request.store(nullptr);
    m_exposedEvent.store(nullptr);
    m_previewEvent.store(nullptr);
    m_doneEvent.store(nullptr);
    camera.setCaptureState(0);
    camera.setIdle(true);
    return CAM_FAILED;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "Camera has begun!");
  camera.setIdle(false);
  request->result = cameradriver::kStillSaved;
  // The temporary file is made now, while the driver exposes the frame; the save only writes it.
  {
    std::lock_guard lock(m_fileMutex);
    m_fileOpening = true;
    m_fileWanted = true;
  }
  PictureFile file;
  const bool opened = openPictureFile(request->fileName, &file);
  bool keep = false;
  {
    std::lock_guard lock(m_fileMutex);
    m_fileOpening = false;
    keep = opened && m_fileWanted;
    if (keep) m_preparedFile = std::move(file);
  }
  m_fileMade.notify_all();
  if (opened && !keep) discardPictureFile(file);
  return CAM_OK;
}

std::optional<StillCapture::PictureFile> StillCapture::takePreparedFile() {
  std::unique_lock lock(m_fileMutex);
  m_fileMade.wait(lock, [this] { return !m_fileOpening; });
  m_fileWanted = false;
  std::optional<PictureFile> file = std::move(m_preparedFile);
  m_preparedFile.reset();
  return file;
}

void StillCapture::discardPreparedFile() {
  std::optional<PictureFile> file;
  {
    std::lock_guard lock(m_fileMutex);
    // A file still being made is removed by its maker once it sees nobody wants it.
    m_fileWanted = false;
    file = std::move(m_preparedFile);
    m_preparedFile.reset();
  }
  if (file) discardPictureFile(*file);
}

uint32_t StillCapture::HandleImageData(StillCaptureCamera& camera, BYTE* data, DWORD size) {
  // Cleared before the state is checked, so a call that is then refused leaves no older frame for
  // the save to pick up.
  m_rawData.store(nullptr);
  m_rawSize.store(0);
  StillRequest* request = m_request.load();
  uint32_t state = camera.captureState();
  DWORD kind = 0;
  // The first frame is a preview whatever the request says, and its arrival also signals the
  // exposure. For the second frame, the request's kind decides.
  if (state == 1) {
    kind = cameradriver::kStillKindPreview;
    if (HANDLE exposed = m_exposedEvent.load()) SetEvent(exposed);
  } else if (state == 2 && request) {
    kind = request->kind;
  } else {
    Trace(__FILE__, __LINE__, LOG_WARNING, "WARNING! HandleImageData() was called during the wrong state!");
    return CAM_BAD_ARGUMENT;
  }
  Log(__FILE__, __LINE__, LOG_INFO, "Handle image data!!!!! BufferSize = 0x%08x\n", size);

  if (kind == cameradriver::kStillKindRaw) {
    // The frame stays the driver's until the save has run; it is checked against the sensor size there.
    m_rawSize.store(size);
    // Stored after the size: a non-null pointer is the sign that a full frame is there, so its
    // size must be valid by then.
    m_rawData.store(data);
    camera.signalSave();
    Trace(__FILE__, __LINE__, LOG_INFO, "Set Event to Save JPG!!");
    return CAM_OK;
  }
  // A second frame of any other kind is accepted and ignored. A first frame without a request
  // leaves the state at 1.
  if (kind != cameradriver::kStillKindPreview || !request) return CAM_OK;

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t viewfinderWidth = 640;
  uint32_t viewfinderHeight = 480;
  camera.viewfinderSize(&viewfinderWidth, &viewfinderHeight);
  const bool widescreen = camera.widescreen();
  // The expected size serves the log and the choice of preview size below; it does not reject a
  // frame. A frame takes one and a half bytes per pixel, so 320x240 is 115200 bytes.
  if (camera.sensor() == kVideoCallSensor) {
    width = 320;
    height = widescreen ? 208 : 240;
  } else if (state == 1) {
    width = viewfinderWidth;
    height = viewfinderHeight;
  } else {
    const BeginParams& begin = camera.beginParams();
    width = rectWidth(begin.encodeX0, begin.encodeX1);
    height = rectWidth(begin.encodeY0, begin.encodeY1);
  }
  Log(__FILE__, __LINE__, LOG_INFO, "Have size 0x%08x, got size 0x%08x\n", width * height * 3 / 2, size);
  BYTE* buffer = request->previewBuffer;
  // A frame that does not fit is not copied, but the shot goes on.
  if (buffer && data && request->previewBufferSize >= size) {
    std::memcpy(buffer, data, size);
  } else {
    Trace(__FILE__, __LINE__, LOG_WARNING, "WARNING: Buffer mismatch!");
  }
  if (state == 1 && buffer) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Filling in the buffer!");
    // Points into the driver's own frame, which scaleIntoPreview later overwrites with the final
    // preview; the stored size limits how much may be written there.
    m_previewFrame.store(data);
    m_previewFrameSize.store(data ? size : 0);
    request->previewLayout = kind;
    // Below 480 rows the frame's own size is used. An 800x480 viewfinder on the main sensor is
    // wider than 640 and gets a 640x400 preview, while 640x480 stays as it is.
    if (height < 480) {
      request->previewWidth = width;
      request->previewHeight = height;
    } else {
      request->previewWidth = viewfinderWidth;
      request->previewHeight = viewfinderHeight;
      if (viewfinderWidth > 640) {
        bool small = camera.photoResolution() == 0 && camera.sensor() == kVideoCallSensor;
        request->previewWidth = small ? 320 : 640;
        request->previewHeight = small ? 200 : 400;
      }
    }
  }
  Log(__FILE__, __LINE__, LOG_INFO, "Preview size is %dx%d\n", request->previewWidth, request->previewHeight);
  // Comes last, because from here on the next frame counts as the full picture.
  if (state == 1) camera.setCaptureState(2);
  Trace(__FILE__, __LINE__, LOG_INFO, "Handle done!");
  return CAM_OK;
}

bool StillCapture::scaleIntoPreview(BYTE* source, uint32_t width, uint32_t height, ImageRect rect,
                                    uint32_t previewWidth, uint32_t previewHeight) {
  BYTE* preview = m_previewFrame.load();
  // No preview was asked for, or the driver's preview frame cannot hold it: the picture is made all the same.
  if (!preview || previewWidth == 0 || previewHeight == 0) return true;
  // A 640x400 preview needs 384000 bytes, for example. Skipping answers true, so false means that
  // the scaling itself failed.
  if (static_cast<uint64_t>(previewWidth) * previewHeight * 3 / 2 > m_previewFrameSize.load()) return true;
  ImageRect target{0, 0, static_cast<int32_t>(previewWidth), static_cast<int32_t>(previewHeight)};
  return scaleImage(source, &width, &height, rect, preview, target);
}

// Works on the raw frame in place and reports the size of the picture left in it. SaveCaptureData
// must already have checked that the buffer holds a full sensor frame. False means that the
// picture cannot be used.
bool StillCapture::processFrame(StillCaptureCamera& camera, const StillGeometry& g, uint32_t zoomLevel, bool widescreen,
                                uint32_t previewWidth, uint32_t previewHeight, uint32_t* outputWidth,
                                uint32_t* outputHeight) {
  (void)camera;
  BYTE* raw = m_rawData.load();
  const int32_t cropW = static_cast<int32_t>(g.cropWidth);
  const int32_t cropH = static_cast<int32_t>(g.cropHeight);
  // Centres the crop and rounds its offset down to an even number: a sensor width of 2048 and a
  // crop of 1638 leave 410, half of that is 205, and the crop starts at 204.
  const ImageRect crop{static_cast<int32_t>(g.sensorWidth - g.cropWidth) / 2 & ~1,
                       static_cast<int32_t>(g.sensorHeight - g.cropHeight) / 2 & ~1, cropW, cropH};
  const ImageRect target{0, 0, static_cast<int32_t>(g.targetWidth), static_cast<int32_t>(g.targetHeight)};
  uint32_t width = g.sensorWidth;
  uint32_t height = g.sensorHeight;

  switch (chooseProcessing(g, zoomLevel, widescreen)) {
    case StillProcessing::Downscale:
      // Shrinks the crop to the target within the same buffer, so the preview is then made from
      // the smaller picture and not from the sensor frame.
      if (!scaleImage(raw, &width, &height, crop, nullptr, target)) return false;
      *outputWidth = g.targetWidth;
      *outputHeight = g.targetHeight;
      return scaleIntoPreview(raw, width, height, {0, 0, target.width, target.height}, previewWidth, previewHeight);
    // The frame is left as it is and no preview is scaled; the driver's own preview frame is what
    // gets handed on.
    case StillProcessing::None:
      *outputWidth = g.targetWidth;
      *outputHeight = g.targetHeight;
      return true;
    case StillProcessing::Crop:
      if (!cropImage(raw, &width, &height, crop, nullptr)) return false;
      *outputWidth = width;
      *outputHeight = height;
      return scaleIntoPreview(raw, width, height, {0, 0, cropW, cropH}, previewWidth, previewHeight);
    // No pixels move: the crop size is reported as output, and the preview is scaled from the
    // crop's place in the full frame.
    case StillProcessing::CentreOfFrame:
      *outputWidth = g.cropWidth;
      *outputHeight = g.cropHeight;
      return scaleIntoPreview(raw, width, height, crop, previewWidth, previewHeight);
    case StillProcessing::Pad: {
      const size_t frameBytes = static_cast<size_t>(g.sensorWidth) * g.sensorHeight * 3 / 2;
      // centreImage writes a picture of the target's size back into the raw buffer, and the caller
      // has only checked the buffer for the sensor's size.
      if (static_cast<uint64_t>(g.targetWidth) * g.targetHeight * 3 / 2 > m_rawSize.load()) return false;
      BYTE* padded = new (std::nothrow) BYTE[frameBytes];
      if (!padded) return false;
      // Takes 8 extra pixels on each side: a crop at 204 that is 640 wide becomes 196 and 656. The
      // crop must therefore start at least 8 pixels into the frame.
      ImageRect margin{crop.x - 8, crop.y - 8, cropW + 16, cropH + 16};
      uint32_t paddedW = width;
      uint32_t paddedH = height;
      // The order matters: the margin is copied out before centreImage overwrites the raw frame.
      // The preview is then cut from the copy, starting at 8,8 to leave the margin out.
      bool ok = cropImage(raw, &paddedW, &paddedH, margin, padded) &&
                centreImage(raw, g.targetWidth, g.targetHeight, padded, paddedW, paddedH) &&
                scaleIntoPreview(padded, paddedW, paddedH, {8, 8, cropW, cropH}, previewWidth, previewHeight);
      delete[] padded;
      if (!ok) return false;
      // The margin stays in the reported size when the preview matches the padded picture in
      // either direction. With a 624 wide crop, padded to 640, a 640 wide preview gives an output
      // width of 640; otherwise it is 624.
      bool keepPadding = previewWidth == paddedW || previewHeight == paddedH;
      *outputWidth = keepPadding ? paddedW : g.cropWidth;
      *outputHeight = keepPadding ? paddedH : g.cropHeight;
      return true;
    }
  }
  return false;
}

uint32_t StillCapture::SaveCaptureData(StillCaptureCamera& camera) {
  Trace(__FILE__, __LINE__, LOG_INFO, "[CameraDax] -- SaveCaptureData() -->");
  StillRequest* request = m_request.load();
  BYTE* raw = m_rawData.load();
  if (!raw || !request) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "[CameraDax] - m_pRawData == NULL !!!ERROR!!!");
    endShot(camera, true);
    return CAM_NOT_READY;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "Shutting down camera capture");
  camera.SafeCameraEnd();
  const uint32_t zoomLevel = camera.photoZoomLevel();
  DWORD driverZoom = zoomStep(zoomLevel).driverValue;
  camera.setDriverProperty(kPropertyZoom, &driverZoom);

  const uint32_t sensor = camera.sensor();
  const bool widescreen = camera.widescreen();
  const StillGeometry g = stillGeometry(sensor, camera.photoResolution(), zoomLevel, widescreen);
  // Every step below works on a frame of the sensor's size; a shorter one is refused before it is touched.
  if (static_cast<uint64_t>(g.sensorWidth) * g.sensorHeight * 3 / 2 > m_rawSize.load()) {
    Log(__FILE__, __LINE__, LOG_ERROR, "Raw frame too short: 0x%08x\n", m_rawSize.load());
    endShot(camera, true);
    return CAM_FAILED;
  }
  // A preview larger than the picture in either direction becomes the picture's size.
  if (request->previewWidth > g.targetWidth || request->previewHeight > g.targetHeight) {
    request->previewWidth = g.targetWidth;
    request->previewHeight = g.targetHeight;
  }
  const uint32_t previewWidth = request->previewWidth;
  const uint32_t previewHeight = request->previewHeight;

  uint32_t outputWidth = 0;
  uint32_t outputHeight = 0;
  if (!processFrame(camera, g, zoomLevel, widescreen, previewWidth, previewHeight, &outputWidth, &outputHeight)) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Image processing failed");
    endShot(camera, true);
    return CAM_FAILED;
  }

  if (HANDLE previewEvent = m_previewEvent.load()) {
    const uint64_t bytes = static_cast<uint64_t>(previewWidth) * previewHeight * 3 / 2;
    BYTE* preview = m_previewFrame.load();
    if (preview && request->previewBuffer && bytes > 0 && bytes <= request->previewBufferSize &&
        bytes <= m_previewFrameSize.load())
      std::memcpy(request->previewBuffer, preview, static_cast<size_t>(bytes));
    SetEvent(previewEvent);
  }

  EncodeParams params{};
  params.recordSize = 40;
  params.flags = sensor == kVideoCallSensor ? cameradriver::kEncodeVideoCallSensor : cameradriver::kEncodeMainSensor;
  params.input = raw;
  params.inputWidth = std::max(outputWidth, g.targetWidth);
  params.inputHeight = std::max(outputHeight, g.targetHeight);
  params.outputWidth = outputWidth;
  params.outputHeight = outputHeight;
  params.quality = encoderQuality(request->quality);
  if (sensor == kVideoCallSensor) {
    std::swap(params.inputWidth, params.inputHeight);
    std::swap(params.outputWidth, params.outputHeight);
  }
  m_encodedSize = 0;
  params.output = nullptr;
  params.outputSize = &m_encodedSize;

  if (request->dateStamp) {
    formatDateStamp(m_dateText, sizeof m_dateText / sizeof m_dateText[0]);
    m_dateStamp = DateStamp{};
    m_dateStamp.text = m_dateText;
    m_dateStamp.red = kDateStampColour[0];
    m_dateStamp.green = kDateStampColour[1];
    m_dateStamp.blue = kDateStampColour[2];
    camera.setDriverProperty(kPropertyDateStamp, &m_dateStamp);
  }

  std::memset(m_gpsRecord, 0, sizeof m_gpsRecord);
  bool haveGps = camera.readGpsPosition(m_gpsRecord) && gpsRecordUsable(m_gpsRecord);
  m_exif = ExifInfo{};
  m_exif.recordSize = kExifRecordSize;
  m_exif.gpsPosition = haveGps ? m_gpsRecord : nullptr;
  m_exif.present = 1;
  copyText(m_exif.make, u"Pelmora");
  copyText(m_exif.model, u"TAVELO T1");
  copyText(m_exif.software, u"TaveloCamera");
  camera.setExifInfo(&m_exif);

  Log(__FILE__, __LINE__, LOG_INFO, "Encoding from %dx%d --> %dx%d\n", params.inputWidth, params.inputHeight,
      params.outputWidth, params.outputHeight);
  bool failed = false;
  if (!camera.encodeJpeg(&params) || !params.output || m_encodedSize == 0) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "JPEG encoding failed");
    failed = true;
  } else {
    Trace(__FILE__, __LINE__, LOG_INFO, "JPEG encoded!");
    // The driver keeps its output until its next encoding, which only the next shot asks for: the picture is
    // written from there, without a copy of its own.
    Trace(__FILE__, __LINE__, LOG_INFO, "Saving to file!");
    std::optional<PictureFile> file = takePreparedFile();
    PictureFile own;
    const bool ready = file || openPictureFile(request->fileName, &own);
    if (ready && finishPictureFile(file ? *file : own, request->fileName, params.output, m_encodedSize)) {
      Trace(__FILE__, __LINE__, LOG_INFO, "Save ok!");
    } else {
      Trace(__FILE__, __LINE__, LOG_ERROR, "Save failed!");
      failed = true;
    }
  }
  endShot(camera, failed);
  Trace(__FILE__, __LINE__, LOG_INFO, "[CameraDax] -- SaveCaptureData() <--");
  return CAM_OK;
}

// True only when this call has ended the shot. In state 0 there is no shot to time out.
bool StillCapture::captureTimedOut(StillCaptureCamera& camera) {
  const uint32_t state = camera.captureState();
  if (state != 1 && state != 2) return false;
  // A full frame already handed over is saved by the save event that is pending.
  if (m_rawData.load()) return false;
  Trace(__FILE__, __LINE__, LOG_ERROR, "Still capture timed out: no frame from the driver");
  // Stopped first, so no late frame arrives while the shot is being ended.
  camera.SafeCameraEnd();
  // Checked again because a full frame may have arrived between the first check and the stop. Its
  // pending save then ends the shot.
  if (m_rawData.load()) return false;
  endShot(camera, true);
  return true;
}

// Unlike captureTimedOut, this ends the shot even when a full frame is waiting; a save event that
// comes afterwards finds no frame.
void StillCapture::abandonShot(StillCaptureCamera& camera) {
  Trace(__FILE__, __LINE__, LOG_ERROR, "Still capture abandoned: the capture did not end in time");
  camera.SafeCameraEnd();
  endShot(camera, true);
}

void StillCapture::endShot(StillCaptureCamera& camera, bool failed) {
  if (StillRequest* request = m_request.load(); request && failed) request->result = cameradriver::kStillFailed;
  discardPreparedFile();
  m_rawData.store(nullptr);
  m_rawSize.store(0);
  Trace(__FILE__, __LINE__, LOG_INFO, "Shutdown complete");
  camera.setCaptureState(0);
  camera.setIdle(true);
  HANDLE done = m_doneEvent.exchange(nullptr);
  m_request.store(nullptr);
  m_exposedEvent.store(nullptr);
  m_previewEvent.store(nullptr);
  if (done) SetEvent(done);
}

bool StillCapture::openPictureFile(const WCHAR* fileName, PictureFile* file) {
  if (!fileName || !*fileName || !file) return false;
  std::u16string finalName(fileName);
  size_t slash = finalName.find_last_of(u'\\');
  std::u16string baseName = slash == std::u16string::npos ? finalName : finalName.substr(slash + 1);
  if (baseName.empty() || finalName.size() >= MAX_PATH) return false;
  std::u16string folder;
  DCIM* dcim = DCIM::instance();
  if (!dcim || dcim->getSaveFolder(fileName, &folder) != DCIM_OK) {
    // Without the storage object, a hidden folder beside the file keeps the rename on the same volume.
    folder =
        (slash == std::u16string::npos ? std::u16string() : finalName.substr(0, slash)) + u"\\" + DCIM::kSaveFolderName;
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  // A short name of its own, so that any name that fits the path limit can be saved: the process and a count.
  static std::atomic<uint32_t> s_serial{0};
  char16_t unique[32];
  const std::string digits = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_serial);
  size_t length = 0;
  for (char c : digits) unique[length++] = static_cast<char16_t>(c);
  std::u16string temporary = folder + u"\\" + std::u16string(unique, length) + u".part";
  if (temporary.size() >= MAX_PATH) return false;
  HANDLE handle =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  file->handle = handle;
  file->temporary = std::move(temporary);
  return true;
}

bool StillCapture::finishPictureFile(PictureFile& file, const WCHAR* fileName, const BYTE* data, DWORD size) {
  if (file.handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = fileName && *fileName && data && WriteFile(file.handle, data, size, &written, nullptr) && written == size;
  ok = ok && FlushFileBuffers(file.handle);
  ok = CloseHandle(file.handle) && ok;
  file.handle = INVALID_HANDLE_VALUE;
  // The rename refuses to replace a file that is already there: no picture is ever overwritten. Written through,
  // it returns once the picture is on the disk under its name.
  ok = ok && MoveFileExW(file.temporary.c_str(), fileName, MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(file.temporary.c_str());
  return ok;
}

void StillCapture::discardPictureFile(PictureFile& file) {
  if (file.handle != INVALID_HANDLE_VALUE) CloseHandle(file.handle);
  file.handle = INVALID_HANDLE_VALUE;
  if (!file.temporary.empty()) DeleteFileW(file.temporary.c_str());
  file.temporary.clear();
}

bool StillCapture::writePictureFile(const WCHAR* fileName, const BYTE* data, DWORD size) {
  PictureFile file;
  return openPictureFile(fileName, &file) && finishPictureFile(file, fileName, data, size);
}

// Follows the user's date and time settings and cuts the text to 19 characters or to the buffer,
// terminator included. "12/31/2024 11:59 PM" is exactly 19. If one half cannot be formatted it is
// left empty, and the space between them stays. The length returned excludes the terminator.
size_t StillCapture::formatDateStamp(WCHAR* text, size_t capacity) {
  if (!text || capacity == 0) return 0;
  WCHAR date[64] = {};
  WCHAR time[64] = {};
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 64) <= 0) date[0] = 0;
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, nullptr, nullptr, time, 64) <= 0) time[0] = 0;
  std::u16string stamp = std::u16string(date) + u" " + time;
  size_t length = std::min({stamp.size(), kDateStampLength, capacity - 1});
  std::copy(stamp.begin(), stamp.begin() + static_cast<std::ptrdiff_t>(length), text);
  text[length] = 0;
  return length;
}

bool StillCapture::gpsRecordUsable(const BYTE* record) {
  if (!record) return false;
  GPS_POSITION position;
  // Copied out because a byte buffer need not be aligned for the structure's doubles.
  std::memcpy(&position, record, sizeof position);
  // Both coordinates must be marked valid. The range test after this also refuses a NaN, since
  // comparing one gives false.
  if (!(position.dwValidFields & GPS_VALID_LATITUDE) || !(position.dwValidFields & GPS_VALID_LONGITUDE)) return false;
  // A position no receiver can report is never written into a picture.
  return std::fabs(position.dblLatitude) <= 90.0 && std::fabs(position.dblLongitude) <= 180.0;
}
