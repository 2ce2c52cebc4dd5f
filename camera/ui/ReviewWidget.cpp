/*
 * Shows one album item at a time and turns keys and touches into requests to its listener; it does
 * not change the item itself. The owner passes each item to setContent, which picks the icons that
 * paint later draws. Which of those icons exist also decides what input does: the play symbol or a
 * picture with a preview makes the centre active, and more than one item makes the arrows active.
 * Arrow keys call the listener as soon as they go down, while touched buttons wait for the
 * release. Changes of state reach the screen through invalidate.
 */
#include "ReviewWidget.h"

#include <cstdio>
#include <new>
#include <string>

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"

namespace {

// Ties a picture width to the ids of its icon and its size text.
struct ResolutionRow {
  uint32_t width;
  UINT picture;
  int text;
};

// Widths must match exactly: 1600 finds picture 38, while 1599 finds no row and both lookups
// return 0.
constexpr ResolutionRow kResolutions[] = {
    {320, 125, 305},   // QVGA
    {640, 40, 307},    // VGA
    {1024, 39, 295},   // 1 MP
    {1600, 38, 297},   // 2 MP
    {2048, 37, 299},   // 3 MP
};

// The right and bottom edges lie outside, as usual for a RECT: kPreviousZone takes x from 242 to
// 298, not 299.
bool inside(const RECT& zone, int x, int y) { return x >= zone.left && x < zone.right && y >= zone.top && y < zone.bottom; }

// Gives 0 when there is no picture or its information cannot be read.
int imageWidth(IImage* picture) {
  ImageInfo info{};
  if (!picture || picture->GetImageInfo(&info) != S_OK) return 0;
  return static_cast<int>(info.Width);
}

}  // namespace

UINT ReviewWidget::resolutionPictureFor(uint32_t width) {
  for (const ResolutionRow& row : kResolutions)
    if (row.width == width) return row.picture;
  return 0;
}

int ReviewWidget::resolutionTextFor(uint32_t width) {
  for (const ResolutionRow& row : kResolutions)
    if (row.width == width) return row.text;
  return 0;
}

ReviewWidget::ReviewWidget(ReviewListener* listener)
    : m_listener(listener),
      m_previous(UiResources::getImage(kPreviousPicture)),
      m_next(UiResources::getImage(kNextPicture)),
      m_previousPressed(UiResources::getImage(kPreviousPressedPicture)),
      m_nextPressed(UiResources::getImage(kNextPressedPicture)),
      m_centre(UiResources::getImage(kCentrePicture)),
      m_centrePressed(UiResources::getImage(kCentrePressedPicture)) {
  m_opaque = 1;
}

// The ids and pictures arrays are walked together, so their entries must stay in the same order.
// m_picture is left alone because it belongs to the caller of setContent.
ReviewWidget::~ReviewWidget() {
  releaseItemPictures();
  const UINT ids[] = {kPreviousPicture, kNextPicture, kPreviousPressedPicture, kNextPressedPicture, kCentrePicture,
                      kCentrePressedPicture};
  IImage* pictures[] = {m_previous, m_next, m_previousPressed, m_nextPressed, m_centre, m_centrePressed};
  for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i)
    if (pictures[i]) UiResources::releaseImage(ids[i]);
  delete[] m_path;
}

// Overwrites the slot without releasing what it held, so releaseItemPictures has to run first. The
// id is recorded only if the picture was obtained, which keeps typePicture and resolutionPicture
// at 0 otherwise.
void ReviewWidget::setPicture(IImage** slot, UINT* slotId, UINT id) {
  *slot = id ? UiResources::getImage(id) : nullptr;
  if (slotId) *slotId = *slot ? id : 0;
}

// Releases need the recorded ids, so these are cleared last. With the slots null, a second call
// does nothing.
void ReviewWidget::releaseItemPictures() {
  if (m_type) UiResources::releaseImage(m_typeId);
  if (m_resolution) UiResources::releaseImage(m_resolutionId);
  if (m_play) UiResources::releaseImage(kPlayPicture);
  if (m_noPreview) UiResources::releaseImage(kNoPreviewPicture);
  m_type = m_resolution = m_play = m_noPreview = nullptr;
  m_typeId = m_resolutionId = 0;
}

