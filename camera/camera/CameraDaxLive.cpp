// The live side of the driver wrapper: viewfinder, focus, zoom, light, scenes, picture sizes and the cache of
// driver properties pushed to the driver whenever the stream starts.
#include <cstring>

#include "CameraDax.h"
#include "VideoCapture.h"
#include "runtime/Log.h"
#include "runtime/MutexLock.h"

namespace {

// Limits for setScreenRect: a viewfinder rectangle ends at most at column 799 and row 479.
constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 480;

// Driver zoom value per zoom level 0-11.
constexpr uint32_t kZoomValues[12] = {0, 8, 15, 21, 26, 30, 34, 38, 41, 45, 48, 51};

// These locks are function-local statics, so each is one per process and is built on first use.
// Each method has its own because some nest: OpenOverlayVF holds this one while setZoom takes
// zoomLock and reapplyProperties takes reapplyLock and, through resetProperty, setPropertyLock.
// Keep that order when adding calls: code holding an inner lock must not call back into a method
// that takes an outer one.
Mutex& openLock() {
  static Mutex lock;
  return lock;
}
Mutex& closeLock() {
  static Mutex lock;
  return lock;
}
Mutex& photoResolutionLock() {
  static Mutex lock;
  return lock;
}
Mutex& videoResolutionLock() {
  static Mutex lock;
  return lock;
}
Mutex& stillResolutionsLock() {
  static Mutex lock;
  return lock;
}
Mutex& startFocusLock() {
  static Mutex lock;
  return lock;
}
Mutex& stopFocusLock() {
  static Mutex lock;
  return lock;
}
Mutex& zoomLock() {
  static Mutex lock;
  return lock;
}
Mutex& setPropertyLock() {
  static Mutex lock;
  return lock;
}
Mutex& getPropertyLock() {
  static Mutex lock;
  return lock;
}
Mutex& reapplyLock() {
  static Mutex lock;
  return lock;
}

// The scene table: for each scene the value of each driver property the scene sets (0: not set by it).
constexpr uint32_t kSceneCodes[9] = {1, 2, 4, 6, 7, 8, 9, 12, 18};
// One row per scene 0-6, one column per entry of kSceneCodes. Row 2, for example, sets property 1
// to 1, property 2 to 2, property 4 to 2 and property 6 to 3. Property 2 is set by that row only;
// the other scenes leave it as it was.
constexpr int32_t kSceneValues[7][9] = {
    {1, 0, 2, 2, 2, 2, 2, 2, 1}, {1, 0, 2, 2, 2, 2, 1, 1, 1}, {1, 2, 2, 3, 2, 2, 3, 2, 1},
    {1, 0, 2, 2, 2, 2, 2, 2, 2}, {1, 0, 2, 2, 2, 2, 2, 2, 4}, {1, 0, 3, 2, 2, 3, 3, 2, 1},
    {1, 0, 2, 2, 2, 2, 2, 2, 8},
};

// Corners are inclusive, so callers pass size minus one: a width of 320 runs from 0 to 319.
void setRect(LONG& x0, LONG& y0, LONG& x1, LONG& y1, LONG a, LONG b, LONG c, LONG d) {
  x0 = a;
  y0 = b;
  x1 = c;
  y1 = d;
}

}  // namespace

// Decides both which property codes exist and which values each takes. An unlisted code is refused
// whatever the value, which is why getProperty can pass -1 just to test the code.
bool CameraDax::isValueAccepted(uint32_t code, int32_t value) {
  auto oneOf = [value](std::initializer_list<int32_t> values) {
    // -1 passes for every listed code: in the property cache it marks a slot that
    // reapplyProperties leaves alone.
    if (value == -1) return true;
    for (int32_t v : values)
      if (v == value) return true;
    return false;
  };
  auto range = [value](int32_t low, int32_t high) { return value == -1 || (value >= low && value <= high); };
  switch (code) {
    case 1: return oneOf({1, 2, 4});
    case 2: return oneOf({1, 2, 4, 8, 32});
    case 3: return oneOf({1, 2});
    case 4: return range(0, 4);
    case 5: return range(0, 8);
    case 6:
    case 7:
    case 9: return range(0, 4);
    case 10: return oneOf({1, 2, 4, 8, 16, 128});
    case 16:
    case 17: return oneOf({1, 2, 4});
    case 18: return oneOf({1, 2, 4, 8});
    // Code 20 lies past the 19 cache slots, so the bound check in setProperty keeps it out of
    // m_properties.
    case 20: return oneOf({0, 1});
    default: return false;
  }
}

