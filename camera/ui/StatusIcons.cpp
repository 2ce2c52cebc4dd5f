/*
 * Keeps a small picture for each of a set of camera settings and draws those that belong to the
 * current mode. A property or GPS notification leads to refreshBottom or refreshTop, which read
 * the value from the model, look up its picture id and hand both to setIcon. That method alone
 * swaps pictures, and it skips values it has already seen. Icons are kept up to date whatever the
 * mode, so setMode needs just a repaint, and paint asks bottomPosition and topPosition what to
 * show and where.
 */
#include "StatusIcons.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "settings/PropertyIds.h"

using namespace Drawing;

namespace {

// The setting behind each bottom icon.
constexpr uint32_t kBottomSettings[StatusIcons::kBottomIcons] = {
    PROPERTY_PHOTO_SHOOT_MODE, PROPERTY_PHOTO_SCENES, PROPERTY_PHOTO_FOCUS,       PROPERTY_PHOTO_WHITE_BALANCE,
    PROPERTY_PHOTO_LIGHT,      PROPERTY_VIDEO_SHOOT_MODE, PROPERTY_VIDEO_SCENE,   PROPERTY_VIDEO_FOCUS,
    PROPERTY_VIDEO_WHITE_BALANCE, PROPERTY_VIDEO_LIGHT, PROPERTY_GEN_SELF_TIMER};

// The order in which every icon is read when the layer joins the screen (setting ids).
constexpr uint32_t kRefreshOrder[] = {19, 21, 23, 22, 24, 20, 25, 7, 11, 9, 10, 13, 12, 2, 0};

// Uses the value as an index into the list: 1 in {0, 15, 16} gives 15, while 3 is off the end and
// gives -1, which setIcon takes as "keep the old picture".
int pick(uint32_t value, std::initializer_list<int> pictures) {
  if (value >= pictures.size()) return -1;
  return *(pictures.begin() + value);
}

}  // namespace

StatusIcons::StatusIcons(ViewfinderModel* model) : m_model(model) {
  // No image is loaded yet. setIcon still fetches 23 when the first value asks for it, because it
  // also checks that `picture` is set.
  m_bottom[2].pictureId = 23;  // the photo focus icon starts as auto focus
}

StatusIcons::~StatusIcons() {
  if (GPSController* gps = GPSController::instance()) {
    // The client slot is cleared only if it still holds this object, so that another client set
    // since onAdd is not dropped.
    if (gps->client() == this) gps->setClient(nullptr);
  }
  for (Icon& icon : m_bottom)
    if (icon.picture) UiResources::releaseImage(icon.pictureId);
  for (Icon& icon : m_top)
    if (icon.picture) UiResources::releaseImage(icon.pictureId);
}

int StatusIcons::bottomPictureFor(int index, uint32_t value) {
  switch (index) {
    case 0: return value == 1 ? 181 : 0;
    case 1: return pick(value, {0, 15, 16, 17, 18, 19});
    case 2: return pick(value, {23, 165, 24, 25});
    case 3:
    case 8: return pick(value, {0, 29, 30, 31, 32});
    case 4: return pick(value, {0, 26, 240});
    case 5: return value == 1 ? 22 : 0;
    case 6: return pick(value, {0, 20});
    case 7: return pick(value, {0, 24, 25});
    case 9: return pick(value, {0, 26});
    case 10: return pick(value, {0, 33, 34});
    default: return -1;
  }
}

int StatusIcons::topPictureFor(int index, int value) {
  // A negative GPS status removes the icon, while for the other icons a negative value keeps the
  // old picture.
  if (value < 0) return index == kGpsIcon ? 0 : -1;
  const uint32_t v = static_cast<uint32_t>(value);
  switch (index) {
    case 0: return pick(v, {37, 38, 39, 40, 125});
    case 1: return pick(v, {35, 36});
    case 2: return pick(v, {42, 43});
    case 3: return pick(v, {40, 125});
    // Statuses not named here give 0, so the GPS icon disappears instead of keeping an outdated
    // picture.
    case kGpsIcon: return (v == 1 || v == 2 || v == 6) ? 234 : (v == 7 ? 233 : 0);
    default: return -1;
  }
}

// Without a model each setting reads as 0.
uint32_t StatusIcons::setting(uint32_t id) const {
  return m_model ? m_model->sessionValue(id) : 0;
}

// Takes a new value for an icon and changes its picture if need be. The old image is released
// under its old id, so that must happen before pictureId is overwritten. `value` is 64 bits wide
// so that its INT64_MIN start differs from any 32-bit setting, and the first read always goes
// through.
void StatusIcons::setIcon(Icon& icon, int64_t value, int pictureId, const RECT& area) {
  if (icon.value == value) return;
  // Stored even when the table has no picture for it, so an unlisted value is looked at once and
  // then ignored until it changes.
  icon.value = value;
  if (pictureId < 0) return;
  // Different values can share a picture: a GPS status going from 1 to 2 stays on 234, with no
  // reload or repaint.
  if (static_cast<UINT>(pictureId) == icon.pictureId && (icon.picture || pictureId == 0)) return;
  if (icon.picture) UiResources::releaseImage(icon.pictureId);
  icon.picture = nullptr;
  icon.pictureId = static_cast<UINT>(pictureId);
  if (pictureId > 0) icon.picture = UiResources::getImage(icon.pictureId);
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(area);
}

