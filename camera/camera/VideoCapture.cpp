#include "VideoCapture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ImageUtil.h"
#include "JpegWriter.h"
#include "VideoCaptureCamera.h"
#include "runtime/Log.h"
#include "storage/DCIM.h"

namespace {

// CreateDirectoryW reports this for a folder that is there already, which counts as success here.
constexpr DWORD kErrorAlreadyExists = 183;

// Folds only A to Z, so the outcome doesn't depend on the locale. The length test comes first
// because the size subtraction in the loop would wrap for a shorter text.
bool endsWithIgnoreCase(const std::u16string& text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t a = text[text.size() - suffix.size() + i], b = suffix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

// A folder of that name counts as existing too; a path whose attributes can't be read counts as
// free.
bool fileExists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// The writer goes first, while m_file is still open for the slots it drains. A recording that
// stopRecording has finished has its name cleared, so closeFile(false) deletes only one that was
// left unfinished.
VideoCapture::~VideoCapture() {
  delete m_writerAtomic.exchange(nullptr);
  m_writer = nullptr;
  closeFile(false);
}

// Index 3 gives 640 x 480 only on sensor 0; on another sensor it falls back to 320 x 240, like
// every index other than 1.
void VideoCapture::videoSize(uint32_t index, uint32_t sensor, bool widescreen, uint32_t* width, uint32_t* height) {
  uint32_t w = 320, h = 240;
  if (sensor == 0 && index == 3) {
    w = 640;
    h = 480;
  } else if (index == 1) {
    w = 176;
    h = 144;
  }
  if (widescreen) {
    // Integer arithmetic from left to right, down to a multiple of 16: 480 gives 400, 240 gives
    // 200 and then 192, 144 gives 120 and then 112.
    h = h * 5 / 6 / 16 * 16;
    // Only 240 arrives here as 192; its exact value 200 lies midway between 192 and 208, and the
    // upper one is used.
    if (h == 192) h = 208;
  }
  if (width) *width = w;
  if (height) *height = h;
}

bool VideoCapture::thumbnailName(const WCHAR* clipName, std::u16string* thumbnail) {
  if (!clipName || !thumbnail) return false;
  std::u16string name(clipName);
  const size_t slash = name.find_last_of(u'\\');
  // Start of the name after the last backslash, so the length test below ignores the folder: in
  // "\a\.3gp" the base is 3, four characters remain and the name is refused.
  const size_t base = slash == std::u16string::npos ? 0 : slash + 1;
  // A bare ".3gp" has no name of its own to give the thumbnail.
  if (name.size() - base <= 4 || !endsWithIgnoreCase(name, u".3gp")) return false;
  *thumbnail = name.substr(0, name.size() - 3) + u"thm";
  return true;
}

void VideoCapture::noteStopReason(RecordingStopReason reason) {
  RecordingStopReason none = RecordingStopReason::None;
  m_stopReason.compare_exchange_strong(none, reason);
}

const char* VideoCapture::stopReasonName(RecordingStopReason reason) {
  switch (reason) {
    case RecordingStopReason::None: return "none";
    case RecordingStopReason::User: return "user";
    case RecordingStopReason::TimeLimit: return "time-limit";
    case RecordingStopReason::SizeLimit: return "size-limit";
    case RecordingStopReason::LowSpace: return "low-space";
    case RecordingStopReason::DriverRequest: return "driver-request";
    case RecordingStopReason::Suspension: return "suspension";
    case RecordingStopReason::Policy: return "policy";
    case RecordingStopReason::CardRemoved: return "card-removed";
    case RecordingStopReason::WriterFull: return "writer-full";
    case RecordingStopReason::Error: return "error";
    case RecordingStopReason::Closing: return "closing";
  }
  return "none";
}

// m_begun stays true after a stop, so m_recording is what switches from the running clock to the
// stored length. Before the stream begins this gives the 0 set by captureVideo. The unsigned tick
// difference stays right when the tick count wraps.
uint32_t VideoCapture::recordedSeconds() const {
  if (m_recording.load() && m_begun.load()) return (GetTickCount() - m_startTick.load()) / 1000;
  return m_lastSeconds.load();
}

bool VideoCapture::freeSpaceKB(uint32_t* kilobytes) const {
  if (!kilobytes || !m_recording.load()) return false;
  // The last reading of the volume, not a fresh query and not reduced by what was written since.
  const uint64_t free = m_freeKB.load();
  *kilobytes = free > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(free);
  return true;
}

std::u16string VideoCapture::volumeFolder() const {
  const size_t slash = m_recordingName.find_last_of(u'\\');
  return slash == std::u16string::npos ? std::u16string(u"\\") : m_recordingName.substr(0, slash + 1);
}

uint32_t VideoCapture::captureVideo(VideoCaptureCamera& camera, VideoRequest* request, HANDLE thumbnailEvent,
                                    HANDLE doneEvent) {
  m_bytesWritten.store(0);
  m_lastSeconds.store(0);
  m_stopReason.store(RecordingStopReason::None);
  m_startTick.store(0);
  m_begun.store(false);
  const uint32_t focus = camera.focusState();
  if (focus == 2 || focus == 3) {
    camera.cancelFocus();
  } else if (focus != 0 && focus != 4) {
    Log(__FILE__, __LINE__, LOG_WARNING, "Focus isn't ready! (%d)\n", static_cast<int>(focus));
    return 2;  // CAM_NOT_READY
  }
  uint32_t result = camera.prepareCamera(0, 1);
  if (result != 0) return result;
  result = camera.setCaptureGeometry(1, false);
  if (result != 0) return result;
  const BeginParams& begin = camera.beginParams();
  const LONG encodeWidth = begin.encodeX1 - begin.encodeX0 + 1;
  const LONG encodeHeight = begin.encodeY1 - begin.encodeY0 + 1;
  if (encodeWidth <= 0 || encodeHeight <= 0) return 3;

  RecordParams& record = camera.recordParams();
  record.bitRate = request->bitRate * 1000;
  record.highFrameRate = request->frameRate == 30 ? 1 : 0;
  Log(__FILE__, __LINE__, LOG_INFO, "[VIDEO] FPS = %d (%d), Bitrate = %d\n", static_cast<int>(request->frameRate),
      static_cast<int>(record.highFrameRate), static_cast<int>(record.bitRate));
  record.flags = request->soundOff ? cameradriver::kRecordSoundOff : cameradriver::kRecordSoundOn;
  record.sizeLimitFlag = 0;
  record.sizeLimit = 0;
  if (request->sizeLimit) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Size limited capture!");
    record.sizeLimitFlag = cameradriver::kRecordSizeLimit;
    record.flags += cameradriver::kRecordSizeLimit;
    record.sizeLimit = request->sizeLimit;
  }
  if (request->timeLimit) {
    Log(__FILE__, __LINE__, LOG_INFO, "Time limited capture! %ds \n", static_cast<int>(request->timeLimit));
  } else if (!request->sizeLimit) {
    Trace(__FILE__, __LINE__, LOG_INFO, "No limit!");
    record.flags += cameradriver::kRecordNoLimit;
  }
  m_width = static_cast<uint32_t>(encodeWidth);
  m_height = static_cast<uint32_t>(encodeHeight);
  m_frameBytes = m_width * m_height * 3 / 2;
  record.frameBytes = &m_frameBytes;

  std::u16string temp = u"\\temp\\";
  if (!CreateDirectoryW(temp.c_str(), nullptr) && GetLastError() != kErrorAlreadyExists) {
    std::u16string name(request->fileName);
    if (name.size() > MAX_PATH - 1) name.resize(MAX_PATH - 1);
    const size_t slash = name.find_last_of(u'\\');
    temp = slash == std::u16string::npos ? std::u16string() : name.substr(0, slash + 1);
  }
  std::fill(std::begin(record.tempFolder), std::end(record.tempFolder), 0);
  std::copy_n(temp.begin(), std::min<size_t>(temp.size(), MAX_PATH - 1), record.tempFolder);

  if (!camera.setRecordParams()) return 3;

  auto fail = [&] {
    camera.setCaptureState(0);
    camera.setIdle(true);
    forget();
    return uint32_t{3};
  };
  closeFile(false);
  delete m_writerAtomic.exchange(nullptr);
  m_camera = &camera;
  m_status.store(0);
  m_filePosition = 0;
  m_writtenSinceCheck = 0;
  m_lastCheckTick = 0;
  m_spaceChecked = false;
  m_writer = new (std::nothrow) AsyncDataWriter(this);
  if (!m_writer || !m_writer->isRunning()) {
    delete m_writer;
    m_writer = nullptr;
    return fail();
  }
  m_writerAtomic.store(m_writer);

  // The clip is recorded in the hidden folder of its volume; a note beside it keeps its final name for the
  // boot step that restores a clip cut short.
  m_clipName = request->fileName;
  const size_t slash = m_clipName.find_last_of(u'\\');
  const std::u16string baseName = slash == std::u16string::npos ? m_clipName : m_clipName.substr(slash + 1);
  std::u16string folder;
  DCIM* dcim = DCIM::instance();
  bool haveFolder = dcim && dcim->getSaveFolder(request->fileName, &folder) == DCIM_OK;
  if (!haveFolder && slash != std::u16string::npos) {
    folder = m_clipName.substr(0, slash) + u"\\" + DCIM::kSaveFolderName;
    haveFolder = CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == kErrorAlreadyExists;
  }
  m_recordingName = folder + u"\\" + baseName + kRecordingSuffix;
  m_noteName = folder + u"\\" + baseName + kNameNoteSuffix;
  if (!haveFolder || baseName.empty() || fileExists(m_clipName) || m_noteName.size() >= MAX_PATH) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Clip name refused (exists or no folder)");
    delete m_writerAtomic.exchange(nullptr);
    m_writer = nullptr;
    m_recordingName.clear();
    m_noteName.clear();
    return fail();
  }
  HANDLE note =
      CreateFileW(m_noteName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool noted = false;
  if (note != INVALID_HANDLE_VALUE) {
    const DWORD bytes = static_cast<DWORD>(m_clipName.size() * sizeof(WCHAR));
    DWORD written = 0;
    noted = WriteFile(note, m_clipName.data(), bytes, &written, nullptr) && written == bytes;
    noted = CloseHandle(note) && noted;
  }
  m_file = noted ? CreateFileW(m_recordingName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr)
                 : INVALID_HANDLE_VALUE;
  if (m_file == INVALID_HANDLE_VALUE) {
    DeleteFileW(m_noteName.c_str());
    delete m_writerAtomic.exchange(nullptr);
    m_writer = nullptr;
    m_recordingName.clear();
    m_noteName.clear();
    return fail();
  }
  camera.setCaptureState(3);
  request->status = cameradriver::kVideoSaved;
  m_request.store(request);
  m_doneEvent.store(doneEvent);
  m_thumbnailEvent.store(thumbnailEvent);
  m_recording.store(true);
  ULARGE_INTEGER free{}, total{}, totalFree{};
  if (GetDiskFreeSpaceExW(volumeFolder().c_str(), &free, &total, &totalFree)) m_freeKB.store(free.QuadPart / 1024);
  camera.setIdle(false);
  if (request->timeLimit) camera.armTimeLimit(request->timeLimit);
  camera.signalBegin();
  return 0;
}

// The tick is stored before the flag, so a reader that sees m_begun never computes with a start of
// zero.
void VideoCapture::recordingBegun() {
  m_startTick.store(GetTickCount());
  m_begun.store(true);
}

// False both when there is no writer and when the writer refuses the chunk. Note that push takes
// the offset before the size.
bool VideoCapture::onChunk(const BYTE* data, DWORD size, DWORD offset) {
  AsyncDataWriter* writer = m_writerAtomic.load();
  return writer && writer->push(data, offset, size);
}

uint32_t VideoCapture::onData(const ChunkSlot& slot, uint32_t pendingBytes) {
  const DWORD offset = slot.offset;
  const DWORD size = slot.used.load();
  if (offset > m_bytesWritten.load()) return 0;
  if (m_status.load() != 0 || m_file == INVALID_HANDLE_VALUE) return 1;
  if (m_camera && m_camera->disabledByPolicy()) {
    m_status.store(cameradriver::kVideoDisabled);
    noteStopReason(RecordingStopReason::Policy);
    m_camera->signalStop();
    return 1;
  }
  if (offset != m_filePosition) {
    Log(__FILE__, __LINE__, LOG_INFO, "[onData] Current was %d, should be %d. Changing position\n",
        static_cast<int>(m_filePosition), static_cast<int>(offset));
    SetFilePointer(m_file, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    m_filePosition = offset;
  }
  const DWORD start = GetTickCount();
  DWORD written = 0;
  if (!WriteFile(m_file, slot.buffer, size, &written, nullptr) || written != size) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Save failed!");
    m_status.store(cameradriver::kVideoFailed);
    // A write fails when the volume goes away under it, as a card pulled out does: its folder is gone too.
    noteStopReason(fileExists(volumeFolder()) ? RecordingStopReason::Error : RecordingStopReason::CardRemoved);
    if (m_camera) m_camera->signalStop();
    return 1;
  }
  Log(__FILE__, __LINE__, LOG_INFO, "[onData] WriteFile(%d bytes) took %d ms\n", static_cast<int>(size),
      static_cast<int>(GetTickCount() - start));
  m_filePosition += size;
  m_writtenSinceCheck += size;
  // What the last reading allows for, less what was written since.
  const int64_t estimatedKB = static_cast<int64_t>(m_freeKB.load()) - static_cast<int64_t>(m_writtenSinceCheck / 1024) -
                              static_cast<int64_t>(pendingBytes / 1024);
  const int64_t roomKB = estimatedKB - kSoftLimitKB - kSpaceCheckMarginKB;
  const uint64_t step = std::clamp<uint64_t>(roomKB > 0 ? static_cast<uint64_t>(roomKB) * 1024 / 4 : 0,
                                             kSpaceCheckMinBytes, kSpaceCheckMaxBytes);
  const bool farFromLimit =
      m_spaceChecked && roomKB > 0 && m_writtenSinceCheck < step && GetTickCount() - m_lastCheckTick < kSpaceCheckMs;
  if (m_status.load() == 0 && !farFromLimit) {
    ULARGE_INTEGER free{}, total{}, totalFree{};
    if (GetDiskFreeSpaceExW(volumeFolder().c_str(), &free, &total, &totalFree)) {
      const int64_t freeKB = static_cast<int64_t>(free.QuadPart / 1024);
      m_freeKB.store(static_cast<uint64_t>(freeKB));
      m_writtenSinceCheck = 0;
      m_lastCheckTick = GetTickCount();
      m_spaceChecked = true;
      const int64_t remaining = std::max<int64_t>(0, freeKB - static_cast<int64_t>(pendingBytes / 1024));
      if (remaining < kHardLimitKB) {
        m_status.store(cameradriver::kVideoFailed);
        noteStopReason(RecordingStopReason::LowSpace);
        if (m_camera) m_camera->signalStop();
        Trace(__FILE__, __LINE__, LOG_ERROR, "[onData] We've run out of space! Abort!");
        Trace(__FILE__, __LINE__, LOG_ERROR, "We've run out of space! Abort!");
      } else if (remaining <= kSoftLimitKB) {
        noteStopReason(RecordingStopReason::LowSpace);
        if (m_camera) m_camera->signalStop();
        Log(__FILE__, __LINE__, LOG_WARNING,
            "[onData] We've over soft limit space! send stop event! TotalBufSize:%d \n",
            static_cast<int>(pendingBytes));
      }
    }
  }
  // Counted once the chunk's checks are done, so whoever sees the size sees their outcome too.
  const uint64_t end = static_cast<uint64_t>(offset) + size;
  if (end > m_bytesWritten.load()) m_bytesWritten.store(end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end));
  return 1;
}