// Fills the rectangles of m_begin from the sensor, widescreen flag and current resolutions, so
// those must be stored before the call. Example: sensor 0, no widescreen, viewfinder active gives
// a 1024x768 source, crop 0,0 to 319,239 and encode 0,0 to 1023,767. A still on the same sensor
// without the viewfinder gives crop and encode 0,0 to 2047,1535.
uint32_t CameraDax::setCaptureGeometry(uint32_t kind, bool viewfinderActive) {
  const uint32_t sensor = m_sensor.load();
  uint32_t w = 0, h = 0;
  if (kind == 0) {
    if (sensor == 0) {
      w = 2048;
      h = 1536;
    } else if (sensor == 1) {
      w = 320;
      h = m_widescreen.load() ? 192 : 240;
    } else {
      w = 400;
      h = 400;
    }
  } else {
    VideoCapture::videoSize(m_videoResolution.load(), sensor, m_widescreen.load(), &w, &h);
  }
  // With the viewfinder active its stream size replaces the still or video size chosen above. Only
  // this branch writes the source size; otherwise the source fields keep what they already held.
  if (viewfinderActive) {
    w = sensor == 1 ? 400 : 1024;
    h = sensor == 1 ? 400 : 768;
    m_begin.sourceWidth = w;
    m_begin.sourceHeight = h;
  }
  // Last row of a 320-wide picture: 240 rows normally; in widescreen 192 rows for photo resolution
  // 0 and 208 for the others. This is why setPhotoResolution restarts the stream only when index 0
  // is entered or left.
  const LONG c = !m_widescreen.load() ? 239 : (m_photoResolution.load() == 0 ? 191 : 207);
  setRect(m_begin.cropX0, m_begin.cropY0, m_begin.cropX1, m_begin.cropY1, 0, 0, 319, c);
  setRect(m_begin.encodeX0, m_begin.encodeY0, m_begin.encodeX1, m_begin.encodeY1, 0, 0, static_cast<LONG>(w) - 1,
          static_cast<LONG>(h) - 1);
  // Without the viewfinder the crop covers the whole picture instead of the 320-wide area set
  // above. The screen rectangle is replaced for stills only, and with the viewfinder active it
  // stays as setScreenRect wrote it.
  if (!viewfinderActive) {
    if (kind == 0) {
      m_begin.screenTop = 0;
      m_begin.screenLeft = 0;
      m_begin.screenBottom = 319;
      m_begin.screenRight = c;
    }
    setRect(m_begin.cropX0, m_begin.cropY0, m_begin.cropX1, m_begin.cropY1, 0, 0, static_cast<LONG>(w) - 1,
            static_cast<LONG>(h) - 1);
  }
  // Sensor 1 takes its rectangles with the axes exchanged. Both start at 0,0, so swapping the far
  // corner is enough: 319,239 becomes 239,319. The screen rectangle is not turned.
  if (sensor == 1) {
    std::swap(m_begin.cropX1, m_begin.cropY1);
    std::swap(m_begin.encodeX1, m_begin.encodeY1);
  }
  Log(__FILE__, __LINE__, LOG_INFO, "Source resolution: %dx%d\n", static_cast<int>(m_begin.sourceWidth),
      static_cast<int>(m_begin.sourceHeight));
  Log(__FILE__, __LINE__, LOG_INFO, "   nCrop settings: %d,%d to %d,%d\n", static_cast<int>(m_begin.cropX0),
      static_cast<int>(m_begin.cropY0), static_cast<int>(m_begin.cropX1), static_cast<int>(m_begin.cropY1));
  Log(__FILE__, __LINE__, LOG_INFO, " nEncode settings: %d,%d to %d,%d\n", static_cast<int>(m_begin.encodeX0),
      static_cast<int>(m_begin.encodeY0), static_cast<int>(m_begin.encodeX1), static_cast<int>(m_begin.encodeY1));
  Log(__FILE__, __LINE__, LOG_INFO, " nScreen settings: %d,%d to %d,%d\n", static_cast<int>(m_begin.screenTop),
      static_cast<int>(m_begin.screenLeft), static_cast<int>(m_begin.screenBottom),
      static_cast<int>(m_begin.screenRight));
  m_geometryDirty.store(true);
  return CAM_OK;
}

