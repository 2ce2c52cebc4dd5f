// A white full screen with picture 77 in the middle.
#pragma once

#include "Widget.h"
#include "platform/imaging.h"

class CentredImageScreen : public Widget {
 public:
  static constexpr UINT kPicture = 77;

  CentredImageScreen();
  ~CentredImageScreen() override;
  void paint(const PAINTSTRUCT& paint) override;

 private:
  IImage* m_picture;
};
