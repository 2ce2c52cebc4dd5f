#include "CameraEmulator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "JpegEncoder.h"
#include "platform/clock.h"

namespace camemu {

using namespace cameradriver;

namespace {

// Driver zoom value -> crop margin on each side of the 2048-pixel main frame.
constexpr int kZoomValues[] = {0, 8, 15, 21, 26, 30, 34, 38, 41, 45, 48, 51};
// Runs parallel to kZoomValues, so both tables need the same length and rising values. At zoom 51
// the margin of 704 leaves 2048 - 2 * 704 = 640 columns, a magnification of 3.2.
constexpr int kZoomMargins[] = {0, 174, 302, 396, 464, 512, 568, 608, 636, 656, 688, 704};
constexpr int kMaxZoomValue = 51;

// The property values a reset gives (codes 0-18).
constexpr int32_t kDefaults[19] = {0, 1, 1, 2, 2, 4, 2, 2, 0, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1};

constexpr size_t kMaxStampCharacters = 64;
constexpr int kPreviewMinWidth = 800;
constexpr int kPreviewMinHeight = 480;

// Writes `picture` turned a quarter clockwise into `out`, an NV21 frame picture.height() wide and
// picture.width() high: out (x = height - 1 - r, y = c) = picture (c, r), the chroma blocks alike.
void turnNv21Clockwise(const Nv21Image& picture, uint8_t* out) {
  // Both sides have to be even, because the chroma is moved in blocks of 2 x 2 pixels.
  const int w = picture.width(), h = picture.height();
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) out[static_cast<size_t>(c) * h + (h - 1 - r)] = picture.luma()[static_cast<size_t>(r) * w + c];
  uint8_t* chroma = out + static_cast<size_t>(w) * h;
  const int blocksWide = w / 2, blocksHigh = h / 2;
  for (int r = 0; r < blocksHigh; ++r)
    for (int c = 0; c < blocksWide; ++c) {
      const uint8_t* pair = picture.chroma() + static_cast<size_t>(r) * w + 2 * c;
      // A chroma row of the turned frame has h / 2 pairs, so h bytes. With a 320 x 240 picture the
      // first pair goes to offset 2 * 119 = 238, the end of the first row. The two bytes of a pair
      // keep their order, or the colours would swap.
      uint8_t* to = chroma + static_cast<size_t>(c) * h + 2 * (blocksHigh - 1 - r);
      to[0] = pair[0];
      to[1] = pair[1];
    }
}

// Interpolates linearly between the two table entries around the value, in whole numbers. Zoom 10
// lies between 8 and 15, which gives 174 + 128 * 2 / 7 = 210. Values outside 0 to 51 are clamped
// first.
int marginForZoom(int value) {
  value = std::clamp(value, 0, kMaxZoomValue);
  for (size_t i = 1; i < std::size(kZoomValues); ++i) {
    if (value <= kZoomValues[i]) {
      int v0 = kZoomValues[i - 1], v1 = kZoomValues[i];
      return kZoomMargins[i - 1] + (kZoomMargins[i] - kZoomMargins[i - 1]) * (value - v0) / (v1 - v0);
    }
  }
  return kZoomMargins[std::size(kZoomMargins) - 1];
}

uint64_t now() {
  return platform::deviceClock().nowMs();
}

// Stops at the first zero or at capacity, so a field filled to its end without a terminator is not
// read past it. Characters outside ASCII become a question mark.
std::string narrow(const WCHAR* text, size_t capacity) {
  std::string out;
  for (size_t i = 0; i < capacity && text[i]; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

// Sizes must be even because NV21 holds one chroma pair for each 2 x 2 pixels.
bool evenBetween(DWORD value, DWORD low, DWORD high) {
  return value >= low && value <= high && value % 2 == 0;
}

// The record's right and bottom edges are inclusive: 799 and 479 are the largest allowed, and the
// rectangle is at least 2 x 2 pixels.
bool screenRectOnScreen(const BeginParams& p) {
  return p.screenLeft >= 0 && p.screenTop >= 0 && p.screenRight >= p.screenLeft + 1 &&
         p.screenBottom >= p.screenTop + 1 && p.screenRight < 800 && p.screenBottom < 480;
}

// Turns inclusive edges into the exclusive ones of a RECT: 0 to 799 becomes 0 to 800.
RECT screenRectOf(const BeginParams& p) {
  return {p.screenLeft, p.screenTop, p.screenRight + 1, p.screenBottom + 1};
}

uint32_t colourKeyOf(const BeginParams& p) {
  return (static_cast<uint32_t>(p.keyRed) << 16) | (static_cast<uint32_t>(p.keyGreen) << 8) | p.keyBlue;
}

}  // namespace

// The switch has no default, so a compiler can warn about an enumerator without a name. A value
// outside the enumeration gives an empty string.
const char16_t* driverEventName(DriverEvent event) {
  switch (event) {
    case DriverEvent::FocusLocked:
      return u"EVT_AF_LOCK";
    case DriverEvent::FocusFailed:
      return u"EVT_AF_FAILED";
    case DriverEvent::StopRecording:
      return u"CameraRecordStopByCameraAPP";
    case DriverEvent::FrameRateLow:
      return u"CameraFrameRateLow";
    case DriverEvent::FrameRateHigh:
      return u"CameraFrameRateHigh";
  }
  return u"";
}

CameraEmulator::CameraEmulator(DriverHost& host, Threading threading) : m_host(host), m_threading(threading) {}

CameraEmulator::~CameraEmulator() {
  // In the normal case this closes a running clip and joins the thread. Destroying a std::thread
  // that is still joinable would terminate the process, hence the detach below.
  deinit();
  // A thread that never came back is left to the process's end.
  if (m_thread.joinable()) m_thread.detach();
}

uint64_t CameraEmulator::focusDelayMs(DWORD focusValue) {
  switch (focusValue) {
    case kFocusInfinite:
      return 300;
    case kFocusMacro:
      return 560;
    case kFocusAuto:
      return 450;
    default:
      return 380;  // a zone
  }
}

// A clip reaches 30 only if the high rate was asked for and the light is good; otherwise the light
// alone decides. runViewfinder and runVideo derive their frame intervals by the same rule.
int CameraEmulator::framesPerSecond() const {
  std::lock_guard lock(m_mutex);
  if (m_stream == Stream::Video) return m_highFrameRate && !m_lowLight ? 30 : 15;
  return m_lowLight ? 15 : 30;
}

BOOL CameraEmulator::init(DWORD sensor, DWORD* reserved) {
  if (reserved) *reserved = 0;
  if (m_host.value("camera.failInit", "0") == "1") return FALSE;
  if (sensor != kSensorMain && sensor != kSensorVideoCall) return FALSE;
  std::unique_lock lock(m_mutex);
  // A second init ends the running stream first, while m_sensor still names the old sensor. Zoom,
  // picture properties and the date stamp carry over.
  endLocked(lock);
  m_sensor = sensor;
  m_initialised = true;
  m_focus = Focus::Idle;
  m_zones = {};
  if (m_threading == Threading::Own) {
    // A thread an earlier stop went on without has either left since (joined here) or is asked to stay.
    if (m_thread.joinable() && m_threadEnded) m_thread.join();
    // Cleared even if a thread is still there: one that was asked to stop but has not yet looked
    // at the flag then goes on running.
    m_stopThread = false;
    if (!m_thread.joinable()) {
      m_threadEnded = false;
      // The new thread starts by waiting for m_mutex, which init holds until it returns, so it
      // sees the finished state.
      m_thread = std::thread([this] { threadMain(); });
    }
  }
  return TRUE;
}

BOOL CameraEmulator::deinit() {
  std::unique_lock lock(m_mutex);
  endLocked(lock);
  if (m_lamp) setLamp(false, "off");
  m_initialised = false;
  m_focus = Focus::Idle;
  m_record = nullptr;
  stopThread(lock);
  // A thread that has not stopped may still be handing out these buffers.
  if (m_thread.joinable() || m_inCallback) return TRUE;
  m_preview = Nv21Image();
  m_raw = Nv21Image();
  m_source = Nv21Image();
  m_stillPrepared = false;
  m_rawSceneTimeMs.reset();
  m_rawScenePendingMs.reset();
  m_previewScene.reset();
  m_previewScenePending.reset();
  m_lastFrame = Nv21Image();
  m_jpeg.clear();
  m_jpeg.shrink_to_fit();
  return TRUE;
}

// Expects the lock held and returns with it held, but opens it while waiting and joining. The wait
// has a limit, so a callback that does not return cannot hang the caller for good.
void CameraEmulator::stopThread(std::unique_lock<std::mutex>& lock) {
  if (!m_thread.joinable()) return;
  m_stopThread = true;
  m_changed.notify_all();
  // Reached when the application shuts down from inside a callback. A thread cannot join itself,
  // so it is detached, and threadMain leaves its loop by m_stopThread once the callback has
  // returned.
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
    return;
  }
  if (!platform::waitUntilMs(m_changed, lock, platform::deviceClock().nowMs() + kThreadWaitLimitMs,
                             [this] { return m_threadEnded; })) {
    std::fprintf(stderr, "[DaxCameraEmu] the driver's thread has not stopped after %llu ms; going on without it\n",
                 static_cast<unsigned long long>(kThreadWaitLimitMs));
    return;
  }
  // Moved out of the member while the lock is held, so that other callers find m_thread no longer
  // joinable during the join.
  std::thread thread = std::move(m_thread);
  lock.unlock();
  thread.join();
  lock.lock();
}

void CameraEmulator::threadMain() {
  std::unique_lock lock(m_mutex);
  while (!m_stopThread) {
    // runDue takes the mutex itself, so it has to be free here. The stop flag may change meanwhile
    // and is looked at again afterwards.
    lock.unlock();
    runDue();
    lock.lock();
    if (m_stopThread) break;
    const uint64_t due = nextDueMs();
    // A wake that came while runDue was working left m_wakeRequested set, so this wait ends at
    // once instead of losing the request.
    platform::waitUntilMs(m_changed, lock, due, [this] { return m_stopThread || m_wakeRequested; });
    m_wakeRequested = false;
  }
  // stopThread waits for this flag, and init uses it to tell a thread that can be joined from one
  // still at work.
  m_threadEnded = true;
  m_changed.notify_all();
}

// The caller holds m_mutex. The flag is needed besides the notification, which is lost when nobody
// is waiting.
void CameraEmulator::wake() {
  m_wakeRequested = true;
  m_changed.notify_all();
}

uint64_t CameraEmulator::nextDueMs() const {
  const uint64_t current = now();
  uint64_t due = current + 250;  // device state (light, scene, stop request) is looked at this often anyway
  // Once the size limit is reached m_nextFrameMs no longer advances. Counting it then would give a
  // time in the past and keep the thread spinning.
  if (m_stream == Stream::Viewfinder || (m_stream == Stream::Video && !m_sizeLimitReached)) {
    due = std::min(due, m_nextFrameMs);
  }
  // A still, a clip to be closed and a clip whose recorder is not yet open have no time of their
  // own and are due at once.
  if (m_stream == Stream::Still || m_endRequested || (m_stream == Stream::Video && !m_recorderStarted)) due = current;
  if (m_focus == Focus::Focusing) due = std::min(due, m_focusDueMs);
  return due;
}

BOOL CameraEmulator::begin(const BeginParams* params) {
  if (!params) return FALSE;
  if (m_host.value("camera.failBegin", "0") == "1") return FALSE;
  const BeginParams p = *params;
  std::unique_lock lock(m_mutex);
  if (!m_initialised) return FALSE;
  if (p.mode < kModeViewfinderLight || p.mode > kModeVideo) return FALSE;
  const DWORD maxWidth = m_sensor == kSensorMain ? 2048 : 400, maxHeight = m_sensor == kSensorMain ? 1536 : 400;
  if (!evenBetween(p.sourceWidth, 16, maxWidth) || !evenBetween(p.sourceHeight, 16, maxHeight)) return FALSE;
  Stream stream;
  switch (p.kind) {
    case kKindViewfinder:
      stream = Stream::Viewfinder;
      break;
    case kKindStill:
      stream = Stream::Still;
      break;
    case kKindVideo:
      stream = Stream::Video;
      break;
    default:
      return FALSE;
  }
  if (stream != Stream::Viewfinder && !p.frameCallback) return FALSE;
  if ((stream == Stream::Viewfinder || stream == Stream::Still) && !screenRectOnScreen(p)) return FALSE;
  if (stream == Stream::Still) {
    if (p.cropX0 < 0 || p.cropY0 < 0 || p.cropX1 <= p.cropX0 || p.cropY1 <= p.cropY0 ||
        p.cropX1 >= static_cast<LONG>(p.sourceWidth) || p.cropY1 >= static_cast<LONG>(p.sourceHeight)) {
      return FALSE;
    }
  }
  if (stream == Stream::Video) {
    const LONG w = p.encodeX1 - p.encodeX0 + 1, h = p.encodeY1 - p.encodeY0 + 1;
    if (!m_record || w < 16 || h < 16 || w > 1280 || h > 720 || (w % 2) || (h % 2)) return FALSE;
  }
  endLocked(lock);
  m_begin = p;
  m_stream = stream;
  m_streamStartMs = now();
  m_nextFrameMs = m_streamStartMs;
  m_frameCount = 0;
  m_endRequested = false;
  const bool withLight = p.mode == kModeViewfinderLight || p.mode == kModeVideoLight;
  if (p.mode != kModeStillLight && p.mode != kModeStill && withLight != m_lamp)
    setLamp(withLight, withLight ? "on" : "off");

  if (stream == Stream::Viewfinder) {
    m_host.configureViewfinder(screenRectOf(p), colourKeyOf(p), m_overlay);
  } else if (stream == Stream::Video) {
    // The camera closes its viewfinder before it records but leaves its screen rectangle in the record: what is
    // recorded shows there.
    if (screenRectOnScreen(p)) m_host.configureViewfinder(screenRectOf(p), colourKeyOf(p), true);
    m_clipWidth = p.encodeX1 - p.encodeX0 + 1;
    m_clipHeight = p.encodeY1 - p.encodeY0 + 1;
    m_recorder.reset();
    m_recorderStarted = false;
    m_sizeLimitReached = false;
    m_clipFrame.resize(m_clipWidth, m_clipHeight);
    m_lastFrame.resize(m_clipWidth, m_clipHeight);
    m_lastFrame.fill({16, 128, 128});
    m_record->frameWidth = static_cast<DWORD>(m_clipWidth);
    m_record->frameHeight = static_cast<DWORD>(m_clipHeight);
    m_record->lastFrame = m_lastFrame.data();
  } else if (stream == Stream::Still) {
    m_host.stillStage("begun", 0);
  }
  wake();
  return TRUE;
}

BOOL CameraEmulator::end() {
  std::unique_lock lock(m_mutex);
  endLocked(lock);
  return TRUE;
}

// Ends whatever stream runs, with the lock held on entry and return but open during waits. A
// still's end called from inside its own callback does not wait, as it would be waiting for
// itself. With an own thread a clip is only requested to end here, and finishRecording does the
// rest over there.
void CameraEmulator::endLocked(std::unique_lock<std::mutex>& lock) {
  if (m_stream == Stream::Video) {
    const bool ownThread =
        m_threading == Threading::Own && m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id();
    if (ownThread) {
      // The driver's thread closes the clip, so its last pieces arrive on the thread that sent the others.
      m_endRequested = true;
      wake();
      if (!platform::waitUntilMs(m_changed, lock, platform::deviceClock().nowMs() + kThreadWaitLimitMs,
                                 [this] { return m_stream != Stream::Video; })) {
        std::fprintf(stderr, "[DaxCameraEmu] the clip was not closed after %llu ms; ending without it\n",
                     static_cast<unsigned long long>(kThreadWaitLimitMs));
      }
      return;
    }
    finishRecording(lock);
    return;
  }
  // A still whose frames are being delivered ends once the callback has returned, or after the limit.
  if (!platform::waitUntilMs(m_changed, lock, platform::deviceClock().nowMs() + kThreadWaitLimitMs,
                             [this] { return !m_inCallback || m_callbackThread == std::this_thread::get_id(); })) {
    std::fprintf(stderr, "[DaxCameraEmu] a frame callback has not returned after %llu ms; ending without it\n",
                 static_cast<unsigned long long>(kThreadWaitLimitMs));
  }
  // Clips do not get here; finishRecording hides their picture.
  if (m_stream == Stream::Viewfinder) m_host.hideViewfinder();
  m_stream = Stream::None;
}

void CameraEmulator::finishRecording(std::unique_lock<std::mutex>& lock) {
  if (screenRectOnScreen(m_begin)) m_host.hideViewfinder();
  std::unique_ptr<ClipWriter> recorder = std::move(m_recorder);
  enterCallback();
  lock.unlock();
  const bool hadClip = recorder != nullptr;
  if (recorder) recorder->finish();
  recorder.reset();
  lock.lock();
  leaveCallback();
  if (hadClip)
    m_host.recordingChanged("stopped", m_clipWidth, m_clipHeight, (m_recordFlags & kRecordSoundOff) != kRecordSoundOff,
                            m_clipChunks->load(), m_clipBytes->load(), m_sizeLimitReached ? "size-limit" : "end",
                            m_sizeLimit);
  m_recorderStarted = false;
  m_endRequested = false;
  m_stream = Stream::None;
  m_changed.notify_all();
}

// To be called with the lock held, before it is opened for the callback, so that endLocked and
// deinit never find it open without the mark.
void CameraEmulator::enterCallback() {
  m_inCallback = true;
  m_callbackThread = std::this_thread::get_id();
}

void CameraEmulator::leaveCallback() {
  m_inCallback = false;
  m_callbackThread = {};
  m_changed.notify_all();
}

bool CameraEmulator::sizeLimitNear(const ClipWriter& recorder) const {
  if (m_sizeLimit == 0) return false;
  // Room is kept for the index that closing the clip writes, and for two more frames like the average so far.
  const uint64_t averageFrame = recorder.fileSize() / static_cast<uint64_t>(std::max(1, recorder.videoFrames()));
  return recorder.fileSize() + recorder.estimatedTrailerSize() + 2 * averageFrame >= m_sizeLimit;
}

// The lamp is part of the picture settings, so they are renewed with it. The caller holds m_mutex.
void CameraEmulator::setLamp(bool on, const char* journalState) {
  m_lamp = on;
  m_host.lightChanged(journalState);
  updatePictureSettings();
}

BOOL CameraEmulator::flashLight(DWORD state) {
  if (state != kLightOn && state != kLightOff) return FALSE;
  std::lock_guard lock(m_mutex);
  const bool on = state == kLightOn;
  if (on != m_lamp) setLamp(on, on ? "on" : "off");
  return TRUE;
}

// Has to follow every change of m_light, m_lamp or a picture property, or frames keep the old
// look. A property that is unset counts with its value from kDefaults.
void CameraEmulator::updatePictureSettings() {
  PictureSettings settings;
  auto value = [this](int code) { return m_properties[code].value_or(kDefaults[code]); };
  settings.light = m_light;
  settings.lamp = m_lamp;
  settings.whiteBalance = value(kPropertyWhiteBalance);
  settings.contrast = value(kPropertyContrast);
  settings.exposure = value(kPropertyExposure);
  settings.hue = value(kPropertyHue);
  settings.saturation = value(kPropertySaturation);
  settings.effect = value(kPropertyEffect);
  if (!(settings == m_adjustments.settings())) m_adjustments.configure(settings);
}

// The code decides what value points to: a DateStamp for the stamp, otherwise 4 bytes. memcpy is
// used so that the pointer needs no particular alignment.
BOOL CameraEmulator::setProperty(DWORD code, const void* value) {
  if (!value) return FALSE;
  std::lock_guard lock(m_mutex);
  if (!m_initialised) return FALSE;
  if (code == kPropertyDateStamp) {
    DateStamp stamp;
    std::memcpy(&stamp, value, sizeof stamp);
    m_stampText.clear();
    // The text is copied, at most 64 characters of it, so the application's string is not needed
    // after the call. A null text leaves the stamp empty.
    for (size_t i = 0; stamp.text && i < kMaxStampCharacters && stamp.text[i]; ++i) m_stampText += stamp.text[i];
    m_stampColour = rgbToYuv(stamp.red, stamp.green, stamp.blue);
    return TRUE;
  }
  int32_t number;
  std::memcpy(&number, value, sizeof number);
  if (code == kPropertyZoom) {
    if (number < 0 || number > kMaxZoomValue) return FALSE;
    m_zoom = number;
    return TRUE;
  }
  if (code == kPropertyOverlay) {
    if (number != 0 && number != 1) return FALSE;
    m_overlay = number == 1;
    // A running viewfinder follows the switch at once; otherwise the next begin passes it on.
    if (m_stream == Stream::Viewfinder)
      m_host.configureViewfinder(screenRectOf(m_begin), colourKeyOf(m_begin), m_overlay);
    return TRUE;
  }
  if (code == kPropertyFocus) {
    const DWORD focus = static_cast<DWORD>(number);
    if (focus == kFocusCancel || focus == kFocusReset) {
      m_focus = Focus::Idle;
      m_zones = {};
      return TRUE;
    }
    // A zone request has the marker in its low byte and the zone in the byte above, which
    // completeFocus takes out with a shift by 8.
    const bool zone = (focus & 0xFF) == kFocusZoneMarker && focus <= 0xFFFF;
    if (!zone && focus != kFocusAuto && focus != kFocusInfinite && focus != kFocusMacro) return FALSE;
    // Accepted without starting a focus run, so no focus event follows.
    if (m_sensor == kSensorVideoCall) return TRUE;  // a fixed-focus lens
    m_focus = Focus::Focusing;
    m_focusValue = focus;
    m_focusDueMs = now() + focusDelayMs(focus);
    m_zones = {};
    // The thread may be asleep until a later time than the focus is due, so it has to work out its
    // wait again.
    wake();
    return TRUE;
  }
  // The code indexes m_properties and kDefaults directly, so this range check must stay ahead of
  // the accesses below.
  if (code < 1 || code > 18) return FALSE;
  // -1 returns the property to its default; other values have to lie within 0 to 255.
  if (number == -1) {
    m_properties[code].reset();
  } else {
    if (number < 0 || number > 255) return FALSE;
    m_properties[code] = number;
  }
  updatePictureSettings();
  return TRUE;
}

BOOL CameraEmulator::getProperty(DWORD code, void* value) {
  if (!value) return FALSE;
  std::lock_guard lock(m_mutex);
  if (!m_initialised) return FALSE;
  // Focus reads back as the zone record and not as the number that was set, so the buffer must
  // hold all of m_zones; other codes write 4 bytes. The count is 0 while focusing or after a
  // failure.
  if (code == kPropertyFocus) {
    std::memcpy(value, &m_zones, sizeof m_zones);
    return TRUE;
  }
  int32_t number;
  if (code == kPropertyZoom) {
    number = m_zoom;
  } else if (code == kPropertyOverlay) {
    number = m_overlay ? 1 : 0;
  } else if (code >= 1 && code <= 18) {
    number = m_properties[code].value_or(kDefaults[code]);
  } else {
    return FALSE;
  }
  std::memcpy(value, &number, sizeof number);
  return TRUE;
}

BOOL CameraEmulator::setExifInfo(const ExifInfo* info) {
  if (!info) return FALSE;
  std::lock_guard lock(m_mutex);
  m_exif.make = narrow(info->make, std::size(info->make));
  m_exif.model = narrow(info->model, std::size(info->model));
  m_exif.software = narrow(info->software, std::size(info->software));
  if (info->gpsPosition) {
    const auto* bytes = static_cast<const uint8_t*>(info->gpsPosition);
    // kGpsPositionSize bytes are read and kept, so the application may release its record. A null
    // position drops an earlier one.
    m_gpsRecord.emplace(bytes, bytes + kGpsPositionSize);
  } else {
    m_gpsRecord.reset();
  }
  return TRUE;
}

BOOL CameraEmulator::encodeJpeg(EncodeParams* params) {
  if (!params || !params->input || !params->outputSize) return FALSE;
  const DWORD inW = params->inputWidth, inH = params->inputHeight;
  const DWORD outW = params->outputWidth, outH = params->outputHeight;
  if (!evenBetween(inW, 16, 4096) || !evenBetween(inH, 16, 4096) || !evenBetween(outW, 16, inW) ||
      !evenBetween(outH, 16, inH)) {
    return FALSE;
  }
  std::unique_lock lock(m_mutex);
  if (m_rawScenePendingMs && params->input == m_raw.data() && inW == static_cast<DWORD>(m_raw.width()) &&
      inH == static_cast<DWORD>(m_raw.height()) && outW == inW && outH == inH) {
    m_rawSceneTimeMs = m_rawScenePendingMs;
    m_previewScene = m_previewScenePending;
  }
  m_rawScenePendingMs.reset();
  m_previewScenePending.reset();
  const PixelRect area{static_cast<int>((inW - outW) / 2) & ~1, static_cast<int>((inH - outH) / 2) & ~1,
                       static_cast<int>(outW), static_cast<int>(outH)};
  ExifFields fields = m_exif;
  std::time_t wall = std::time(nullptr);
  localtime_r(&wall, &fields.dateTime);
  fields.width = area.width;
  fields.height = area.height;
  if (m_gpsRecord) fields.gps = parseGpsPosition(m_gpsRecord->data());
  JpegStamp stamp;
  for (char16_t c : m_stampText) stamp.text += c < 0x80 ? static_cast<char>(c) : '?';
  stamp.colour = m_stampColour;
  // The stamp is for the picture it was given for.
  m_stampText.clear();
  const int quality = static_cast<int>(std::clamp<DWORD>(params->quality, 1, 100));
  // The EXIF block with its thumbnail (160 wide, 120 high for a 4:3 picture) is made on a thread of its own
  // while the picture is encoded with room in front of it, where the block is put afterwards.
  std::vector<uint8_t> app1;
  const auto makeExif = [&] {
    const int thumbHeight = std::max(2, (160 * area.height / area.width) & ~1);
    Nv21Image thumbnail(160, thumbHeight);
    scaleNv21(params->input, static_cast<int>(inW), static_cast<int>(inH), area, thumbnail.data(), 160, thumbHeight);
    JpegEncoder::encode(thumbnail.data(), 160, thumbHeight, {0, 0, 160, thumbHeight}, 75, nullptr, nullptr,
                        fields.thumbnail);
    app1 = buildExif(fields);
  };
  std::thread exifMaker;
  try {
    exifMaker = std::thread(makeExif);
  } catch (const std::system_error&) {
    makeExif();
  }
  constexpr size_t kExifRoom = 4 + 65535;  // an APP1 marker, its length and the largest payload
  const bool encoded = JpegEncoder::encode(params->input, static_cast<int>(inW), static_cast<int>(inH), area,
                                           quality, nullptr, &stamp, m_jpeg, kExifRoom);
  if (exifMaker.joinable()) exifMaker.join();
  if (!encoded) return FALSE;
  // The JPEG's start-of-image marker stands at kExifRoom; it moves to the front of the APP1 segment, which ends
  // where the rest of the picture begins.
  size_t start = kExifRoom;
  if (!app1.empty() && app1.size() <= 65533) {
    start = kExifRoom - (4 + app1.size());
    uint8_t* head = m_jpeg.data() + start;
    const size_t length = app1.size() + 2;
    head[0] = 0xFF;
    head[1] = 0xD8;
    head[2] = 0xFF;
    head[3] = 0xE1;
    head[4] = static_cast<uint8_t>(length >> 8);
    head[5] = static_cast<uint8_t>(length & 0xFF);
    std::memcpy(head + 6, app1.data(), app1.size());
  }
  params->output = m_jpeg.data() + start;
  *params->outputSize = static_cast<DWORD>(m_jpeg.size() - start);
  m_host.stillStage("encoded", m_jpeg.size() - start);
  return TRUE;
}

// The flags and rates are copied, but the pointer is kept too, because begin writes the clip's
// size and last frame into the record. It therefore has to live until a clip has begun. A running
// clip cannot have its record changed.
BOOL CameraEmulator::setRecordParams(RecordParams* params) {
  if (!params) return FALSE;
  std::lock_guard lock(m_mutex);
  if (!m_initialised || m_stream == Stream::Video) return FALSE;
  m_record = params;
  m_recordFlags = params->flags;
  m_bitRate = params->bitRate;
  m_highFrameRate = params->highFrameRate != 0;
  // Either the flag bit or the separate field turns the limit on; otherwise 0 stands for no limit.
  m_sizeLimit = (params->flags & kRecordSizeLimit) || params->sizeLimitFlag ? params->sizeLimit : 0;
  m_recordCallback = params->recordCallback;
  return TRUE;
}

void CameraEmulator::pollLight() {
  int light = kDefaultLight;
  const std::string text = m_host.value("camera.light", std::to_string(kDefaultLight));
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  // Text that does not start with a number leaves the default light; a number is clamped to 0 to
  // 100.
  if (end != text.c_str()) light = static_cast<int>(std::clamp(parsed, 0L, 100L));
  if (light != m_light) {
    m_light = light;
    updatePictureSettings();
  }
  // Two thresholds are used: light between them keeps the current state, so small changes around
  // one value do not send an event each time.
  if (!m_lowLight && light < kLightLowThreshold) {
    m_lowLight = true;
    m_host.signal(DriverEvent::FrameRateLow);
  } else if (m_lowLight && light > kLightHighThreshold) {
    m_lowLight = false;
    m_host.signal(DriverEvent::FrameRateHigh);
  }
}

void CameraEmulator::lookUpScene() {
  std::string path = m_host.value("camera.scene", "");
  {
    std::lock_guard guard(m_sceneLookupMutex);
    if (path == m_sceneLookup.path) return;
  }
  SceneLookup lookup;
  if (!path.empty()) lookup.media = m_host.mediaCodecs(lookup.mediaError);
  lookup.path = std::move(path);
  std::lock_guard guard(m_sceneLookupMutex);
  m_sceneLookup = std::move(lookup);
}

bool CameraEmulator::pollScene() {
  SceneLookup lookup;
  {
    std::lock_guard guard(m_sceneLookupMutex);
    lookup = m_sceneLookup;
  }
  m_scene.setFile(lookup.path, [&lookup](std::string& error) {
    error = lookup.mediaError;
    return lookup.media;
  });
  return m_scene.usesFile();
}

bool CameraEmulator::sceneOutOfFocus() {
  if (m_sensor == kSensorVideoCall) return false;
  if (m_focus == Focus::Focusing || m_focus == Focus::Failed) return true;
  return m_host.value("camera.focusable", "1") == "0";
}

void CameraEmulator::completeFocus() {
  if (m_host.value("camera.focusable", "1") == "0") {
    m_focus = Focus::Failed;
    // The zones are cleared before the signal, so an application that asks after the failure reads
    // a count of 0.
    m_zones = {};
    m_host.signal(DriverEvent::FocusFailed);
    return;
  }
  m_focus = Focus::Locked;
  m_zones = {};
  if ((m_focusValue & 0xFF) == kFocusZoneMarker) {
    m_zones.count = 1;
    m_zones.zones[0] = static_cast<WORD>(m_focusValue >> 8);
  } else if (m_focusValue == kFocusAuto) {
    // The chart's centre holds the most detail: three zones around it.
    m_zones.count = 3;
    // Each zone packs two grid positions, one in the low four bits and one times 16, which gives
    // 119, 120 and 136 here.
    m_zones.zones[0] = 7 + 7 * 16;
    m_zones.zones[1] = 8 + 7 * 16;
    m_zones.zones[2] = 8 + 8 * 16;
  }
  // Signalled last, when the zones are complete, as the application may read them as soon as it
  // hears of the lock.
  m_host.signal(DriverEvent::FocusLocked);
}

PixelRect CameraEmulator::streamCrop(int width, int height) const {
  PixelRect area{0, 0, width, height};
  // The begin record gives the viewfinder's and video's aspect on a 320 x 240 grid.
  const LONG x0 = std::clamp<LONG>(m_begin.cropX0, 0, 318), y0 = std::clamp<LONG>(m_begin.cropY0, 0, 238);
  const LONG x1 = std::clamp<LONG>(m_begin.cropX1, x0 + 1, 319), y1 = std::clamp<LONG>(m_begin.cropY1, y0 + 1, 239);
  // With a 2048 x 1536 source, rows 30 to 209 of the grid give y = 30 * 1536 / 240 = 192 and a
  // height of 180 * 1536 / 240 = 1152.
  area.x = static_cast<int>(x0 * width / 320);
  area.y = static_cast<int>(y0 * height / 240);
  area.width = static_cast<int>((x1 - x0 + 1) * width / 320);
  area.height = static_cast<int>((y1 - y0 + 1) * height / 240);
  const int margin = marginForZoom(m_zoom);
  if (margin > 0) {
    // The margin is scaled to each side of the area, so the aspect stays. For 2048 x 1152 at zoom
    // 51 the cuts are 704 and 396, leaving 640 x 360.
    const int cutX = area.width * margin / 2048, cutY = area.height * margin / 2048;
    area.x += cutX;
    area.y += cutY;
    area.width -= 2 * cutX;
    area.height -= 2 * cutY;
  }
  // Rounds to whole chroma pairs, with at least 2 x 2 pixels left.
  area.x &= ~1;
  area.y &= ~1;
  area.width = std::max(2, area.width & ~1);
  area.height = std::max(2, area.height & ~1);
  return area;
}

void CameraEmulator::renderSource(uint64_t timeMs, bool lamp) {
  const int w = static_cast<int>(m_begin.sourceWidth), h = static_cast<int>(m_begin.sourceHeight);
  // runStill may have swapped the last picture's storage in here, so the size has to be compared
  // for every frame.
  if (m_source.width() != w || m_source.height() != h) m_source.reshape(w, h);
  pollScene();
  m_scene.render(timeMs, w, h, m_source.data());
  // A flash lights just this frame, so it gets adjustments of its own and the shared ones stay set
  // for the lamp's real state.
  if (lamp != m_lamp) {
    PictureSettings flash = m_adjustments.settings();
    flash.lamp = lamp;
    PictureAdjustments adjustments;
    adjustments.configure(flash);
    adjustments.apply(m_source.data(), w, h);
  } else {
    m_adjustments.apply(m_source.data(), w, h);
  }
  if (sceneOutOfFocus()) blurLuma(m_source.luma(), w, h, std::max(1, w / 512));
}

void CameraEmulator::runViewfinder(uint64_t current) {
  if (current < m_nextFrameMs) return;
  renderSource(current, m_lamp);
  const PixelRect crop = streamCrop(m_source.width(), m_source.height());
  const RECT cropRect{crop.x, crop.y, crop.x + crop.width, crop.y + crop.height};
  if (m_overlay) m_host.putViewfinderFrame(m_source.data(), m_source.width(), m_source.height(), cropRect);
  ++m_frameCount;
  const uint64_t interval = m_lowLight ? 1000 / 15 : 1000 / 30;
  m_nextFrameMs += interval;
  if (m_nextFrameMs <= current) m_nextFrameMs = current + interval;
  prepareStill(current);
}

void CameraEmulator::prepareStill(uint64_t current) {
  if (m_stillPrepared || m_sensor != kSensorMain || m_scene.usesFile() ||
      current < m_streamStartMs + kPrepareStillAfterMs)
    return;
  m_stillPrepared = true;
  constexpr int kWidth = 2048, kHeight = 1536;
  m_scene.testScene(kWidth, kHeight);
  // A still renders into the source and hands it over, keeping the last picture's frame to render the next into:
  // both get the full size now, each drawn once so that its memory is there when a shot needs it. The viewfinder
  // goes on in the source's first part.
  const int width = m_source.width(), height = m_source.height();
  m_source.reshape(kWidth, kHeight);
  m_scene.render(current, kWidth, kHeight, m_source.data());
  m_source.reshape(width, height);
  // The frame the next picture is drawn over holds the plain scene now.
  m_raw.reshape(kWidth, kHeight);
  m_scene.testScene(kWidth, kHeight).render(current, m_raw.data());
  m_rawSceneTimeMs = current;
  m_rawScenePendingMs.reset();
  m_previewScene.reset();
  m_previewScenePending.reset();
}

void CameraEmulator::runStill(std::unique_lock<std::mutex>& lock, uint64_t current) {
  const bool flash = m_begin.mode == kModeStillLight && m_sensor == kSensorMain;
  if (flash) m_host.lightChanged("flash");
  const int sourceWidth = static_cast<int>(m_begin.sourceWidth), sourceHeight = static_cast<int>(m_begin.sourceHeight);
  // The full frame: the crop rectangle of the source.
  const PixelRect crop{m_begin.cropX0 & ~1, m_begin.cropY0 & ~1, (m_begin.cropX1 - m_begin.cropX0 + 1) & ~1,
                       (m_begin.cropY1 - m_begin.cropY0 + 1) & ~1};
  const PixelRect clipped = clipNv21Rect(sourceWidth, sourceHeight, crop);
  const bool whole = clipped.x == 0 && clipped.y == 0 && clipped.width == sourceWidth && clipped.height == sourceHeight;
  // The test scene as it is, the whole source as the picture: the last picture's frame already holds all of it
  // but what moved since, so only that is drawn again.
  pollScene();
  const bool plainScene = m_sensor == kSensorMain && whole && !flash && !m_scene.usesFile() &&
                          m_adjustments.settings() == PictureSettings{} && !sceneOutOfFocus();
  const bool redraw = plainScene && m_rawSceneTimeMs && m_raw.width() == sourceWidth && m_raw.height() == sourceHeight;
  const uint64_t lastSceneMs = redraw ? *m_rawSceneTimeMs : 0;
  if (redraw) {
    m_scene.testScene(sourceWidth, sourceHeight).renderOver(*m_rawSceneTimeMs, current, m_raw.data());
  } else {
    renderSource(current, flash || m_lamp);
  }
  // The preview: the screen rectangle's size, in a buffer of at least the largest screen rectangle. The
  // application scales its own preview into it later, within the size it is given.
  int pw = (m_begin.screenRight - m_begin.screenLeft + 1) & ~1;
  int ph = (m_begin.screenBottom - m_begin.screenTop + 1) & ~1;
  m_preview.reshape(std::max(pw, kPreviewMinWidth), std::max(ph, kPreviewMinHeight));
  if (m_sensor == kSensorVideoCall) {
    // The front sensor is mounted turned: its preview is the 320 x 240 picture (320 x 208 in widescreen, where
    // the crop is narrower than 240) turned a quarter clockwise, a frame 240 (208) wide and 320 high.
    const bool wide = m_begin.cropX1 - m_begin.cropX0 + 1 < 240;
    const int landscapeWidth = 320, landscapeHeight = wide ? 208 : 240;
    Nv21Image landscape(landscapeWidth, landscapeHeight);
    scaleNv21(m_source.data(), m_source.width(), m_source.height(), {0, 0, m_source.width(), m_source.height()},
              landscape.data(), landscapeWidth, landscapeHeight);
    turnNv21Clockwise(landscape, m_preview.data());
    pw = landscapeHeight;
    ph = landscapeWidth;
  }
  if (redraw) {
    // Drawn where it is handed over from.
  } else if (whole) {
    // The whole rendered frame is the picture: hand it over instead of copying it. The next frame is drawn into
    // the storage of the last picture, which the application no longer reads.
    std::swap(m_raw, m_source);
  } else {
    copyNv21Rect(m_source, crop, m_raw);
  }
  // The camera may work on the frame in place; only an encoding that reads it whole at its size shows that it
  // took the picture as it was handed over, and leaves the frame as the scene drew it.
  if (m_sensor != kSensorVideoCall) {
    const PixelRect whole{0, 0, m_raw.width(), m_raw.height()};
    if (redraw && m_previewScene && m_previewScene->timeMs == lastSceneMs && m_previewScene->width == pw &&
        m_previewScene->height == ph) {
      // The preview of the last picture differs from this one's only where the scene moved.
      m_scene.testScene(sourceWidth, sourceHeight).changedAreas(lastSceneMs, current, m_changedAreas);
      for (const PixelRect& area : m_changedAreas)
        scaleNv21Part(m_raw.data(), m_raw.width(), m_raw.height(), whole, m_preview.data(), pw, ph, area);
    } else {
      scaleNv21(m_raw.data(), m_raw.width(), m_raw.height(), whole, m_preview.data(), pw, ph);
    }
  }
  m_rawSceneTimeMs.reset();
  m_previewScene.reset();
  if (plainScene) {
    m_rawScenePendingMs = current;
    m_previewScenePending = PreviewScene{current, pw, ph};
  } else {
    m_rawScenePendingMs.reset();
    m_previewScenePending.reset();
  }
  const size_t previewBytes = Nv21Image::byteSize(pw, ph);
  const CameraFrameCallback callback = m_begin.frameCallback;
  m_stream = Stream::None;  // one still per begin
  m_host.stillStage("exposed", m_raw.size());
  enterCallback();
  lock.unlock();
  callback(m_preview.data(), static_cast<DWORD>(previewBytes), 0);
  m_host.stillStage("handed over", m_raw.size());
  callback(m_raw.data(), static_cast<DWORD>(m_raw.size()), 0);
  lock.lock();
  leaveCallback();
}

void CameraEmulator::runVideo(std::unique_lock<std::mutex>& lock, uint64_t current) {
  if (m_endRequested) {
    finishRecording(lock);
    return;
  }
  const CameraFrameCallback callback = m_begin.frameCallback;
  if (!m_recorderStarted) {
    m_recorderStarted = true;
    ClipSettings settings;
    settings.width = m_clipWidth;
    settings.height = m_clipHeight;
    settings.framesPerSecond = m_highFrameRate && !m_lowLight ? 30 : 15;
    settings.bitRate = m_bitRate ? static_cast<int>(std::min<DWORD>(m_bitRate, 8000000)) : 384000;
    settings.sound = (m_recordFlags & kRecordSoundOff) != kRecordSoundOff;
    enterCallback();
    lock.unlock();
    // The first recording loads the media module.
    std::string mediaError;
    MediaCodecs* media = m_host.mediaCodecs(mediaError);
    std::unique_ptr<ClipWriter> recorder = media ? media->newClipWriter() : nullptr;
    if (!media) std::fprintf(stderr, "[DaxCameraEmu] cannot record a clip: %s\n", mediaError.c_str());
    m_clipChunks->store(0);
    m_clipBytes->store(0);
    auto chunks = m_clipChunks, bytes = m_clipBytes;
    const ClipWriter::ChunkSink sink = [callback, chunks, bytes](const uint8_t* data, size_t size, uint64_t offset) {
      chunks->fetch_add(1);
      bytes->fetch_add(size);
      callback(const_cast<BYTE*>(data), static_cast<DWORD>(size), static_cast<DWORD>(offset));
    };
    bool opened = recorder && recorder->open(settings, sink);
    // The clip begins now that its encoders are ready, however long the media module took to load.
    const uint64_t clipStart = now();
    if (opened) m_host.recordingChanged("started", settings.width, settings.height, settings.sound, 0, 0, nullptr, m_sizeLimit);
    // A clip that cannot be made: ask the application to end the recording.
    if (!opened) callback(nullptr, 0, 0);
    lock.lock();
    leaveCallback();
    if (opened) {
      m_recorder = std::move(recorder);
      m_streamStartMs = clipStart;
      m_nextFrameMs = clipStart;
    }
    m_changed.notify_all();
    if (m_endRequested) finishRecording(lock);
    return;
  }
  if (m_host.value("camera.stopRecording", "0") == "1") {
    m_host.setValue("camera.stopRecording", "0");
    m_host.signal(DriverEvent::StopRecording);
  }
  if (current < m_nextFrameMs || m_sizeLimitReached || !m_recorder) return;
  const int fps = m_highFrameRate && !m_lowLight ? 30 : 15;
  const uint64_t interval = 1000 / fps;
  m_nextFrameMs += interval;
  if (m_nextFrameMs <= current) m_nextFrameMs = current + interval;
  renderSource(current, m_lamp);
  const PixelRect crop = streamCrop(m_source.width(), m_source.height());
  scaleNv21(m_source.data(), m_source.width(), m_source.height(), crop, m_clipFrame.data(), m_clipWidth, m_clipHeight);
  if (screenRectOnScreen(m_begin)) {
    const RECT cropRect{crop.x, crop.y, crop.x + crop.width, crop.y + crop.height};
    m_host.putViewfinderFrame(m_source.data(), m_source.width(), m_source.height(), cropRect);
  }
  ClipWriter* recorder = m_recorder.get();
  const int64_t timeMs = static_cast<int64_t>(current - m_streamStartMs);
  enterCallback();
  lock.unlock();
  recorder->addFrame(m_clipFrame.data(), timeMs);
  lock.lock();
  leaveCallback();
  std::memcpy(m_lastFrame.data(), m_clipFrame.data(), std::min(m_lastFrame.size(), m_clipFrame.size()));
  ++m_frameCount;
  m_changed.notify_all();
  if (!m_sizeLimitReached && sizeLimitNear(*recorder)) {
    m_sizeLimitReached = true;
    const CameraRecordCallback recordCallback = m_recordCallback;
    if (recordCallback) {
      enterCallback();
      lock.unlock();
      recordCallback(kRecordCallbackSizeLimit, kRecordCallbackSizeLimitReached);
      lock.lock();
      leaveCallback();
    }
  }
}

void CameraEmulator::runDue() {
  // A scene file needs the media module, whose first load takes the module loader's lock; an unload of this
  // driver holds that lock while it waits for the driver's, so the codecs are asked for before it is taken.
  lookUpScene();
  std::unique_lock lock(m_mutex);
  if (!m_initialised) return;
  const uint64_t current = now();
  if (m_focus == Focus::Focusing && current >= m_focusDueMs) completeFocus();
  if (m_stream != Stream::None) pollLight();
  switch (m_stream) {
    case Stream::Viewfinder:
      runViewfinder(current);
      break;
    case Stream::Still:
      runStill(lock, current);
      break;
    case Stream::Video:
      runVideo(lock, current);
      break;
    case Stream::None:
      break;
  }
}

}  // namespace camemu