// The rectangle must lie on the screen and be a whole number of 16-pixel blocks of at least one block, so the
// focus grid never divides by zero and the driver never draws off the screen.
uint32_t CameraDax::setScreenRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The position is compared with screen size minus rectangle size, because x + width could
  // overflow for a huge x. A width of 640 allows x up to 160; a width above 800 makes the limit
  // negative, which no accepted x can meet.
  const bool inside = x >= 0 && y >= 0 && width >= 16 && height >= 16 && x <= kScreenWidth - width &&
                      y <= kScreenHeight - height;
  if (!inside || width % 16 != 0 || height % 16 != 0) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "Unable to set viewfinder");
    return CAM_BAD_ARGUMENT;
  }
  // Written only after the check, so a refused rectangle leaves the begin record untouched.
  // Corners are inclusive: x 80 with width 640 gives left 80 and right 719.
  m_begin.screenTop = y;
  m_begin.screenLeft = x;
  m_begin.screenBottom = y + height - 1;
  m_begin.screenRight = x + width - 1;
  setCaptureGeometry(0, true);
  return CAM_OK;
}

// Prepares the driver, fills the begin record, starts the stream, and only then sends overlay,
// zoom and properties. The zoom and property caches may have been changed while the viewfinder was
// closed, so they are sent again on each open.
uint32_t CameraDax::OpenOverlayVF(uint32_t colourKey, int32_t x, int32_t y, int32_t width, int32_t height) {
  MutexLock guard(openLock());
  if (m_disabledByPolicy.load()) return CAM_DISABLED;
  uint32_t result = prepareCamera(1, 0);
  if (result != CAM_OK) return result;
  // The colour key is packed as 0xRRGGBB: 0x102030 gives red 0x10, green 0x20 and blue 0x30.
  m_begin.keyRed = static_cast<BYTE>((colourKey >> 16) & 0xFF);
  m_begin.keyGreen = static_cast<BYTE>((colourKey >> 8) & 0xFF);
  m_begin.keyBlue = static_cast<BYTE>(colourKey & 0xFF);
  result = setScreenRect(x, y, width, height);
  if (result != CAM_OK) return result;
  // Must be set before reapplyProperties runs: with the viewfinder closed and no capture,
  // setProperty only caches a value and the driver would not get the defaults.
  m_viewfinderOpen.store(true);
  m_viewfinderWasOpen.store(true);
  m_viewfinderWidth.store(static_cast<uint32_t>(width));
  m_viewfinderHeight.store(static_cast<uint32_t>(height));
  m_savedOverlay[0] = colourKey;
  m_savedOverlay[1] = static_cast<uint32_t>(x);
  m_savedOverlay[2] = static_cast<uint32_t>(y);
  m_savedOverlay[3] = static_cast<uint32_t>(width);
  m_savedOverlay[4] = static_cast<uint32_t>(height);
  if (!CameraBegin(&m_begin)) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "CameraBegin failed");
    // Taken back so that startFocus, getViewfinderSize and setProperty do not act as if a stream
    // were running.
    m_viewfinderOpen.store(false);
    return CAM_FAILED;
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "CameraBegin success! Setting zoom");
  DWORD overlay = 1;
  m_driver.setProperty(cameradriver::kPropertyOverlay, &overlay);
  setZoom(0, m_zoom[0].load());
  Trace(__FILE__, __LINE__, LOG_INFO, "Applying properties");
  reapplyProperties();
  Trace(__FILE__, __LINE__, LOG_INFO, "Done!");
  return CAM_OK;
}

bool CameraDax::isViewfinderOpen() {
  return m_viewfinderOpen.load();
}

