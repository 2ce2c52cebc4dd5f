// The dialog boxes: a framed panel with a title, an icon, a body text and up to three buttons laid out from a
// fixed table. An interactive box takes all key and touch input while it is up and hides the corner buttons;
// the chosen button's id goes to the listener.
#pragma once

#include <vector>

#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/InputListener.h"

enum DialogItemType : UINT { DIALOG_TITLE = 0, DIALOG_BODY = 1, DIALOG_PICTURE = 2, DIALOG_BUTTON = 3 };

// Button ids reported to the listener.
enum DialogButtonId : UINT { DIALOG_NO = 1, DIALOG_YES = 2, DIALOG_OK = 3, DIALOG_CANCEL = 4, DIALOG_NOT_A_BUTTON = 6 };

struct DialogItem {
  UINT type;
  int textId;       // taken only when >= 0
  IImage* picture;  // a button's current picture
  UINT buttonId;
  RECT rect;
};

// One row of a layout: {type, text id, picture id, button id, left, top, width, height}.
struct DialogLayoutItem {
  UINT type;
  int textId;
  UINT pictureId;
  UINT buttonId;
  int left;
  int top;
  int width;
  int height;
};

// Stand-ins in the layout tables for the constructor's arguments.
constexpr int kDialogTitleText = -2;
constexpr int kDialogBodyText = -3;
constexpr UINT kDialogIconPicture = 132;

class DialogBox : public Widget, public InputListener {
 public:
  static constexpr UINT kButtonNormal = 137;
  static constexpr UINT kButtonFocused = 136;
  static constexpr UINT kButtonPressed = 138;
  static constexpr BYTE kNone = 255;

  ~DialogBox() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;
  UINT onTouchMove(int x, int y) override;

  const RECT& frame() const { return m_frame; }
  size_t buttonCount() const { return m_buttons.size(); }
  BYTE focusedButton() const { return m_focused; }
  BYTE pressedButton() const { return m_pressed; }
  // The text id of the first item of that type (DIALOG_TITLE, DIALOG_BODY), -1 when there is none.
  int textOf(UINT type) const {
    for (const DialogItem& item : m_items)
      if (item.type == type) return item.textId;
    return -1;
  }

 protected:
  enum class Interactive { No, Yes };
  // `widget` holds x, y, width and height.
  DialogBox(const RECT& frame, const RECT& widget, const DialogLayoutItem* layout, size_t count, int titleText,
            int bodyText, UINT iconPicture, Interactive interactive, DialogListener* listener);

 private:
  DialogItem& button(BYTE index) { return m_items[m_buttons[index]]; }
  void setButtonPicture(BYTE index, IImage* picture);
  void focus(BYTE index);
  void invalidateFrame(bool now = false);
  void report(UINT buttonId);

  DialogListener* m_listener;
  std::vector<DialogItem> m_items;
  std::vector<UINT> m_pictureIds;  // the pictures the items took, released in the destructor
  std::vector<size_t> m_buttons;   // indices of the button items in creation order
  BYTE m_focused = kNone;
  BYTE m_pressed = kNone;
  DWORD m_interactive = 1;
  RECT m_frame;
  IImage* m_normal;
  IImage* m_focusedPicture;
  IImage* m_pressedPicture;
  UINT m_savedTopKind = 0;
  UINT m_savedBottomKind = 0;
};

class InfoDialog : public DialogBox {
 public:
  InfoDialog(int titleText, int bodyText, bool interactive, UINT iconPicture, DialogListener* listener);
};

class YesNoDialog : public DialogBox {
 public:
  YesNoDialog(int titleText, int bodyText, UINT iconPicture, DialogListener* listener);
};

class YesNoCancelDialog : public DialogBox {
 public:
  YesNoCancelDialog(int titleText, int bodyText, UINT iconPicture, DialogListener* listener);
};

class OkDialog : public DialogBox {
 public:
  OkDialog(int titleText, int bodyText, UINT iconPicture, DialogListener* listener);
};

// Lets the camera key through to the screens below.
class HelpDialog : public DialogBox {
 public:
  HelpDialog(int titleText, int bodyText, bool interactive, DialogListener* listener);
  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;
};
