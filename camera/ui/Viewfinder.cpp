/*
 * Draws the viewfinder's background, counter, messages and the exposure and zoom indicators, and
 * steers four child layers (icons, progress, focus frame, mode selector) from one mode number.
 * setMode is the centre: it sets the layers for the mode and starts the timer that ends the
 * short-lived modes 5 and 6. refreshCapacity asks the model for the photos or seconds left and
 * derives the message, which in turn decide whether touch focus is allowed. Input goes to the
 * selector first, and chosen positions and focus points are passed to the owner. The layers are
 * members, so onRemove has to take them off the screen before the viewfinder is destroyed.
 */
#include "Viewfinder.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "runtime/MutexLock.h"
#include "settings/PropertyIds.h"

using namespace Drawing;

namespace {
constexpr int kSelectorPhoto = 1;  // the middle button; the top one is the album
constexpr int kSelectorVideo = 2;
// The three places where a touch belongs to the viewfinder's own controls, not to the focus frame.
constexpr RECT kExclusions[FocusIndicator::kExclusions] = {
    Viewfinder::kModeSelectorArea, {720, 0, 800, 80}, {720, 400, 800, 480}};
}  // namespace

Viewfinder::Viewfinder(uint32_t colourKey, ViewfinderModel* model)
    : m_focus(this), m_icons(model), m_progress(model), m_selector(this), m_model(model), m_colourKey(colourKey) {
  // An entry stays null when no picture can be had, so the destructor releases only the ids that
  // were really obtained.
  for (int i = 0; i < PICTURES; ++i) m_pictures[i] = UiResources::getImage(kPictureIds[i]);
  refreshCapacity();
}

Viewfinder::~Viewfinder() {
  // Timers must not fire into a destroyed viewfinder; the owner removes it from the settings' listeners.
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  for (int i = 0; i < PICTURES; ++i)
    if (m_pictures[i]) UiResources::releaseImage(kPictureIds[i]);
}

void Viewfinder::invalidate(const RECT& rect) {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(rect);
}

void Viewfinder::invalidateAll() {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
}

// Caps the number at four digits: 9999 is written as it is, 10000 becomes ">9999".
void Viewfinder::counterText(uint32_t itemsLeft, WCHAR* text, int size) {
  if (itemsLeft > 9999)
    w16sprintf(text, size, u">9999");
  else
    w16sprintf(text, size, u"%u", itemsLeft);
}

// Clearing the handle also makes onEvent ignore an expiry that was already on its way.
void Viewfinder::cancelIndicatorTimer() {
  if (m_timer)
    if (EventManager* events = EventManager::instance()) events->cancelTimer(this, m_timer);
  m_timer = nullptr;
}

void Viewfinder::setFocusIndicatorMode(int mode) {
  // Touch focus is refused while nothing can be stored or a message is up; the other modes pass
  // unchecked.
  if (mode == FocusFrame::MODE_TOUCH && (m_itemsLeft == 0 || m_messageId != 0)) return;
  m_focus.setMode(mode);
}

