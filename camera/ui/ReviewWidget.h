// The full-screen viewer of the album: the current picture, its place in the list (3/17), type and resolution
// icons, previous and next arrows, the centre button for pictures and the play symbol for clips. Taps and keys
// turn the controls on and off and go to the previous or next item or play the current one.
#pragma once

#include <cstdint>

#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/InputListener.h"

class ReviewListener {
 public:
  virtual ~ReviewListener() = default;
  virtual void onReviewPrevious() = 0;
  virtual void onReviewNext() = 0;
  // Play (a clip) or open (a picture) the item at `position`.
  virtual void onReviewPlay(int position) = 0;
  virtual void onReviewControlsShown(bool shown) = 0;
};

// The picture or clip size the readers found (0 x 0 when they could not read it).
struct ReviewMediaSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

class ReviewWidget : public Widget, public InputListener {
 public:
  static constexpr UINT kPhotoTypePicture = 35;
  static constexpr UINT kClipTypePicture = 36;
  static constexpr UINT kNextPicture = 202;
  static constexpr UINT kNextPressedPicture = 203;
  static constexpr UINT kPreviousPicture = 204;
  static constexpr UINT kPreviousPressedPicture = 205;
  static constexpr UINT kCentrePicture = 206;
  static constexpr UINT kCentrePressedPicture = 209;
  static constexpr UINT kPlayPicture = 200;
  static constexpr UINT kNoPreviewPicture = 201;
  static constexpr int kEmptyListText = 227;
  static constexpr RECT kCounterRect{300, 420, 500, 480};
  static constexpr RECT kMessageRect{80, 220, 720, 260};
  static constexpr RECT kPreviousZone{242, 410, 299, 475};
  static constexpr RECT kNextZone{507, 410, 564, 475};
  static constexpr RECT kCentreZone{309, 149, 499, 321};

  // The resolution icon and the size text for a picture width; 0 and 0 for widths without one.
  static UINT resolutionPictureFor(uint32_t width);
  static int resolutionTextFor(uint32_t width);

  explicit ReviewWidget(ReviewListener* listener);
  ~ReviewWidget() override;

  // The current item. `picture` stays the caller's (the review buffer's). `size` is what the readers found for
  // the file (null: nothing). `position` counts from 1; `total` 0 shows the empty-list message.
  void setContent(const WCHAR* path, IImage* picture, const ReviewMediaSize* size, int position, int total,
                  bool isPhoto, bool isClip, uint32_t unused, bool error);
  // While hidden only the black background is drawn.
  void setPictureHidden(bool hidden);
  // Shows `textId` in place of the controls (0 removes it).
  void showMessage(int textId);

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyDown(UINT key) override;
  UINT onKeyUp(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  bool controlsShown() const { return m_controlsShown != 0; }
  UINT typePicture() const { return m_typeId; }
  UINT resolutionPicture() const { return m_resolutionId; }
  bool showsPlaySymbol() const { return m_play != nullptr; }
  bool showsNoPreview() const { return m_noPreview != nullptr; }
  int messageText() const { return m_messageText; }
  // "3/17", or empty when no position is shown.
  void counterText(WCHAR* buffer, size_t size) const;

 private:
  enum class Pressed { None, Play, Previous, Next };

  void setPicture(IImage** slot, UINT* slotId, UINT id);
  void releaseItemPictures();
  void press(Pressed what, bool now);
  void releasePress();
  void fire(Pressed what);
  void toggleControls();
  void invalidate(const RECT& rect, bool now = false);

  ReviewListener* m_listener;
  IImage* m_picture = nullptr;
  IImage* m_type = nullptr;
  UINT m_typeId = 0;
  IImage* m_resolution = nullptr;
  UINT m_resolutionId = 0;
  IImage* m_previous;
  IImage* m_next;
  IImage* m_previousPressed;
  IImage* m_nextPressed;
  IImage* m_centre;
  IImage* m_centrePressed;
  IImage* m_play = nullptr;
  IImage* m_noPreview = nullptr;
  WCHAR* m_path = nullptr;
  int m_position = 0;
  int m_total = 0;
  DWORD m_controlsShown = 1;
  DWORD m_pictureHidden = 0;
  DWORD m_isPicture = 0;
  DWORD m_messageShown = 0;
  int m_messageText = 0;
  DWORD m_error = 0;
  Pressed m_pressed = Pressed::None;
};