void StatusIcons::refreshBottom(int index) {
  const uint32_t value = setting(kBottomSettings[index]);
  setIcon(m_bottom[index], value, bottomPictureFor(index, value), kBottomArea);
}

void StatusIcons::refreshTop(int index) {
  int value = 0;
  switch (index) {
    case 0:
      // The picture size is a separate setting for each camera, so the source camera decides which
      // one is read.
      value = static_cast<int>(setting(setting(PROPERTY_SOURCE_CAMERA) == 1 ? PROPERTY_PHOTO_FRONT_CAMERA_PICTURE_SIZE
                                                                              : PROPERTY_PHOTO_PICTURE_SIZE));
      break;
    case 1: value = static_cast<int>(setting(PROPERTY_GEN_SAVE_TO)); break;
    case 2: value = static_cast<int>(setting(PROPERTY_VIDEO_MIC)); break;
    case 3: value = static_cast<int>(setting(PROPERTY_VIDEO_RESOLUTION)); break;
    case kGpsIcon: value = m_model ? m_model->gpsStatus() : -1; break;
    default: return;
  }
  // setIcon invalidates the photo area only, but these icons also show in mode 2, where two of
  // them start left of it, at x 90 and 142. Icon 1 moves to x 194 there, which the photo area (156
  // to 302) covers.
  const bool video = index == 1 || index == 2 || index == 3;
  setIcon(m_top[index], value, topPictureFor(index, value), kPhotoTopArea);
  if (video)
    if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kVideoTopArea);
}

void StatusIcons::onPropertyChanged(uint32_t id) {
  // The loop handles icons whose own setting changed; the switch adds the top icons and the icons
  // that must be read again because of another setting, such as focus after a scene change.
  for (int i = 0; i < kBottomIcons; ++i)
    if (kBottomSettings[i] == id) refreshBottom(i);
  switch (id) {
    case PROPERTY_PHOTO_SCENES: refreshBottom(2); break;
    case PROPERTY_VIDEO_SCENE: refreshBottom(7); break;
    case PROPERTY_SOURCE_CAMERA:
      refreshBottom(2);
      refreshBottom(7);
      refreshTop(0);
      break;
    case PROPERTY_PHOTO_PICTURE_SIZE:
    case PROPERTY_PHOTO_FRONT_CAMERA_PICTURE_SIZE: refreshTop(0); break;
    case PROPERTY_GEN_SAVE_TO: refreshTop(1); break;
    case PROPERTY_VIDEO_MIC: refreshTop(2); break;
    case PROPERTY_VIDEO_RESOLUTION: refreshTop(3); break;
    default: break;
  }
}

void StatusIcons::onGpsStatusChanged() {
  refreshTop(kGpsIcon);
}

void StatusIcons::onAdd() {
  for (uint32_t id : kRefreshOrder) onPropertyChanged(id);
  if (GPSController* gps = GPSController::instance()) gps->setClient(this);
  if (m_model && m_model->gpsStatus() >= 0) refreshTop(kGpsIcon);
}

void StatusIcons::setMode(int mode) {
  if (mode == m_mode || mode < 0 || mode > 4) return;
  m_mode = mode;
  if (UI_Manager* ui = UI_Manager::instance()) {
    // All three areas are repainted because the old mode's icons have to vanish as well as the new
    // ones appear.
    ui->invalidate(kBottomArea);
    ui->invalidate(kPhotoTopArea);
    ui->invalidate(kVideoTopArea);
  }
}

// Places are 50 pixels apart from x 250, and video icons count from index 5, so index 7 lands at
// 350. The self timer, index 10, is shared: x 550 in photo modes and 500 in video modes. `at` is
// left untouched when the result is false.
bool StatusIcons::bottomPosition(int index, POINT* at) const {
  const bool photo = m_mode == 1 || m_mode == 3;
  const bool video = m_mode == 2 || m_mode == 4;
  if (photo && index <= 4) *at = POINT{250 + 50 * index, 434};
  else if (photo && index == 10) *at = POINT{550, 434};
  else if (video && index >= 5 && index <= 10) *at = POINT{250 + 50 * (index - 5), 434};
  else return false;
  return true;
}

// Modes 3 and 4 have no top row, so they end at the final return. Icon 1 appears in both modes 1
// and 2, at different places.
bool StatusIcons::topPosition(int index, POINT* at) const {
  if (m_mode == 1) {
    if (index == 0) *at = POINT{156, 10};
    else if (index == 1) *at = POINT{208, 10};
    else if (index == kGpsIcon) *at = POINT{260, 10};
    else return false;
    return true;
  }
  if (m_mode == 2) {
    if (index == 2) *at = POINT{90, 10};
    else if (index == 3) *at = POINT{142, 10};
    else if (index == 1) *at = POINT{194, 10};
    else return false;
    return true;
  }
  return false;
}

void StatusIcons::paint(const PAINTSTRUCT& paint) {
  POINT at{};
  for (int i = 0; i < kBottomIcons; ++i)
    if (m_bottom[i].picture && bottomPosition(i, &at)) drawImage(paint.hdc, m_bottom[i].picture, at.x, at.y, &paint.rcPaint);
  for (int i = 0; i < kTopIcons; ++i)
    if (m_top[i].picture && topPosition(i, &at)) drawImage(paint.hdc, m_top[i].picture, at.x, at.y, &paint.rcPaint);
}