void VideoCapture::closeFile(bool keep) {
  if (m_file != INVALID_HANDLE_VALUE) {
    // The clip ends at the bytes written: nothing of an older file stays behind its end.
    SetFilePointer(m_file, static_cast<LONG>(m_bytesWritten.load()), nullptr, FILE_BEGIN);
    SetEndOfFile(m_file);
    // Done before stopRecording renames the file, so the clip's data is pushed to the volume
    // before it gets its final name.
    FlushFileBuffers(m_file);
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }
  // Applies even when no file was open, as long as a recording name is set.
  if (!keep && !m_recordingName.empty()) DeleteFileW(m_recordingName.c_str());
}

void VideoCapture::forget() {
  m_request.store(nullptr);
  m_doneEvent.store(nullptr);
  m_thumbnailEvent.store(nullptr);
  m_recording.store(false);
}

void VideoCapture::beginFailed(VideoCaptureCamera& camera) {
  Trace(__FILE__, __LINE__, LOG_ERROR, "CameraBegin failed");
  m_status.store(cameradriver::kVideoFailed);
  noteStopReason(RecordingStopReason::Error);
  stopRecording(camera);
}

uint32_t VideoCapture::stopRecording(VideoCaptureCamera& camera) {
  Trace(__FILE__, __LINE__, LOG_INFO, "Capture video stop");
  if (m_begun.load()) {
    const DWORD elapsed = GetTickCount() - m_startTick.load();
    if (elapsed < kMinimumRecordingMs) {
      Trace(__FILE__, __LINE__, LOG_INFO, "Too fast, need 500ms of video minimum");
      Sleep(kMinimumRecordingMs - elapsed);
    }
  }
  if (!m_recording.load()) {
    Trace(__FILE__, __LINE__, LOG_INFO, "No capture was ongoing!");
    return 4;  // CAM_BAD_ARGUMENT
  }
  if (camera.beginParams().mode == cameradriver::kModeVideoLight) camera.flashLight(cameradriver::kLightOff);
  if (m_begun.load()) m_lastSeconds.store((GetTickCount() - m_startTick.load()) / 1000);
  Trace(__FILE__, __LINE__, LOG_INFO, "Stopping recording");
  if (m_writer) m_writer->setAsync(false);
  camera.SafeCameraEnd();
  Trace(__FILE__, __LINE__, LOG_INFO, "Stopped");
  // Destroying the writer drains every slot into the file.
  delete m_writerAtomic.exchange(nullptr);
  m_writer = nullptr;
  Trace(__FILE__, __LINE__, LOG_INFO, "Data flushed!");

  VideoRequest* request = m_request.load();
  // The driver's last frame stays valid until its next begin, so it is read once the stream has ended.
  const BYTE* lastFrame = camera.recordParams().lastFrame;
  const uint64_t frameBytes = static_cast<uint64_t>(m_width) * m_height * 3 / 2;
  if (m_status.load() == 0 && request && request->thumbnailBuffer && lastFrame &&
      static_cast<uint64_t>(m_width) * m_height * 3 <= request->thumbnailBufferSize) {
    request->thumbnailLayout = kThumbnailLayoutYuv420;
    request->thumbnailWidth = m_width;
    request->thumbnailHeight = m_height;
    std::memcpy(request->thumbnailBuffer, lastFrame, frameBytes);
    if (HANDLE thumbnail = m_thumbnailEvent.load()) SetEvent(thumbnail);
  }

  bool keep = m_status.load() == 0 && m_bytesWritten.load() > 0;
  closeFile(true);
  if (keep) {
    // The rename never replaces a file that is there already.
    if (!MoveFileW(m_recordingName.c_str(), m_clipName.c_str())) {
      Trace(__FILE__, __LINE__, LOG_ERROR, "Save failed!");
      keep = false;
    }
  }
  if (!keep) {
    if (m_status.load() == 0) m_status.store(cameradriver::kVideoFailed);
    DeleteFileW(m_recordingName.c_str());
  }
  if (!m_noteName.empty()) DeleteFileW(m_noteName.c_str());
  if (keep && lastFrame) writeThumbnail(camera, m_width, m_height);
  if (request) request->status = m_status.load();

  HANDLE done = m_doneEvent.exchange(nullptr);
  m_request.store(nullptr);
  m_thumbnailEvent.store(nullptr);
  m_recording.store(false);
  m_recordingName.clear();
  m_noteName.clear();
  camera.setCaptureState(0);
  Log(__FILE__, __LINE__, LOG_INFO, "Total recorded time is %ds\n", static_cast<int>(m_lastSeconds.load()));
  Log(__FILE__, __LINE__, LOG_INFO, "Total recorded size is %d bytes\n", static_cast<int>(m_bytesWritten.load()));
  reportStop();
  if (done) SetEvent(done);
  camera.setIdle(true);
  return 0;
}