// May be called with the viewfinder already closed: a pending focus is still cancelled, the light
// is still put out and both flags are cleared.
void CameraDax::CloseOverlayVF() {
  MutexLock guard(closeLock());
  const uint32_t focus = m_focusState.load();
  if (focus != FOCUS_NONE && focus != FOCUS_CANCELLED && m_driver.setProperty) {
    DWORD value = cameradriver::kFocusCancel;
    m_driver.setProperty(cameradriver::kPropertyFocus, &value);
    // FOCUS_CANCELLED rather than FOCUS_NONE records that the cancel was sent but not the reset; a
    // later stopFocus then sends only the reset.
    m_focusState.store(FOCUS_CANCELLED);
  }
  if (m_viewfinderOpen.load()) {
    SafeCameraEnd();
    DWORD overlay = 0;
    if (m_driver.setProperty) m_driver.setProperty(cameradriver::kPropertyOverlay, &overlay);
  }
  // The begin mode tells whether setFlashmode lit the lamp for the viewfinder; ending the stream
  // is not relied on to put it out.
  if (m_begin.mode == cameradriver::kModeViewfinderLight && m_driver.flashLight)
    m_driver.flashLight(cameradriver::kLightOff);
  m_viewfinderOpen.store(false);
  m_viewfinderWasOpen.store(false);
}

// Answers only while the viewfinder is open, unlike lastViewfinderSize, which keeps giving the
// last size. Either pointer may be null.
uint32_t CameraDax::getViewfinderSize(uint32_t* width, uint32_t* height) {
  if (!m_viewfinderOpen.load()) return CAM_NO_CAMERA;
  if (width) *width = m_viewfinderWidth.load();
  if (height) *height = m_viewfinderHeight.load();
  return CAM_OK;
}

// Sends one focus command and hands the wait to the camera thread. Mode 0 is infinite, 2 macro, 5
// a zone, and any other value auto. Position matters for mode 5 only: x in the low 16 bits, y in
// the high 16.
uint32_t CameraDax::startFocus(uint32_t mode, uint32_t position, HANDLE okEvent, HANDLE failEvent) {
  MutexLock guard(startFocusLock());
  if (!m_viewfinderOpen.load()) return CAM_BAD_ARGUMENT;
  // Sensor 1 gets no focus command: the request counts as locked at once, okEvent is set before
  // the return, and neither failEvent nor the camera thread is involved.
  if (m_sensor.load() == 1) {
    m_focusState.store(FOCUS_LOCKED);
    if (okEvent) SetEvent(okEvent);
    return CAM_OK;
  }
  clearFocusZones();
  // Whatever an earlier focus left behind, locked, failed or still running, is cancelled and then
  // reset before the new command goes out.
  if (m_focusState.load() != FOCUS_NONE) {
    DWORD value = cameradriver::kFocusCancel;
    m_driver.setProperty(cameradriver::kPropertyFocus, &value);
    value = cameradriver::kFocusReset;
    m_driver.setProperty(cameradriver::kPropertyFocus, &value);
    Trace(__FILE__, __LINE__, LOG_INFO, "Resetting focus!");
  }
  DWORD value = cameradriver::kFocusAuto;
  if (mode == 0) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Infinite focus");
    value = cameradriver::kFocusInfinite;
  } else if (mode == 2) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Macro focus");
    value = cameradriver::kFocusMacro;
  } else if (mode == 5) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Zone focus");
    const uint32_t width = m_viewfinderWidth.load();
    const uint32_t height = m_viewfinderHeight.load();
    uint32_t x = position & 0xFFFF;
    uint32_t y = position >> 16;
    // Clamping keeps column and row within 0-15: on a 640-wide viewfinder an x of 5000 becomes
    // 639, which is column 15.
    if (x >= width) x = width - 1;
    if (y >= height) y = height - 1;
    // setScreenRect accepts only multiples of 16 from 16 up, so neither divisor is zero. Example
    // at 640x480: point 330,250 falls in column 330/40 = 8 and row 250/30 = 8, so zone 136 is
    // sent, shifted up by 8 bits with the marker added.
    const uint32_t column = x / (width / 16);
    const uint32_t row = y / (height / 16);
    value = ((column + row * 16) * 256) + cameradriver::kFocusZoneMarker;
  } else {
    Trace(__FILE__, __LINE__, LOG_INFO, "Auto (normal) focus");
  }
  m_driver.setProperty(cameradriver::kPropertyFocus, &value);
  m_focusFailedEvent.store(failEvent);
  m_focusOkEvent.store(okEvent);
  m_focusState.store(FOCUS_FOCUSING);
  // Signalled last, so the thread woken by it finds this request's two handles and the
  // FOCUS_FOCUSING state already stored.
  SetEvent(m_events[EVENT_FOCUS_STARTED]);
  return CAM_OK;
}

uint32_t CameraDax::getFocusState() {
  return m_focusState.load();
}

