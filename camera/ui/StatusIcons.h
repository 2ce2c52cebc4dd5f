// The viewfinder's settings layer (800 x 480): small pictures that show the current settings, a bottom row of
// eleven icons and a top row of five.
//
//   mode 0 nothing, 1 photo (top and bottom), 2 video (top and bottom), 3 photo bottom row, 4 video bottom row.
//
// An icon whose value is unchanged is left alone; a changed value releases the old picture and takes the one
// its table gives (none where the table has none; a value the table does not list keeps the previous picture).
#pragma once

#include <cstdint>

#include "ViewfinderModel.h"
#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/GPSController.h"
#include "settings/PropertyListener.h"

class StatusIcons : public Widget, public PropertyListener, public GpsClient {
 public:
  static constexpr int kBottomIcons = 11;
  static constexpr int kTopIcons = 5;
  static constexpr int kGpsIcon = 4;  // top row
  static constexpr RECT kBottomArea{250, 434, 570, 476};
  static constexpr RECT kPhotoTopArea{156, 10, 302, 52};
  static constexpr RECT kVideoTopArea{90, 10, 184, 52};

  explicit StatusIcons(ViewfinderModel* model);
  ~StatusIcons() override;

  void paint(const PAINTSTRUCT& paint) override;
  // Every icon is read afresh when the layer joins the screen.
  void onAdd() override;
  void onPropertyChanged(uint32_t id) override;
  // The GPS controller's status changed (the icons are its client while they are on the screen).
  void onGpsStatusChanged() override;

  void setMode(int mode);
  int mode() const { return m_mode; }
  // The picture id of an icon (0: none), and where the icon shows in the current mode (false: not shown).
  UINT bottomPictureId(int index) const { return m_bottom[index].pictureId; }
  UINT topPictureId(int index) const { return m_top[index].pictureId; }
  bool bottomPosition(int index, POINT* at) const;
  bool topPosition(int index, POINT* at) const;

  // The picture for a value of a bottom or top icon: an id, 0 for none, -1 for a value the table does not list.
  static int bottomPictureFor(int index, uint32_t value);
  static int topPictureFor(int index, int value);

 private:
  struct Icon {
    UINT pictureId = 0;
    IImage* picture = nullptr;
    int64_t value = INT64_MIN;  // never read yet
  };
  void setIcon(Icon& icon, int64_t value, int pictureId, const RECT& area);
  void refreshBottom(int index);
  void refreshTop(int index);
  uint32_t setting(uint32_t id) const;

  ViewfinderModel* m_model;
  int m_mode = 0;
  Icon m_bottom[kBottomIcons];
  Icon m_top[kTopIcons];
};
