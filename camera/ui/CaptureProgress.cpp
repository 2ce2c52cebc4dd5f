/*
 * Draws an icon, a time text and a bar whose content depends on the mode set through setMode.
 * While recording, a repeating timer reaches onEvent, which recomputes text and percentage from
 * the model and the figures saved at the start. Outside recording, refresh fills the same two
 * fields from the remaining capacity. Painting only reads these stored fields, so each change is
 * followed by an invalidate of the areas concerned. The model, the event manager and the UI
 * manager may each be absent.
 */
#include "CaptureProgress.h"

#include <algorithm>

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"

using namespace Drawing;

CaptureProgress::CaptureProgress(ViewfinderModel* model) : m_model(model) {
  m_x = 256;
  m_y = 10;
  m_width = 455;
  m_height = 152;
  m_icons[0] = UiResources::getImage(kIdleIcon);
  m_icons[1] = UiResources::getImage(kRecordingIcon);
}

CaptureProgress::~CaptureProgress() {
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  if (m_icons[0]) UiResources::releaseImage(kIdleIcon);
  if (m_icons[1]) UiResources::releaseImage(kRecordingIcon);
}

void CaptureProgress::invalidate(const RECT& rect) {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(rect);
}

void CaptureProgress::cancelTimer() {
  if (m_timer)
    if (EventManager* events = EventManager::instance()) events->cancelTimer(this, m_timer);
  m_timer = nullptr;
}

uint32_t CaptureProgress::recordingPercent(uint32_t recordedKb, uint32_t freeKb, uint32_t limitKind, int32_t limit,
                                           uint32_t elapsedSeconds, uint32_t startFreeKb) {
  // Stays at 100 when a branch finds no room to divide by, so zero free space at the start reads
  // as full.
  uint64_t percent = 100;
  // Testing for no limit first also keeps a zero limit out of the division by time below.
  if (limit < 1) {
    const uint64_t room = static_cast<uint64_t>(recordedKb) + freeKb;
    if (room) percent = static_cast<uint64_t>(recordedKb) * 100 / room;
  } else if (limitKind == LIMIT_SIZE) {
    // Signed 64-bit arithmetic lets a clip that has outgrown its limit give 0 left instead of
    // wrapping. With 250 recorded, a limit of 1000 and 250 free, the room is 250 + min(250, 750) =
    // 500, so 50 percent.
    const int64_t left = std::max<int64_t>(static_cast<int64_t>(limit) - recordedKb, 0);
    const uint64_t room = recordedKb + std::min<uint64_t>(freeKb, static_cast<uint64_t>(left));
    if (room) percent = static_cast<uint64_t>(recordedKb) * 100 / room;
  } else {
    const uint64_t byTime = static_cast<uint64_t>(elapsedSeconds) * 100 / static_cast<uint64_t>(limit);
    uint64_t bySpace = 100;
    // Free space that grew since the start counts as 0 used, as the unsigned difference would
    // wrap. The nearer end wins: 30 of 60 seconds is 50, 1000 KB down to 400 is 60, so the result
    // is 60.
    if (startFreeKb) bySpace = startFreeKb > freeKb ? static_cast<uint64_t>(startFreeKb - freeKb) * 100 / startFreeKb : 0;
    percent = std::max(byTime, bySpace);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(percent, 100));
}