void VideoCapture::reportStop() {
  // For whoever follows the device: why the application ended this recording, beside the driver's own account.
  char text[160];
  std::snprintf(text, sizeof text, "Recording stopped: %s, status %u, %u bytes", stopReasonName(m_stopReason.load()),
                static_cast<unsigned>(m_status.load()), static_cast<unsigned>(m_bytesWritten.load()));
  std::u16string wide(text, text + std::strlen(text));
  OutputDebugStringW(wide.c_str());
}

// Each failure here just leaves the clip without a thumbnail; the clip is already in place and its
// status doesn't change.
void VideoCapture::writeThumbnail(VideoCaptureCamera& camera, uint32_t width, uint32_t height) {
  std::u16string name;
  if (!thumbnailName(m_clipName.c_str(), &name)) return;
  const BYTE* lastFrame = camera.recordParams().lastFrame;
  if (!lastFrame || width == 0 || height == 0) return;
  const size_t pictureBytes = static_cast<size_t>(width) * height * 3;
  // Converted in a copy large enough for the turned picture: the driver's own frame is left as it is.
  std::unique_ptr<BYTE[]> frame(new (std::nothrow) BYTE[pictureBytes]);
  std::unique_ptr<BYTE[]> picture(new (std::nothrow) BYTE[pictureBytes]);
  if (!frame || !picture) return;
  std::memcpy(frame.get(), lastFrame, static_cast<size_t>(width) * height * 3 / 2);
  const bool rotate = camera.sensor() == 1;
  // Without a turn the frame is `b` wide and `a` high; with one it is `a` wide and the picture `a` high.
  const uint32_t a = rotate ? width : height;
  // A 176 x 144 frame gives a picture 176 wide and 144 high, or, turned for sensor 1, 144 wide and
  // 176 high.
  const uint32_t b = rotate ? height : width;
  if (!convertFrame(frame.get(), pictureBytes, a, b, picture.get(), rotate)) return;
  // The clip's name was free, so a thumbnail found here belongs to no present clip; removing it
  // first means a failed write doesn't leave the wrong picture beside the new one.
  DeleteFileW(name.c_str());
  if (!JpegWriter::writeJpeg(name.c_str(), kThumbnailQuality, b, a, picture.get()))
    Trace(__FILE__, __LINE__, LOG_ERROR, "Thumbnail not written");
}
