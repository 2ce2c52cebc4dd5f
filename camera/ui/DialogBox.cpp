/*
 * Builds a dialog from a layout table, paints it and turns keys and touches into a button id for
 * the listener. The constructor copies each row into an item, puts the caller's text and icon ids
 * in place of the markers and notes which items are buttons. Focus and press are indices into that
 * button list; their look is simply the picture pointer in the button's item, which paint() draws.
 * onAdd() saves the corner kinds that onRemove() puts back, so the two belong in pairs.
 */
#include "DialogBox.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"

namespace {

constexpr UINT kCameraKeyFull = 193;
constexpr UINT kCameraKeyHalf = 197;

constexpr int kTextYes = 122;
constexpr int kTextNo = 120;
constexpr int kTextCancel = 119;
constexpr int kTextOk = 121;

// There is no button row, so even an interactive box of this layout reports no result; it takes
// input until it is removed.
const DialogLayoutItem kInfoLayout[] = {
    {DIALOG_TITLE, kDialogTitleText, 0, DIALOG_NOT_A_BUTTON, 196, 74, 405, 40},
    {DIALOG_PICTURE, -1, kDialogIconPicture, DIALOG_NOT_A_BUTTON, 346, 133, 0, 0},
    {DIALOG_BODY, kDialogBodyText, 0, DIALOG_NOT_A_BUTTON, 218, 243, 364, 131},
};

// Row order sets the button index: Yes is 0 and No is 1. The last button is the one that the first
// arrow key or Enter focuses.
const DialogLayoutItem kYesNoLayout[] = {
    {DIALOG_TITLE, kDialogTitleText, 0, DIALOG_NOT_A_BUTTON, 196, 54, 405, 40},
    {DIALOG_PICTURE, -1, kDialogIconPicture, DIALOG_NOT_A_BUTTON, 346, 113, 0, 0},
    {DIALOG_BODY, kDialogBodyText, 0, DIALOG_NOT_A_BUTTON, 218, 223, 364, 130},
    {DIALOG_BUTTON, kTextYes, 0, DIALOG_YES, 218, 366, 176, 49},
    {DIALOG_BUTTON, kTextNo, 0, DIALOG_NO, 406, 366, 176, 49},
};

// Three buttons of 176 with gaps of 11 run from x 125 to 675, 15 pixels inside the frame on both
// sides.
const DialogLayoutItem kYesNoCancelLayout[] = {
    {DIALOG_TITLE, kDialogTitleText, 0, DIALOG_NOT_A_BUTTON, 125, 54, 405, 40},
    {DIALOG_PICTURE, -1, kDialogIconPicture, DIALOG_NOT_A_BUTTON, 346, 113, 0, 0},
    {DIALOG_BODY, kDialogBodyText, 0, DIALOG_NOT_A_BUTTON, 147, 223, 506, 130},
    {DIALOG_BUTTON, kTextYes, 0, DIALOG_YES, 125, 366, 176, 49},
    {DIALOG_BUTTON, kTextNo, 0, DIALOG_NO, 312, 366, 176, 49},
    {DIALOG_BUTTON, kTextCancel, 0, DIALOG_CANCEL, 499, 366, 176, 49},
};

const DialogLayoutItem kOkLayout[] = {
    {DIALOG_TITLE, kDialogTitleText, 0, DIALOG_NOT_A_BUTTON, 196, 54, 405, 40},
    {DIALOG_BODY, kDialogBodyText, 0, DIALOG_NOT_A_BUTTON, 218, 223, 364, 131},
    {DIALOG_PICTURE, -1, kDialogIconPicture, DIALOG_NOT_A_BUTTON, 346, 113, 0, 0},
    {DIALOG_BUTTON, kTextOk, 0, DIALOG_OK, 312, 368, 176, 49},
};

const DialogLayoutItem kHelpLayout[] = {
    {DIALOG_TITLE, kDialogTitleText, 0, DIALOG_NOT_A_BUTTON, 196, 74, 405, 40},
    {DIALOG_BODY, kDialogBodyText, 0, DIALOG_NOT_A_BUTTON, 218, 128, 364, 222},
    {DIALOG_BUTTON, kTextOk, 0, DIALOG_OK, 312, 364, 176, 49},
};

// Takes the row count from the array type, so adding a row to a table needs no second edit.
template <size_t N>
constexpr size_t countOf(const DialogLayoutItem (&)[N]) {
  return N;
}

// Edges do not count: for a button from x 218 to 394, 219 and 393 hit while 218 and 394 miss.
bool strictlyInside(const RECT& rect, int x, int y) {
  return rect.left < x && x < rect.right && rect.top < y && y < rect.bottom;
}

}  // namespace