// Brings the focus back to FOCUS_NONE. Does nothing when no focus was started, and on sensor 1
// changes only the state word.
void CameraDax::stopFocus() {
  MutexLock guard(stopFocusLock());
  if (m_sensor.load() == 1) {
    m_focusState.store(FOCUS_NONE);
    return;
  }
  const uint32_t state = m_focusState.load();
  if (state == FOCUS_NONE) return;
  if (m_driver.setProperty) {
    DWORD value = cameradriver::kFocusCancel;
    // CloseOverlayVF may already have sent the cancel; then only the reset is still owed.
    if (state != FOCUS_CANCELLED) m_driver.setProperty(cameradriver::kPropertyFocus, &value);
    value = cameradriver::kFocusReset;
    m_driver.setProperty(cameradriver::kPropertyFocus, &value);
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "Resetting focus from stop");
  m_focusState.store(FOCUS_NONE);
}

// The driver's zone report is outside input: the count is capped at the three codes the report has room for,
// and a code off the 16 x 16 grid is skipped.
void CameraDax::readFocusZones() {
  // Cleared first, so a report the driver refuses leaves no zones rather than those of the
  // previous focus.
  clearFocusZones();
  FocusZoneReport report{};
  if (!m_driver.getProperty || !m_driver.getProperty(cameradriver::kPropertyFocus, &report)) return;
  const uint32_t width = m_viewfinderWidth.load();
  const uint32_t height = m_viewfinderHeight.load();
  const int count = report.count > kMaxFocusZones ? kMaxFocusZones : report.count;
  if (report.count > kMaxFocusZones)
    Log(__FILE__, __LINE__, LOG_WARNING, "Focus report names %d zones, using %d\n", report.count, kMaxFocusZones);
  uint8_t kept = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t zone = report.zones[i];
    // The reverse of the zone arithmetic in startFocus, giving the middle of the cell. At 640x480
    // zone 136 is column 8, row 8, so its point is 40*8+20 = 340 and 30*8+15 = 255. Codes from 256
    // up have a row above 15 and are skipped.
    const uint32_t column = zone % 16;
    const uint32_t row = zone / 16;
    if (row > 15) continue;
    Log(__FILE__, __LINE__, LOG_INFO, "Zone %d: %d,%d\n", i, static_cast<int>(column), static_cast<int>(row));
    m_zones[kept].x = static_cast<LONG>((width / 16) * column + width / 32);
    m_zones[kept].y = static_cast<LONG>((height / 16) * row + height / 32);
    Log(__FILE__, __LINE__, LOG_INFO, "Zone %d: %d = %d,%d\n", i, static_cast<int>(zone),
        static_cast<int>(m_zones[kept].x), static_cast<int>(m_zones[kept].y));
    ++kept;
  }
  // Published after the points are written, so getFocusZones does not hand out an entry before it
  // is filled. Skipped codes leave no gap, because points are stored at kept, not at i.
  m_zoneCount.store(kept);
}

// Two calls in one. Without x or y, index receives the number of zones; with both, index selects
// the zone to read. A caller asks for the count first, then for each zone below it.
uint32_t CameraDax::getFocusZones(uint8_t* index, uint32_t* x, uint32_t* y) {
  if (m_sensor.load() == 1) return CAM_NOT_AVAILABLE;
  if (!index) return CAM_BAD_ARGUMENT;
  const uint8_t count = m_zoneCount.load();
  if (x && y) {
    if (*index >= count) return CAM_NOT_READY;
    *x = static_cast<uint32_t>(m_zones[*index].x);
    *y = static_cast<uint32_t>(m_zones[*index].y);
    return CAM_OK;
  }
  *index = count;
  return CAM_OK;
}

// The highest level, not the number of levels: 0 to 11 are all valid.
uint32_t CameraDax::getZoomSteps() {
  return kZoomSteps;
}

uint32_t CameraDax::getZoomRatio(uint32_t which, uint32_t level) {
  if (which != 0) return CAM_NOT_SUPPORTED;
  if (level > kZoomSteps) return CAM_BAD_ARGUMENT;
  const uint32_t sensor = m_sensor.load();
  const uint32_t m = sensor == 0 ? 2048 : 400;
  const uint32_t w = sensor == 0 ? 2048 : (sensor == 1 ? 320 : 400);
  // Integer result, ten times m over the width at that level, rounded down. For sensor 0, level 11
  // gives 20480/2048 = 10 and level 0 gives 20480/(2048 + 51*16) = 7.
  return (m * 10) / (w + (kZoomValues[kZoomSteps] - kZoomValues[level]) * 16);
}