// Replaces everything that depends on the item: old icons and path are released before new ones
// are chosen, and a message set by showMessage is dropped. An item without a path gets no type or
// resolution icon, only the play symbol for a clip or the no-preview symbol for a photo. The
// pressed button and the shown or hidden state of the controls carry over to the next item.
void ReviewWidget::setContent(const WCHAR* path, IImage* picture, const ReviewMediaSize* size, int position,
                              int total, bool isPhoto, bool isClip, uint32_t, bool error) {
  m_position = position;
  m_total = total;
  m_picture = picture;
  m_error = error ? 1 : 0;
  m_isPicture = isPhoto ? 1 : 0;
  releaseItemPictures();
  delete[] m_path;
  m_path = nullptr;
  m_messageShown = 0;
  m_messageText = 0;
  // paint shows this text whenever the total is below 1, even though m_messageShown is 0.
  if (total == 0) m_messageText = kEmptyListText;
  if (!path) {
    if (isClip) setPicture(&m_play, nullptr, kPlayPicture);
    else if (isPhoto) setPicture(&m_noPreview, nullptr, kNoPreviewPicture);
  } else {
    const size_t length = std::char_traits<WCHAR>::length(path);
    // If the allocation fails, m_path stays null and the rest goes on, since the icons are chosen
    // from the arguments and not from the copy.
    m_path = new (std::nothrow) WCHAR[length + 1];
    if (m_path) std::char_traits<WCHAR>::copy(m_path, path, length + 1);
    setPicture(&m_type, &m_typeId, isPhoto ? kPhotoTypePicture : kClipTypePicture);
    const uint32_t width = size ? size->width : 0;
    const uint32_t height = size ? size->height : 0;
    if (isClip) {
      if (error) setPicture(&m_play, nullptr, kPlayPicture);
      else setPicture(&m_resolution, &m_resolutionId, resolutionPictureFor(width));
    } else if (isPhoto) {
      // A size of 0 in either direction, or no size at all, counts as unreadable, so the
      // no-preview symbol replaces the resolution icon.
      if (error || width == 0 || height == 0) setPicture(&m_noPreview, nullptr, kNoPreviewPicture);
      else setPicture(&m_resolution, &m_resolutionId, resolutionPictureFor(width));
    }
  }
  invalidate(RECT{0, 0, 800, 480});
}

void ReviewWidget::setPictureHidden(bool hidden) {
  m_pictureHidden = hidden ? 1 : 0;
  invalidate(RECT{0, 0, 800, 480});
}

// An id of 0 clears the message and brings the icons and controls back.
void ReviewWidget::showMessage(int textId) {
  m_messageText = textId;
  m_messageShown = textId != 0 ? 1 : 0;
  invalidate(RECT{0, 0, 800, 480});
}

void ReviewWidget::counterText(WCHAR* buffer, size_t size) const {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (m_position <= 0) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%d/%d", m_position, m_total);
  size_t i = 0;
  // Stops one short of the buffer's size to leave room for the terminator: with a size of 3,
  // "3/17" becomes "3/".
  for (; i + 1 < size && i < static_cast<size_t>(length); ++i) buffer[i] = static_cast<WCHAR>(text[i]);
  buffer[i] = 0;
}