DialogBox::DialogBox(const RECT& frame, const RECT& widget, const DialogLayoutItem* layout, size_t count,
                     int titleText, int bodyText, UINT iconPicture, Interactive interactive,
                     DialogListener* listener)
    : m_listener(listener),
      m_interactive(interactive == Interactive::Yes ? 1 : 0),
      m_frame(frame),
      m_normal(UiResources::getImage(kButtonNormal)),
      m_focusedPicture(UiResources::getImage(kButtonFocused)),
      m_pressedPicture(UiResources::getImage(kButtonPressed)) {
  m_x = widget.left;
  m_y = widget.top;
  m_width = widget.right;
  m_height = widget.bottom;
  m_items.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const DialogLayoutItem& row = layout[i];
    DialogItem item{};
    item.type = row.type;
    // Marker -2 becomes the title id and -3 the body id; a real id such as 122 passes through.
    // Negative results are then folded to -1, which paint() treats as no text.
    item.textId = row.textId == kDialogTitleText ? titleText : row.textId == kDialogBodyText ? bodyText : row.textId;
    if (item.textId < 0) item.textId = -1;
    item.buttonId = row.buttonId;
    // Width and height become edges: the Yes row 218, 366, 176, 49 gives {218, 366, 394, 415}.
    item.rect = RECT{row.left, row.top, row.left + row.width, row.top + row.height};
    if (row.type == DIALOG_PICTURE) {
      UINT id = row.pictureId == kDialogIconPicture ? iconPicture : row.pictureId;
      item.picture = UiResources::getImage(id);
      // Noted only when the picture was obtained, so the destructor's releases match what was
      // taken. Buttons are not listed, because they borrow the three state pictures released
      // separately.
      if (item.picture) m_pictureIds.push_back(id);
    } else if (row.type == DIALOG_BUTTON) {
      item.picture = m_normal;
      m_buttons.push_back(m_items.size());
    }
    m_items.push_back(item);
  }
}

DialogBox::~DialogBox() {
  for (UINT id : m_pictureIds) UiResources::releaseImage(id);
  if (m_normal) UiResources::releaseImage(kButtonNormal);
  if (m_focusedPicture) UiResources::releaseImage(kButtonFocused);
  if (m_pressedPicture) UiResources::releaseImage(kButtonPressed);
}

