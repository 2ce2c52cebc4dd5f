/*
 * Paints a solid white background with one picture on it, which is taken at construction and given
 * back at destruction if it was obtained.
 */
#include "CentredImageScreen.h"

#include "Drawing.h"
#include "UiResources.h"

CentredImageScreen::CentredImageScreen() : m_picture(UiResources::getImage(kPicture)) { m_opaque = 1; }

CentredImageScreen::~CentredImageScreen() {
  if (m_picture) UiResources::releaseImage(kPicture);
}

void CentredImageScreen::paint(const PAINTSTRUCT& paint) {
  Drawing::drawRect(paint.hdc, rect(), Drawing::kWhite, Drawing::kWhite, Drawing::Fill::Solid);
  Drawing::drawImage(paint.hdc, m_picture, 360, 200);
}