uint32_t CameraDax::setZoom(uint32_t which, uint32_t level) {
  MutexLock guard(zoomLock());
  if (m_captureState.load() != CAPTURE_IDLE) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "ERROR: setZoom called in blocked state!\n");
    return CAM_BUSY;
  }
  // Only which 0 gets through. The second zoom slot is written by setVideoResolution, which puts
  // it to 0.
  if (which == 1 || which > 1 || level > kZoomSteps) return CAM_BAD_ARGUMENT;
  // Kept even when no driver is bound; OpenOverlayVF sends the stored level once the stream runs.
  m_zoom[which].store(level);
  m_currentZoom.store(level);
  DWORD value = kZoomValues[level];
  if (m_driver.setProperty) m_driver.setProperty(cameradriver::kPropertyZoom, &value);
  return CAM_OK;
}

uint32_t CameraDax::getZoom(uint32_t which) {
  return which < 2 ? m_zoom[which].load() : 0;
}

// The list needs room for two entries; count is output only and is not read as a capacity.
uint32_t CameraDax::getFlashmodes(uint32_t* list, uint32_t* count) {
  if (list) {
    list[0] = 1;
    list[1] = 0;
  }
  if (count) *count = 2;
  return CAM_OK;
}

uint32_t CameraDax::setFlashmode(uint32_t mode) {
  if (m_sensor.load() == 1) return CAM_NOT_AVAILABLE;
  // An unchanged mode returns before any driver call.
  if (mode == m_lightMode.load()) return CAM_OK;
  m_lightMode.store(mode);
  // With the viewfinder closed only the mode is remembered. While it is open, modes 1 (off) and 0
  // (on) also change the begin record, so a restart from m_begin keeps the light setting and
  // CloseOverlayVF knows whether to put the lamp out.
  if (m_viewfinderOpen.load() && m_driver.flashLight) {
    if (mode == 1) {
      m_begin.mode = cameradriver::kModeViewfinder;
      m_driver.flashLight(cameradriver::kLightOff);
    } else if (mode == 0) {
      m_begin.mode = cameradriver::kModeViewfinderLight;
      m_driver.flashLight(cameradriver::kLightOn);
    } else {
      m_driver.flashLight(cameradriver::kLightOff);
    }
  }
  return CAM_OK;
}

uint32_t CameraDax::getFlashmode(uint32_t* mode) {
  if (mode) *mode = m_lightMode.load();
  return CAM_OK;
}

bool CameraDax::isLowLight() {
  return m_lowLight.load();
}

uint32_t CameraDax::getScenes(uint32_t* list, uint32_t* count) {
  if (list)
    for (uint32_t i = 0; i < 6; ++i) list[i] = i;
  if (count) *count = 6;
  return CAM_OK;
}

uint32_t CameraDax::setScene(uint32_t scene) {
  if (scene > 6) return CAM_BAD_ARGUMENT;
  m_scene.store(scene);
  for (int i = 0; i < 9; ++i) {
    // A 0 in the table means the scene has no say, so the property keeps its present value.
    if (kSceneValues[scene][i] == 0) continue;
    setProperty(kSceneCodes[i], kSceneValues[scene][i]);
  }
  return CAM_OK;
}

uint32_t CameraDax::getScene(uint32_t* scene) {
  if (scene) *scene = m_scene.load();
  return CAM_OK;
}

uint32_t CameraDax::applyProperty(uint32_t code, int32_t* value) {
  // While an effect other than 1 is cached, codes 6 and 7 are held back. CAM_OK is still returned
  // so that setProperty caches the value, and a later reapplyProperties can send it once the
  // effect is gone.
  if ((code == 6 || code == 7) && m_properties[cameradriver::kPropertyEffect].load() != -1 &&
      m_properties[cameradriver::kPropertyEffect].load() != 1) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Skipping hue or saturation since an effect is running");
    return CAM_OK;
  }
  // The replacement is made on a copy: with sensor 1 the driver gets 1 instead of 128, but the
  // cache keeps 128, so the effect is sent again as chosen when the stream starts on another
  // sensor.
  int32_t sent = *value;
  if (code == cameradriver::kPropertyEffect && sent == 128 && m_sensor.load() == 1) {
    Trace(__FILE__, __LINE__, LOG_INFO, "Skipping solarization since front camera is active");
    sent = 1;
  }
  if (!m_driver.setProperty) return CAM_FAILED;
  return m_driver.setProperty(code, &sent) ? CAM_OK : CAM_FAILED;
}