// Calling it again with the current mode still runs the switch, so the layers are set afresh and
// an indicator's time starts over. The lock must allow re-entry by the same thread, because
// onEvent calls this while holding it and the method also calls itself.
void Viewfinder::setMode(int mode) {
  MutexLock guard(*this);
  if (mode < 0 || mode > 8) return;
  cancelIndicatorTimer();
  // Going straight from one indicator to the other first returns to the mode beneath, so that
  // m_previousMode never names an indicator. For 1, 5, 6 the nested call restores 1, then 6 is
  // entered with 1 remembered, and the timer leads back to 1 instead of 5.
  if ((mode == 5 && m_mode == 6) || (mode == 6 && m_mode == 5)) setMode(m_previousMode);
  const int old = m_mode.load();
  if (mode != m_mode) {
    m_previousMode = old;
    m_mode = mode;
  }
  switch (mode) {
    case 1:
      // Set before refreshCapacity, which uses it to choose between counting photos and seconds.
      m_video = false;
      m_widescreen = m_model && m_model->sessionValue(PROPERTY_PHOTO_ASPECT_RATIO) != 0;
      refreshCapacity();
      if (m_itemsLeft == 0 || m_messageId != 0)
        m_focus.setMode(FocusFrame::MODE_OFF);
      else if (m_model && m_model->sessionValue(PROPERTY_PHOTO_FOCUS) == 0)
        m_focus.setMode(FocusFrame::MODE_TOUCH);
      m_focus.blinkTouchPicture();
      m_icons.setMode(1);
      m_progress.setMode(4);
      if (!m_embedded) m_selector.setPosition(kSelectorPhoto);
      break;
    case 2:
      m_video = true;
      m_widescreen = m_model && m_model->sessionValue(PROPERTY_VIDEO_ASPECT_RATIO) != 0;
      refreshCapacity();
      m_focus.setMode(FocusFrame::MODE_OFF);
      m_focus.setFramePosition(FocusIndicator::kCentre.x, FocusIndicator::kCentre.y);
      m_icons.setMode(2);
      m_progress.setMode(1);
      if (!m_embedded) m_selector.setPosition(kSelectorVideo);
      break;
    case 3:
      m_video = true;
      m_icons.setMode(2);
      // Only the step from mode 7 changes the progress layer here; from other modes it keeps what
      // it was showing.
      if (old == 7) m_progress.setMode(2);
      m_selector.makeInactive();
      break;
    case 4:
      m_icons.setMode(2);
      m_progress.setMode(3);
      break;
    case 5:
    case 6:
      m_focus.setMode(FocusFrame::MODE_OFF);
      // Icon modes 3 and 4 show the bottom row alone, which keeps the top row out of the strip
      // where the zoom scale is drawn.
      m_icons.setMode(m_video ? 4 : 3);
      m_progress.setMode(4);
      if (EventManager* events = EventManager::instance()) m_timer = events->registerTimer(this, kIndicatorMs, FALSE);
      invalidate(mode == 5 ? kExposureArea : kZoomArea);
      break;
    case 7:
      m_icons.setMode(0);
      m_progress.setMode(4);
      m_selector.makeInactive();
      break;
    case 8:
      m_focus.setMode(FocusFrame::MODE_OFF);
      m_icons.setMode(m_video ? 4 : 3);
      m_progress.setMode(4);
      m_selector.makeInactive();
      break;
    default:
      break;
  }
  if (mode != old) {
    invalidateAll();
    // Leaving mode 8 or 0 paints at once instead of waiting for the event thread, but only while
    // the widget is on the screen.
    if ((old == 8 || old == 0) && m_added)
      if (UI_Manager* ui = UI_Manager::instance()) ui->paint();
  }
}

void Viewfinder::onEvent(HANDLE handle) {
  MutexLock guard(*this);
  // An expiry of a timer that has since been cancelled or replaced no longer matches the handle
  // and is dropped.
  if (!handle || handle != m_timer) return;
  // Cleared before setMode, which would otherwise cancel the timer that has just fired.
  m_timer = nullptr;
  setMode(m_previousMode);
  invalidate(kZoomArea);
}

void Viewfinder::setEmbedded(bool embedded) {
  m_embedded = embedded;
  if (embedded)
    m_selector.setPosition(ModeSelector::kLocked);
  else if (m_selector.position() != ModeSelector::kLocked)
    m_selector.setPosition(m_video ? kSelectorVideo : kSelectorPhoto);
}

void Viewfinder::setPolicyDisabled(bool disabled) {
  m_policyDisabled = disabled;
  refreshCapacity();
}

// Callers give x relative to the picture. Without widescreen the picture starts right of the black
// band, so x 0 becomes kBandWidth on the screen; getFocusPoint does the reverse.
void Viewfinder::addFocusZone(int x, int y) {
  m_focus.addFocusZone(m_widescreen ? x : x + kBandWidth, y);
}

void Viewfinder::getFocusPoint(int* x, int* y) const {
  const POINT point = m_focus.focusPoint();
  if (x) *x = m_widescreen ? point.x : point.x - kBandWidth;
  if (y) *y = point.y;
}

// Works out m_itemsLeft (photos, or seconds for video), then the message, then the focus mode,
// each step relying on the one before. Callers must have m_video and m_mode up to date.
void Viewfinder::refreshCapacity() {
  // Starts from zero so that a missing model, a card problem or a failed query leaves nothing
  // available.
  m_itemsLeft = 0;
  uint32_t status = 0;
  bool estimated = false;
  bool skip = false;
  if (m_model && m_model->sessionValue(PROPERTY_GEN_SAVE_TO) == 1) {
    status = m_model->cardStatus();
    // A card that reports a problem makes the capacity query pointless; its status is kept for
    // choosing the message below.
    skip = status != 0;
  }
  if (!skip && m_model) {
    if (!m_video) {
      uint32_t left = 0;
      estimated = m_model->estimatePhotosLeft(&left);
      if (estimated) m_itemsLeft = left;
      invalidate(kCounterArea);
    } else {
      uint32_t seconds = 0;
      status = m_model->recordingCapacity(m_model->recordingParameter(), &seconds);
      if (status == 0) m_itemsLeft = seconds;
    }
  }
  const int before = m_messageId;
  // The policy text outranks the storage messages, even when there is room left.
  if (m_policyDisabled) {
    m_messageId = kPolicyText;
    invalidateAll();
  } else if (m_itemsLeft < 1) {
    // "Storage full" needs a query that succeeded and answered zero. A photo estimate that fails
    // also leaves zero items but shows no message, since the real amount is unknown.
    if (status == 2)
      m_messageId = kInsertCardText;
    else if ((!m_video && estimated) || (m_video && !skip && status == 0))
      m_messageId = kStorageFullText;
    else
      m_messageId = 0;
  } else {
    m_messageId = 0;
  }
  if (before != m_messageId) invalidate(kMessageArea);
  if (m_itemsLeft == 0 || m_messageId != 0)
    m_focus.setMode(FocusFrame::MODE_OFF);
  else if (m_mode == 1 && m_model && m_model->sessionValue(PROPERTY_PHOTO_FOCUS) == 0)
    m_focus.setMode(FocusFrame::MODE_TOUCH);
}