void DialogBox::paint(const PAINTSTRUCT& paint) {
  HDC dc = paint.hdc;
  SetBkMode(dc, OPAQUE);
  Drawing::drawRect(dc, m_frame, Drawing::kDialogFrame, Drawing::kBlack, Drawing::Fill::Solid);
  // The 3-pixel inset leaves a rim of the frame colour around the panel.
  RECT panel{m_frame.left + 3, m_frame.top + 3, m_frame.right - 3, m_frame.bottom - 3};
  Drawing::drawRect(dc, panel, Drawing::kDialogPanel, Drawing::kBlack, Drawing::Fill::Solid);
  for (DialogItem& item : m_items) {
    const WCHAR* text = item.textId >= 0 ? UiResources::getString(item.textId) : nullptr;
    // The text functions take a writable rectangle, so they get a copy; the item's own one also
    // serves for hit testing.
    RECT area = item.rect;
    switch (item.type) {
      case DIALOG_TITLE: {
        // The band spans the panel's width and reaches down to the title's lower edge, y 51 to 94
        // in a Yes/No box.
        RECT band{m_frame.left + 3, m_frame.top + 3, m_frame.right - 3, item.rect.bottom};
        Drawing::drawRect(dc, band, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
        Drawing::drawWhiteOutlinedText(dc, text, -1, &area, 0);
        break;
      }
      case DIALOG_BODY: {
        // The body is measured as a single line first. In a 364-pixel area a 300-pixel text is
        // centred, while a 500-pixel one wraps and is aligned left.
        RECT line{};
        if (text) DrawTextW(dc, text, -1, &line, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        bool tooWide = line.right - line.left > item.rect.right - item.rect.left;
        Drawing::drawWhiteOutlinedText(dc, text, -1, &area, tooWide ? DT_WORDBREAK : DT_WORDBREAK | DT_CENTER);
        break;
      }
      case DIALOG_PICTURE:
        Drawing::drawImage(dc, item.picture, item.rect.left, item.rect.top);
        break;
      case DIALOG_BUTTON:
        Drawing::drawImage(dc, item.picture, item.rect.left, item.rect.top);
        Drawing::drawWhiteOutlinedText(dc, text, -1, &area, DT_CENTER | DT_VCENTER);
        break;
      default:
        break;
    }
  }
}

void DialogBox::onAdd() {
  KeyManager* keys = KeyManager::instance();
  if (!keys) return;
  if (m_interactive) {
    // The kinds must be read before they are set to 0, or onRemove() would have only zeros to put
    // back. A box that is not interactive leaves them alone.
    keys->getCornerButtons(&m_savedTopKind, &m_savedBottomKind);
    keys->setCornerButtons(0, 0);
  }
  keys->addInputListener(this);
}

void DialogBox::onRemove() {
  KeyManager* keys = KeyManager::instance();
  if (!keys) return;
  keys->removeInputListener(this);
  if (m_interactive) keys->setCornerButtons(m_savedTopKind, m_savedBottomKind);
}

// The range check also absorbs kNone, since 255 lies above the button count of these layouts.
void DialogBox::setButtonPicture(BYTE index, IImage* picture) {
  if (index < m_buttons.size()) button(index).picture = picture;
}

// The old button gets its normal picture back first, so moving the focus leaves one focused
// picture. Repainting is left to the caller.
void DialogBox::focus(BYTE index) {
  if (m_focused != kNone) setButtonPicture(m_focused, m_normal);
  m_focused = index;
  setButtonPicture(m_focused, m_focusedPicture);
}

void DialogBox::invalidateFrame(bool now) {
  if (UI_Manager* ui = UI_Manager::instance())
    ui->invalidate(m_frame, now ? UI_Manager::When::Now : UI_Manager::When::Later);
}

void DialogBox::report(UINT buttonId) {
  // The listener may remove and delete this box: nothing of it is touched afterwards.
  if (m_listener) m_listener->onDialogResult(buttonId, -1, -1);
}

// A result of 1 takes the event; 0 leaves it to others.
UINT DialogBox::onKeyUp(UINT) { return m_interactive ? 1 : 0; }

UINT DialogBox::onTouchMove(int, int) { return m_interactive ? 1 : 0; }

UINT DialogBox::onKeyDown(UINT key) {
  if (!m_interactive) return 0;
  BYTE last = m_buttons.empty() ? kNone : static_cast<BYTE>(m_buttons.size() - 1);
  switch (key) {
    case VK_RETURN:
      // With a single button Enter reports at once. The focused picture is invalidated before
      // report(), because the box may be gone afterwards.
      if (m_buttons.size() == 1) {
        focus(0);
        invalidateFrame(true);
        report(button(0).buttonId);
      } else if (!m_buttons.empty()) {
        // With several buttons the first Enter only puts the focus on the last one; the next Enter
        // reports the focused button.
        if (m_focused == kNone) {
          focus(last);
          invalidateFrame();
        } else {
          UINT id = button(m_focused).buttonId;
          setButtonPicture(m_focused, m_normal);
          invalidateFrame();
          report(id);
        }
      }
      return 1;
    case VK_LEFT:
      if (m_buttons.empty()) return 1;
      // With three buttons the first arrow in either direction focuses index 2. Left then goes to
      // 1 and 0 and stays there; there is no wrapping.
      if (m_focused == kNone)
        focus(last);
      else if (m_focused > 0)
        focus(static_cast<BYTE>(m_focused - 1));
      invalidateFrame();
      return 1;
    case VK_RIGHT:
      if (m_buttons.empty()) return 1;
      if (m_focused == kNone)
        focus(last);
      else if (m_focused < last)
        focus(static_cast<BYTE>(m_focused + 1));
      invalidateFrame();
      return 1;
    default:
      return 1;
  }
}

// A touch on a button replaces the key focus with the pressed picture, but nothing is reported
// before the finger lifts. Touches elsewhere are still taken.
UINT DialogBox::onTouchDown(int x, int y) {
  if (!m_interactive) return 0;
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    if (!strictlyInside(button(static_cast<BYTE>(i)).rect, x, y)) continue;
    if (m_focused != kNone) setButtonPicture(m_focused, m_normal);
    m_focused = kNone;
    m_pressed = static_cast<BYTE>(i);
    setButtonPicture(m_pressed, m_pressedPicture);
    invalidateFrame();
    return 1;
  }
  return 1;
}

UINT DialogBox::onTouchUp(int x, int y) {
  if (!m_interactive) return 0;
  if (m_buttons.empty()) return 1;
  // The touch began outside the buttons, so lifting it just clears the key focus.
  if (m_pressed == kNone) {
    if (m_focused != kNone) {
      setButtonPicture(m_focused, m_normal);
      m_focused = kNone;
      invalidateFrame();
    }
    return 1;
  }
  BYTE pressed = m_pressed;
  // The pressed state is cleared and the frame invalidated before report(), which may delete the
  // box. Lifting outside the pressed button cancels the choice.
  m_pressed = kNone;
  setButtonPicture(pressed, m_normal);
  if (strictlyInside(button(pressed).rect, x, y)) {
    invalidateFrame();
    report(button(pressed).buttonId);
  } else {
    invalidateFrame();
  }
  return 1;
}

// The second rectangle repeats the frame as x, y, width and height: 619 - 181 = 438 and 410 - 68 =
// 342. Change both together.
InfoDialog::InfoDialog(int titleText, int bodyText, bool interactive, UINT iconPicture, DialogListener* listener)
    : DialogBox(RECT{181, 68, 619, 410}, RECT{181, 68, 438, 342}, kInfoLayout, countOf(kInfoLayout), titleText,
                bodyText, iconPicture, interactive ? Interactive::Yes : Interactive::No, listener) {}

YesNoDialog::YesNoDialog(int titleText, int bodyText, UINT iconPicture, DialogListener* listener)
    : DialogBox(RECT{181, 48, 619, 432}, RECT{181, 48, 438, 384}, kYesNoLayout, countOf(kYesNoLayout), titleText,
                bodyText, iconPicture, Interactive::Yes, listener) {}

YesNoCancelDialog::YesNoCancelDialog(int titleText, int bodyText, UINT iconPicture, DialogListener* listener)
    : DialogBox(RECT{110, 48, 690, 432}, RECT{110, 48, 580, 384}, kYesNoCancelLayout, countOf(kYesNoCancelLayout),
                titleText, bodyText, iconPicture, Interactive::Yes, listener) {}

OkDialog::OkDialog(int titleText, int bodyText, UINT iconPicture, DialogListener* listener)
    : DialogBox(RECT{181, 48, 619, 432}, RECT{181, 48, 438, 384}, kOkLayout, countOf(kOkLayout), titleText, bodyText,
                iconPicture, Interactive::Yes, listener) {}

// The icon id 0 is not looked up, because the help layout has no picture row.
HelpDialog::HelpDialog(int titleText, int bodyText, bool interactive, DialogListener* listener)
    : DialogBox(RECT{181, 68, 619, 430}, RECT{181, 68, 438, 362}, kHelpLayout, countOf(kHelpLayout), titleText,
                bodyText, 0, interactive ? Interactive::Yes : Interactive::No, listener) {}

// Key up and key down make the same exception, so both halves of a camera key press get past an
// interactive box.
UINT HelpDialog::onKeyUp(UINT key) {
  if (key == kCameraKeyFull || key == kCameraKeyHalf) return 0;
  return DialogBox::onKeyUp(key);
}

UINT HelpDialog::onKeyDown(UINT key) {
  if (key == kCameraKeyFull || key == kCameraKeyHalf) return 0;
  return DialogBox::onKeyDown(key);
}