// Without a stream or capture the value is only cached, and reapplyProperties delivers it at the
// next open. Otherwise it goes to the driver at once and is cached only if that succeeds, so a
// refused value is not repeated later.
uint32_t CameraDax::setProperty(uint32_t code, int32_t value) {
  MutexLock guard(setPropertyLock());
  m_propertiesUntouched.store(false);
  if (!isValueAccepted(code, value)) return CAM_BAD_ARGUMENT;
  if (!m_viewfinderOpen.load() && m_captureState.load() == CAPTURE_IDLE) {
    if (code < kPropertyCount) m_properties[code].store(value);
    return CAM_OK;
  }
  const uint32_t result = applyProperty(code, &value);
  if (result == CAM_OK && code < kPropertyCount) m_properties[code].store(value);
  return result;
}

uint32_t CameraDax::getProperty(uint32_t code, int32_t* value) {
  MutexLock guard(getPropertyLock());
  // Reads from the driver, not the cache; passing -1 checks the code alone.
  if (!value || !isValueAccepted(code, -1)) return CAM_BAD_ARGUMENT;
  if (!m_driver.getProperty) return CAM_FAILED;
  return m_driver.getProperty(code, value) ? CAM_OK : CAM_FAILED;
}

// Defaults per code, sent through setProperty so they follow the same caching rules. The range 0-4
// gets its middle value 2 and the range 0-8 gets 4. Codes with no default are refused, which
// reapplyProperties relies on when it tries every slot.
uint32_t CameraDax::resetProperty(uint32_t code) {
  switch (code) {
    case 1: case 2: case 10: case 16: case 17: return setProperty(code, 1);
    case 3: case 4: case 6: case 7: case 9: return setProperty(code, 2);
    case 5: return setProperty(code, 4);
    default: return CAM_BAD_ARGUMENT;
  }
}

void CameraDax::reapplyProperties() {
  MutexLock guard(reapplyLock());
  Trace(__FILE__, __LINE__, LOG_INFO, "reapplyProperties()");
  // Unsigned subtraction of tick counts stays right even if the counter wraps in between.
  const DWORD start = GetTickCount();
  if (!m_propertiesUntouched.load()) {
    // The effect is sent once, ahead of the rest, and the loop then passes over it. Slots holding
    // -1 are not sent.
    int32_t effect = m_properties[cameradriver::kPropertyEffect].load();
    if (effect != -1) applyProperty(cameradriver::kPropertyEffect, &effect);
    for (uint32_t code = 0; code < kPropertyCount; ++code) {
      if (code == cameradriver::kPropertyEffect) continue;
      int32_t value = m_properties[code].load();
      if (value != -1) applyProperty(code, &value);
    }
  } else {
    // No property has been set yet, so the defaults are pushed. The setProperty calls behind this
    // clear m_propertiesUntouched, so the next open takes the cached values instead.
    for (uint32_t code = 0; code < kPropertyCount; ++code) resetProperty(code);
  }
  Log(__FILE__, __LINE__, LOG_INFO, "%s took %d ms\n", "reapplyProperties()", static_cast<int>(GetTickCount() - start));
}

uint32_t CameraDax::setPhotoResolution(uint32_t index) {
  MutexLock guard(photoResolutionLock());
  const uint32_t sensor = m_sensor.load();
  // Sensor 0 offers indexes 0 to 4 and sensor 1 only index 0; any other sensor value has no list.
  if (sensor > 1) return CAM_NOT_READY;
  const uint32_t highest = sensor == 0 ? 4 : 0;
  if (index > highest) return CAM_NOT_AVAILABLE;
  // Stored before the restart below, because setCaptureGeometry reads it to choose the widescreen
  // crop.
  const uint32_t previous = m_photoResolution.exchange(index);
  // Only a widescreen move between index 0 and another index changes the crop height, 192 against
  // 208 rows. Going from 1 to 3 leaves the running stream alone.
  if (m_widescreen.load() && m_viewfinderOpen.load() && ((previous == 0) != (index == 0))) {
    SafeCameraEnd();
    setCaptureGeometry(0, true);
    CameraBegin(&m_begin);
  }
  setZoom(0, 0);
  return CAM_OK;
}

