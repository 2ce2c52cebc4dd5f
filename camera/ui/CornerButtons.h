// The two soft buttons in the right-hand column: what each shows follows the kinds the key manager holds for
// the top and bottom corner, and a pressed corner shows its pressed picture. Over the live viewfinder (bottom
// kinds 8 and 9) the pictures go onto the display overlay instead of the off-screen bitmap.
#pragma once

#include "MDPControl.h"
#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/InputListener.h"

class CornerButtons : public Widget, public InputListener {
 public:
  static constexpr RECT kTopPictureArea{720, 0, 800, 80};
  static constexpr RECT kBottomPictureArea{720, 400, 800, 480};
  static constexpr RECT kTopTextArea{560, 0, 800, 80};
  static constexpr RECT kBottomTextArea{560, 400, 800, 480};
  static constexpr UINT kNoKind = 0xFFFFFFFFu;

  CornerButtons();
  ~CornerButtons() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;
  void onRemove() override;

  void onCornerButtonsChanged() override;
  void onTopCornerButton(UINT pressed) override;
  void onBottomCornerButton(UINT pressed) override;

  bool hasOverlay() const { return m_overlay != nullptr; }

  // Whether the camera leaves the overlay to the buttons: it may take it only while the camera is neither busy
  // nor showing its viewfinder. The application supplies the camera manager's answer; without one it is free.
  using OverlayPermission = bool (*)();
  static void setOverlayPermission(OverlayPermission permission) { s_overlayPermission = permission; }

  // What a corner shows for a kind: a picture pair, a text id, a fixed text, or nothing.
  struct Look {
    UINT normal = 0;
    UINT pressed = 0;
    int textId = -1;
    const WCHAR* fixedText = nullptr;
  };
  static Look topLook(UINT kind);
  static Look bottomLook(UINT kind);

 private:
  struct Corner {
    UINT kind = kNoKind;
    IImage* normal = nullptr;
    IImage* pressed = nullptr;
    UINT normalId = 0;
    UINT pressedId = 0;
    const WCHAR* text = nullptr;  // borrowed from the resource manager
    bool down = false;
  };

  void rebuild();
  static void take(Corner& corner, UINT kind, const Look& look);
  static void release(Corner& corner);
  static bool showsPictures(const Corner& corner) { return corner.normalId != 0; }
  void updateOverlay(UINT bottomKind);
  void paintCorner(HDC dc, const Corner& corner, bool top, bool enabled);

  static OverlayPermission s_overlayPermission;

  Corner m_top;
  Corner m_bottom;
  MDPControl* m_overlay = nullptr;
};