void Viewfinder::onStorageChanged(bool available) {
  // Losing the card in mode 3 matters only when files are saved to it, hence the check of the save
  // setting.
  if (!available && m_mode == 3 && m_model && m_model->sessionValue(PROPERTY_GEN_SAVE_TO) == 1) setMode(4);
  refreshCapacity();
  // Modes 3 and 4 have their own progress display, which a storage change must not reset.
  if (m_video && m_mode != 3 && m_mode != 4) m_progress.refresh();
  invalidate(kMessageArea);
}

void Viewfinder::onPropertyChanged(uint32_t id) {
  if (!m_model) return;
  m_icons.onPropertyChanged(id);
  switch (id) {
    case PROPERTY_VIDEO_ASPECT_RATIO:
    case PROPERTY_PHOTO_ASPECT_RATIO: {
      // Only the ratio of the active kind, photo or video, affects the screen now; setMode reads
      // the other one when the kind changes.
      if ((id == PROPERTY_VIDEO_ASPECT_RATIO) != m_video) break;
      const bool wide = m_model->sessionValue(id) != 0;
      const bool narrowed = m_widescreen && !wide;
      m_widescreen = wide;
      if (id == PROPERTY_PHOTO_ASPECT_RATIO) refreshCapacity();
      if (UI_Manager* ui = UI_Manager::instance()) {
        ui->invalidateAll();
        // When the picture narrows, the black bands are painted immediately.
        if (narrowed) ui->paint();
      }
      break;
    }
    case PROPERTY_PHOTO_FOCUS:
      m_focus.setFramePosition(FocusIndicator::kCentre.x, FocusIndicator::kCentre.y);
      break;
    case PROPERTY_VIDEO_RESOLUTION:
    case PROPERTY_VIDEO_SHOOT_MODE:
      refreshCapacity();
      m_progress.refresh();
      break;
    case PROPERTY_GEN_SAVE_TO:
    case PROPERTY_PHOTO_PICTURE_SIZE:
    case PROPERTY_PHOTO_QUALITY:
    case PROPERTY_SOURCE_CAMERA:
    case PROPERTY_PHOTO_FRONT_CAMERA_PICTURE_SIZE:
      refreshCapacity();
      break;
    default:
      break;
  }
}

void Viewfinder::onFocusPoint(int x, int y) {
  if (m_owner) m_owner->onTouchFocus(x, y);
}

void Viewfinder::onModePositionRequested(UINT position) {
  if (position == 3) Trace(__FILE__, __LINE__, LOG_WARNING, "Viewfinder: Not acceptable state");
  // The mode is not changed here; that is left to the owner.
  if (m_owner) m_owner->onModeSelected(position);
}

void Viewfinder::onAdd() {
  m_focus.setExclusions(kExclusions, FocusIndicator::kExclusions);
  if (UI_Manager* ui = UI_Manager::instance()) {
    // The order sets the stacking, as the UI manager paints its list from first to last: icons
    // lowest, selector highest.
    ui->addWidget(&m_icons);
    ui->addWidget(&m_progress);
    ui->addWidget(&m_focus);
    ui->addWidget(&m_selector);
  }
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
  m_added = true;
}

// The layers leave the UI manager with the viewfinder, which owns them: nothing may paint them after it.
void Viewfinder::onRemove() {
  // From here on setMode no longer forces a paint.
  m_added = false;
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  m_timer = nullptr;
  if (UI_Manager* ui = UI_Manager::instance()) {
    ui->removeWidget(&m_selector);
    ui->removeWidget(&m_focus);
    ui->removeWidget(&m_progress);
    ui->removeWidget(&m_icons);
  }
}

UINT Viewfinder::onKeyUp(UINT key) {
  return m_selector.onKeyUp(key);
}