uint32_t CameraDax::getPhotoResolution(uint32_t* index) {
  if (!index) return CAM_BAD_ARGUMENT;
  *index = m_photoResolution.load();
  return CAM_OK;
}

// A caller can pass a null list to learn the count, then call again with enough room.
uint32_t CameraDax::getPhotoResolutions(uint32_t* list, uint32_t* count) {
  const uint32_t sensor = m_sensor.load();
  if (sensor > 1) return CAM_NOT_READY;
  if (!count) return CAM_BAD_ARGUMENT;
  const uint32_t n = sensor == 0 ? 5 : 1;
  if (list)
    for (uint32_t i = 0; i < n; ++i) list[i] = i;
  *count = n;
  return CAM_OK;
}

// Sensor 1 reports an empty list with CAM_OK; other sensors get the same answer as
// getPhotoResolutions.
uint32_t CameraDax::getStillResolutions(uint32_t* list, uint32_t* count) {
  MutexLock guard(stillResolutionsLock());
  if (m_sensor.load() == 1) {
    if (!count) return CAM_BAD_ARGUMENT;
    *count = 0;
    return CAM_OK;
  }
  return getPhotoResolutions(list, count);
}

uint32_t CameraDax::photoResolutionForSize(uint32_t width, uint32_t height, uint32_t* index, uint32_t* a,
                                           uint32_t* b) {
  if (!index || !a) return CAM_BAD_ARGUMENT;
  *a = 0;
  if (b) *b = 0;
  // One side within the limit is enough to pick a step, so the smaller step wins for unusual
  // shapes: 1280x720 gives 2 because 720 is within 768, and 800x480 gives 1. A zero size falls to
  // index 0; 2048x1536 gives 4.
  if (width == 0 || height == 0 || width <= 320 || height <= 240)
    *index = 0;
  else if (width <= 640 || height <= 480)
    *index = 1;
  else if (width <= 1024 || height <= 768)
    *index = 2;
  else if (width <= 1600 || height <= 1200)
    *index = 3;
  else
    *index = 4;
  return CAM_OK;
}

uint32_t CameraDax::setVideoResolution(uint32_t index) {
  MutexLock guard(videoResolutionLock());
  if (index != 2 && index != 3) return CAM_NOT_AVAILABLE;
  const uint32_t previous = m_videoResolution.exchange(index);
  // With only 2 and 3 allowed, this is true exactly when the index changed. The stream is ended
  // before its geometry is rewritten and begun again from the same record.
  if (m_widescreen.load() && m_viewfinderOpen.load() && ((previous == 2) != (index == 2))) {
    SafeCameraEnd();
    setCaptureGeometry(1, true);
    CameraBegin(&m_begin);
  }
  m_geometryDirty.store(true);
  // The video zoom starts over at 0 with each accepted call, even when the index stays the same.
  m_zoom[1].store(0);
  return CAM_OK;
}

uint32_t CameraDax::getVideoResolution(uint32_t* index) {
  if (!index) return CAM_BAD_ARGUMENT;
  *index = m_videoResolution.load();
  return CAM_OK;
}

uint32_t CameraDax::getVideoResolutions(uint32_t* list, uint32_t* count) {
  if (!count) return CAM_BAD_ARGUMENT;
  if (list) {
    list[0] = 2;
    list[1] = 3;
  }
  *count = 2;
  return CAM_OK;
}

uint32_t CameraDax::reservedOperation() {
  return CAM_NOT_SUPPORTED;
}

void CameraDax::setWidescreen(uint32_t flag) {
  // Ignored without an error while a capture or the viewfinder runs, since their rectangles were
  // worked out with the old flag. A caller can check the outcome with getWidescreen.
  if (m_captureState.load() != CAPTURE_IDLE || m_viewfinderOpen.load()) return;
  // Only the lowest bit counts: 3 turns widescreen on, 2 turns it off.
  m_widescreen.store((flag & 1) != 0);
}

bool CameraDax::getWidescreen() {
  return m_widescreen.load();
}