void CaptureProgress::formatCapacity(uint32_t seconds, WCHAR* text, int size) {
  w16sprintf(text, size, u"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void CaptureProgress::formatElapsed(uint32_t seconds, WCHAR* text, int size) {
  if (seconds >= 36000)
    w16sprintf(text, size, u"9:59:59");
  else if (seconds >= 3600)
    w16sprintf(text, size, u"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else if (seconds >= 60)
    w16sprintf(text, size, u"%02u:%02u", seconds / 60, seconds % 60);
  else
    w16sprintf(text, size, u"%02u", seconds);
}

void CaptureProgress::setRecordingLimits(uint32_t kind, int32_t value) {
  m_limitKind = kind == LIMIT_SIZE ? LIMIT_SIZE : LIMIT_TIME;
  m_limit = value < 1 ? 0 : value;
}

void CaptureProgress::refresh() {
  if (m_mode != 1) return;
  uint32_t seconds = 0;
  // A missing model is handled like a failed query: zero time and a full bar.
  const uint32_t status = m_model ? m_model->recordingCapacity(m_model->recordingParameter(), &seconds) : 1;
  if (status != 0) {
    formatCapacity(0, m_text, 16);
    m_percent = 100;
  } else {
    formatCapacity(seconds, m_text, 16);
    uint32_t used = 0;
    m_percent = seconds == 0 ? 100 : (m_model->usedPercent(&used) ? std::min<uint32_t>(used, 100) : 0);
  }
  invalidate(kTextArea);
  invalidate(kBarArea);
}

void CaptureProgress::update() {
  // The unsigned difference stays right when the tick counter wraps during a recording.
  const uint32_t elapsed = (GetTickCount() - m_startTick) / 1000;
  // Only the text stops at the time limit; the percentage gets the real elapsed time and is capped
  // by itself.
  const uint32_t shown = (m_limitKind == LIMIT_TIME && m_limit > 0) ? std::min<uint32_t>(elapsed, m_limit) : elapsed;
  formatElapsed(shown, m_text, 16);
  uint32_t recorded = 0, freeKb = 0;
  if (m_model) m_model->recordingFigures(&recorded, &freeKb);
  m_percent = recordingPercent(recorded / 1024, freeKb, m_limitKind, m_limit, elapsed, m_startFreeKb);
  invalidate(kTextArea);
  invalidate(kBarArea);
}

void CaptureProgress::setMode(int mode) {
  const int previous = m_mode;
  // Set before the switch because refresh returns at once unless the mode is already 1.
  m_mode = mode;
  switch (mode) {
    case 1:
      if (previous == 2 || previous == 3) {
        cancelTimer();
        m_iconId = kIdleIcon;
        // Coming back from recording drops the limit, so it has to be set again for a later clip.
        m_limit = 0;
      }
      refresh();
      break;
    case 2: {
      m_percent = 0;
      // The start tick and start free space must be in place before update below, which measures
      // against both.
      m_startTick = GetTickCount();
      m_startFreeKb = 0;
      if (m_model) m_model->freeKilobytes(&m_startFreeKb);
      // Entering mode 2 again must not leave the earlier timer running beside the new one.
      cancelTimer();
      if (EventManager* events = EventManager::instance()) m_timer = events->registerTimer(this, kTickMs, TRUE);
      m_iconId = kRecordingIcon;
      // Shows the first figures now rather than one tick later.
      update();
      break;
    }
    case 3:
      cancelTimer();
      m_percent = 100;
      m_iconId = kIdleIcon;
      if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
      break;
    default:
      cancelTimer();
      break;
  }
  invalidate(kBarArea);
}

void CaptureProgress::onEvent(HANDLE handle) {
  // cancelTimer clears the handle, so a tick delivered after a cancel no longer matches and is
  // ignored.
  if (handle && handle == m_timer && m_mode == 2) update();
}

void CaptureProgress::paint(const PAINTSTRUCT& paint) {
  if (m_mode < 1 || m_mode > 3) return;
  HDC dc = paint.hdc;
  drawImage(dc, m_icons[m_iconId == kRecordingIcon ? 1 : 0], 256, 10, &paint.rcPaint);
  // A long text (a capacity of ten hours and more) is made smaller rather than run over the icon on its left.
  drawOutlinedTextFitted(dc, m_text, kTextArea, DT_RIGHT | DT_VCENTER, RGB(255, 255, 255));
  drawRect(dc, RECT{403, 26, 711, 36}, RGB(0x53, 0x57, 0x5A), RGB(0, 0, 0), Fill::Solid);
  drawRect(dc, RECT{405, 28, 709, 34}, RGB(0, 0, 0), RGB(0, 0, 0), Fill::Solid);
  // The bar's inside is 304 pixels wide: 50 percent gives 405 + 152 = 557. At 0 percent nothing is
  // drawn over the black background.
  const LONG filled = 405 + static_cast<LONG>(std::min<uint32_t>(m_percent, 100) * 304 / 100);
  if (filled > 405) {
    const COLORREF colour = m_mode == 1 ? RGB(0xF0, 0xDA, 0x21) : RGB(0, 255, 0);
    drawRect(dc, RECT{405, 28, filled, 34}, colour, colour, Fill::Solid);
  }
}