UINT Viewfinder::onKeyDown(UINT key) {
  return m_selector.onKeyDown(key);
}

UINT Viewfinder::onTouchDown(int x, int y) {
  // The selector gets the first chance; the focus frame sees the touch only when the selector
  // answers 0.
  if (m_selector.onTouchDown(x, y)) return 1;
  return m_focus.onTouchDown(x, y);
}

UINT Viewfinder::onTouchUp(int x, int y) {
  return m_selector.onTouchUp(x, y);
}

void Viewfinder::paintExposure(HDC dc, const RECT& clip) {
  const int32_t property = m_model ? m_model->exposureValue() : 4;
  // Property value 4 is neutral and each step is half a unit, held in tenths: 5 gives 5, shown as
  // 0.5, and 1 gives -15, shown as 1.5 beside the minus picture.
  const int value = (property - 4) * 5;
  drawImage(dc, m_pictures[EXPOSURE_BACK], 2, 206, &clip);
  if (value == 0)
    drawImage(dc, m_pictures[EXPOSURE_ZERO], 13, 216, &clip);
  else
    drawImage(dc, m_pictures[value > 0 ? EXPOSURE_PLUS : EXPOSURE_MINUS], 13, 219, &clip);
  // The sign is drawn as a picture, so the text needs the magnitude only; this also keeps the
  // remainder from being negative.
  const int magnitude = value < 0 ? -value : value;
  WCHAR text[8];
  w16sprintf(text, 8, u"%d.%d", magnitude / 10, magnitude % 10);
  RECT box = {19, 211, 79, 241};
  drawText(dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE, RGB(255, 255, 255));
}

void Viewfinder::paintZoom(HDC dc, const RECT& clip) {
  const uint32_t steps = m_model ? m_model->zoomSteps() : 0;
  const uint32_t which = (m_model && m_model->sessionValue(PROPERTY_MODE) != 0) ? 1 : 0;
  const uint32_t level = m_model ? m_model->zoomLevel(which) : 0;
  drawImage(dc, m_pictures[ZOOM_SCALE], 90, 10, &clip);
  // Without a camera there are no steps, and no knob to place.
  if (steps == 0) return;
  // Scales the level to a travel of 326 pixels, multiplying first so that the integer division
  // keeps its precision. Level 5 of 10 gives 163, so the knob is drawn at x 299; the top level
  // puts it at 462.
  const int knob = static_cast<int>(level * 326 / steps);
  drawImage(dc, m_pictures[ZOOM_KNOB], knob + 136, 18, &clip);
}

void Viewfinder::paint(const PAINTSTRUCT& paint) {
  HDC dc = paint.hdc;
  const RECT& r = paint.rcPaint;
  // The key is held as 0xRRGGBB while a COLORREF has red in the low byte, so the channels are
  // taken apart and reassembled.
  const COLORREF key = RGB((m_colourKey >> 16) & 0xFF, (m_colourKey >> 8) & 0xFF, m_colourKey & 0xFF);
  SetBkMode(dc, OPAQUE);
  drawRect(dc, r, key, key, Fill::Solid);
  // Drawn after the key fill, which would otherwise cover the bands; skipped when the area to
  // paint lies wholly between them.
  if (!m_widescreen && (r.left <= kBandWidth || r.right >= 800 - kBandWidth)) {
    drawRect(dc, RECT{0, 0, kBandWidth, 480}, RGB(0, 0, 0), RGB(0, 0, 0), Fill::Solid);
    drawRect(dc, RECT{800 - kBandWidth, 0, 800, 480}, RGB(0, 0, 0), RGB(0, 0, 0), Fill::Solid);
  }
  // Shown for photos only, because in video m_itemsLeft holds seconds.
  if ((m_mode == 1 || m_mode == 2) && !m_video) {
    WCHAR text[16];
    counterText(m_itemsLeft, text, 16);
    // The text and its one-pixel outline fit the box: a text wider than the box ("\u003e9999" in most fonts) is
    // drawn with a font made smaller in proportion.
    drawOutlinedTextFitted(dc, text, kCounterArea, DT_CENTER | DT_VCENTER, RGB(255, 255, 255));
  }
  if (m_mode == 5) paintExposure(dc, r);
  if (m_mode == 6) paintZoom(dc, r);
  // Modes 3, 4, 7 and 8 keep the message id but do not display it.
  if ((m_mode == 1 || m_mode == 2 || m_mode == 5 || m_mode == 6) && m_messageId != 0) {
    if (const WCHAR* message = UiResources::getString(m_messageId)) {
      RECT box = kMessageArea;
      drawText(dc, message, -1, &box, DT_CENTER | DT_WORDBREAK, RGB(255, 255, 255));
    }
  }
}