// Draws from back to front: black, the picture, then either the message alone or the icons and
// controls. The background must come first, because a picture narrower than the screen leaves its
// sides uncovered.
void ReviewWidget::paint(const PAINTSTRUCT& paint) {
  const RECT& dirty = paint.rcPaint;
  Drawing::drawRect(paint.hdc, dirty, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
  if (m_pictureHidden) return;
  // Centres the picture across the 800-pixel screen: a width of 640 starts at x = 80.
  if (m_picture) Drawing::drawImage(paint.hdc, m_picture, (800 - imageWidth(m_picture)) / 2, 0, &dirty);
  if (m_total < 1 || m_messageShown) {
    RECT area = kMessageRect;
    const WCHAR* text = UiResources::getString(m_messageText);
    Drawing::drawWhiteOutlinedText(paint.hdc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    return;
  }
  if (m_play) Drawing::drawImage(paint.hdc, m_play, 324, 178, &dirty);
  if (m_isPicture) {
    // The no-preview symbol takes the place of the centre button, and it stays when the controls
    // are hidden.
    if (m_noPreview)
      Drawing::drawImage(paint.hdc, m_noPreview, 324, 178, &dirty);
    else if (m_controlsShown)
      Drawing::drawImage(paint.hdc, m_pressed == Pressed::Play ? m_centrePressed : m_centre, 309, 149, &dirty);
  }
  if (m_resolution) Drawing::drawImage(paint.hdc, m_resolution, 90, 10, &dirty);
  if (m_type) Drawing::drawImage(paint.hdc, m_type, 142, 10, &dirty);
  if (m_position > 0 && Drawing::intersects(kCounterRect, dirty)) {
    WCHAR text[32];
    counterText(text, 32);
    RECT area = kCounterRect;
    Drawing::drawWhiteOutlinedText(paint.hdc, text, -1, &area, DT_CENTER | DT_WORDBREAK);
  }
  if (m_total > 1 && m_controlsShown) {
    Drawing::drawImage(paint.hdc, m_pressed == Pressed::Next ? m_nextPressed : m_next, kNextZone.left, kNextZone.top,
                       &dirty);
    Drawing::drawImage(paint.hdc, m_pressed == Pressed::Previous ? m_previousPressed : m_previous,
                       kPreviousZone.left, kPreviousZone.top, &dirty);
  }
}

void ReviewWidget::onAdd() {}
void ReviewWidget::onRemove() {}

void ReviewWidget::invalidate(const RECT& rect, bool now) {
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(rect, now ? UI_Manager::When::Now : UI_Manager::When::Later);
}

// Repaints only the zone of the button concerned. Touches pass true for an immediate repaint, the
// left and right keys false.
void ReviewWidget::press(Pressed what, bool now) {
  m_pressed = what;
  if (what == Pressed::Previous) invalidate(kPreviousZone, now);
  if (what == Pressed::Next) invalidate(kNextZone, now);
  if (what == Pressed::Play) invalidate(kCentreZone, now);
}

// The state is cleared before the repaint is requested, so that the button is drawn in its idle
// form.
void ReviewWidget::releasePress() {
  const Pressed was = m_pressed;
  m_pressed = Pressed::None;
  if (was == Pressed::Previous) invalidate(kPreviousZone);
  if (was == Pressed::Next) invalidate(kNextZone);
  if (was == Pressed::Play) invalidate(kCentreZone);
}

void ReviewWidget::fire(Pressed what) {
  if (!m_listener) return;
  if (what == Pressed::Previous) m_listener->onReviewPrevious();
  if (what == Pressed::Next) m_listener->onReviewNext();
  if (what == Pressed::Play) m_listener->onReviewPlay(m_position);
}

void ReviewWidget::toggleControls() {
  // Only a picture that shows, in a list that is not empty, has controls to hide.
  if (!m_isPicture || m_error || m_total < 1) return;
  // Only the arrows and the centre button follow this flag; the icons and the counter stay on
  // screen.
  m_controlsShown = m_controlsShown ? 0 : 1;
  invalidate(RECT{0, 0, 800, 480});
  if (m_listener) m_listener->onReviewControlsShown(m_controlsShown != 0);
}

// Returns 1 for a key it used and 0 for one it leaves to others. Left and right are left alone
// when the list has no second item to go to.
UINT ReviewWidget::onKeyDown(UINT key) {
  if (m_pictureHidden) return 0;
  switch (key) {
    case VK_LEFT:
      if (m_total <= 1) return 0;
      press(Pressed::Previous, false);
      if (m_listener) m_listener->onReviewPrevious();
      return 1;
    case VK_RIGHT:
      if (m_total <= 1) return 0;
      press(Pressed::Next, false);
      if (m_listener) m_listener->onReviewNext();
      return 1;
    case VK_RETURN:
      // The play symbol decides what Enter does: with it the item is played, without it the
      // controls are switched.
      if (m_play) {
        press(Pressed::Play, true);
        if (m_listener) m_listener->onReviewPlay(m_position);
      } else {
        toggleControls();
      }
      return 1;
    default:
      return 0;
  }
}

UINT ReviewWidget::onKeyUp(UINT) {
  if (m_pressed == Pressed::Previous || m_pressed == Pressed::Next) releasePress();
  invalidate(kPreviousZone);
  invalidate(kNextZone);
  return 0;
}

// The order of the tests matters: buttons come first, then the areas that ignore touches, and
// whatever remains switches the controls. With one item, a touch at (260, 440) misses the inactive
// previous arrow and falls into the bottom strip, so nothing happens. While the controls are
// hidden, their zones do not act as buttons. An empty list takes the touch and does nothing.
UINT ReviewWidget::onTouchDown(int x, int y) {
  if (m_total < 1) return 1;
  const bool shown = m_controlsShown != 0;
  if (shown && inside(kCentreZone, x, y) && (m_play || (m_isPicture && !m_noPreview)))
    press(Pressed::Play, true);
  else if (m_total > 1 && shown && inside(kPreviousZone, x, y))
    press(Pressed::Previous, true);
  else if (m_total > 1 && shown && inside(kNextZone, x, y))
    press(Pressed::Next, true);
  else if ((x >= 221 && x < 560 && y >= 391) || x >= 700)
    ;  // the bottom strip and the corner column are not the picture
  else
    toggleControls();
  return 1;
}

UINT ReviewWidget::onTouchUp(int x, int y) {
  // Kept because releasePress resets m_pressed, while the zone test and fire still need it.
  const Pressed was = m_pressed;
  const RECT* zone = was == Pressed::Play ? &kCentreZone : was == Pressed::Previous ? &kPreviousZone
                     : was == Pressed::Next                                        ? &kNextZone
                                                                                   : nullptr;
  releasePress();
  // Lifting the finger outside the button cancels the action, but the touch still counts as used.
  if (zone && inside(*zone, x, y)) fire(was);
  return zone ? 1 : 0;
}
