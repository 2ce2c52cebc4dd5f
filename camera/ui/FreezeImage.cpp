/*
 * Keeps one captured frame as a 24-bit DIB and paints it with an optional caption on top. setImage
 * makes the DIB fit the frame, then fills its bits either row by row or through the frame
 * converter, and asks for a repaint. paint copies from the DIB through a memory DC that it creates
 * when first needed, into the rectangle frameTarget works out. The DIB, its bits pointer, its size
 * and the DC belong together, and releasePicture drops them all at once.
 */
#include "FreezeImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Drawing.h"
#include "FrameConverter.h"
#include "UI_Manager.h"
#include "runtime/Log.h"
#include "settings/Settings.h"

namespace {
// DIB rows are padded to a multiple of 4 bytes: 638 pixels take 1914 bytes and get a stride of
// 1916, while 800 pixels take 2400 and need no padding.
int stride24(int width) {
  return (width * 3 + 3) & ~3;
}

}  // namespace

FreezeImage::FreezeImage() {
  m_x = 0;
  m_y = 0;
  m_width = UI_Manager::kScreenWidth;
  m_height = UI_Manager::kScreenHeight;
  m_opaque = 0;
  uint32_t source = 0;
  if (Settings* settings = Settings_Instance())
    settings->getValue(PROPERTY_SOURCE_CAMERA, &source, PropertyScope::Session);
  // Read once here, so a later change of the setting does not affect an existing view.
  m_frontCamera = source == 1 ? 1 : 0;
}

FreezeImage::~FreezeImage() {
  releasePicture();
  delete[] m_caption;
}

void FreezeImage::releasePicture() {
  if (m_memoryDC) {
    // GDI does not delete a bitmap that is still selected into a DC, so the DC gets its first
    // bitmap back before the DC and then the DIB are deleted.
    SelectObject(m_memoryDC, m_savedBitmap);
    DeleteDC(m_memoryDC);
    m_memoryDC = nullptr;
    m_savedBitmap = nullptr;
  }
  if (m_dib) DeleteObject(m_dib);
  m_dib = nullptr;
  m_bits = nullptr;
  m_frameWidth = 0;
  m_frameHeight = 0;
}

// The old picture is released first, so after a failure the view holds no frame and its size is 0
// x 0.
bool FreezeImage::makePicture(int width, int height) {
  releasePicture();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down: row y starts at m_bits + y * stride, as the copying
  // code expects.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  m_dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_dib || !bits) {
    if (m_dib) DeleteObject(m_dib);
    m_dib = nullptr;
    return false;
  }
  m_bits = static_cast<uint8_t*>(bits);
  m_frameWidth = width;
  m_frameHeight = height;
  return true;
}

void FreezeImage::setImage(const uint8_t* pixels, bool wide, bool convert, int width, int height) {
  if (!pixels) {
    Log(__FILE__, __LINE__, 2, "WARNING: FreezeImage provided with NULL pointer!");
    return;
  }
  if (width <= 0 || height <= 0) return;
  m_wide = wide ? 1 : 0;
  const int pictureWidth = std::min(width, kMaxWidth);
  const int pictureHeight = std::min(height, kMaxHeight);
  // Frames of an unchanged size reuse the DIB, and the memory DC stays valid with it.
  if (!m_dib || pictureWidth != m_frameWidth || pictureHeight != m_frameHeight)
    if (!makePicture(pictureWidth, pictureHeight)) return;
  if (convert) {
    if (!copyConverted(pixels, width, height)) return;
  } else {
    copyRows(pixels, width, height);
  }
  m_opaque = 1;
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
}

// Source rows are packed at width * 3 bytes while the DIB's are padded, so each row is copied on
// its own. Cutting keeps the top-left part: a 1000 x 500 frame loses its right 200 columns and
// bottom 20 rows.
void FreezeImage::copyRows(const uint8_t* rows, int width, int height) {
  const int stride = stride24(m_frameWidth);
  for (int y = 0; y < std::min(height, m_frameHeight); ++y)
    std::memcpy(m_bits + static_cast<size_t>(y) * stride, rows + static_cast<size_t>(y) * width * 3,
                static_cast<size_t>(std::min(width, m_frameWidth)) * 3);
}

// The frame converter makes the picture: width x height, from a frame of that size, or for the front camera
// from a frame height wide and width high (its sensor is mounted turned) that it turns back a quarter. It works
// in place, so it is given a copy of the caller's frame with room for the turn.
bool FreezeImage::copyConverted(const uint8_t* frame, int width, int height) {
  const bool turn = m_frontCamera != 0;
  const size_t pixels = static_cast<size_t>(width) * height;
  // The working copies are kept for the next frame, which in a series comes a few milliseconds later, and are
  // written over in full before they are read.
  const size_t workBytes = turn ? pixels * 3 : pixels * 3 / 2;
  if (!grow(m_work, m_workBytes, workBytes)) return false;
  std::memcpy(m_work.get(), frame, pixels * 3 / 2);
  const int stride = stride24(m_frameWidth);
  // A frame of the picture's size with rows that need no padding is converted straight into the picture.
  const bool direct = width == m_frameWidth && height == m_frameHeight && stride == width * 3;
  if (!direct && !grow(m_converted, m_convertedBytes, pixels * 3)) return false;
  BYTE* picture = direct ? m_bits : m_converted.get();
  // The converter takes the picture's height first and its width second. When turning, the same
  // two numbers describe a source frame that is `height` wide.
  if (!convertFrame(m_work.get(), workBytes, static_cast<uint32_t>(height), static_cast<uint32_t>(width), picture,
                    turn))
    return false;
  if (direct) return true;
  for (int y = 0; y < m_frameHeight; ++y)
    std::memcpy(m_bits + static_cast<size_t>(y) * stride, picture + static_cast<size_t>(y) * width * 3,
                static_cast<size_t>(m_frameWidth) * 3);
  return true;
}

// A buffer never shrinks. After a failed allocation the old one is gone and the capacity is 0, so
// the next call tries again.
bool FreezeImage::grow(std::unique_ptr<BYTE[]>& buffer, size_t& capacity, size_t bytes) {
  if (capacity >= bytes) return true;
  buffer.reset(new (std::nothrow) BYTE[bytes]);
  capacity = buffer ? bytes : 0;
  return buffer != nullptr;
}

void FreezeImage::setCaption(const WCHAR* text) {
  delete[] m_caption;
  m_caption = nullptr;
  if (text) {
    const size_t length = std::char_traits<WCHAR>::length(text);
    // If this allocation fails, the view simply has no caption.
    m_caption = new (std::nothrow) WCHAR[length + 1];
    if (m_caption) std::memcpy(m_caption, text, (length + 1) * sizeof(WCHAR));
  }
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kCaptionArea);
}

// A frame 480 high is centred in its own size: 640 wide gives 80 to 720. Lower frames are scaled
// to the full height, and the width is then settled on 640, 736 or 800: 320 x 240 gives 640 and
// keeps it, 352 x 288 gives 586 and is widened to 800, and 400 x 250 gives 768, which becomes 736
// if wide and 800 otherwise.
RECT FreezeImage::frameTarget() const {
  if (!m_dib) return RECT{0, 0, 0, 0};
  if (m_frameHeight == kMaxHeight) {
    const int bar = (kMaxWidth - m_frameWidth) / 2;
    return RECT{bar, 0, bar + m_frameWidth, kMaxHeight};
  }
  int stretched = m_frameWidth * kMaxHeight / m_frameHeight;
  if (stretched == 738 || (m_wide && stretched == 768))
    stretched = 736;
  else if (stretched != 640)
    stretched = 800;
  const int left = (kMaxWidth - stretched) / 2;
  return RECT{left, 0, left + stretched, kMaxHeight};
}

void FreezeImage::paint(const PAINTSTRUCT& paint) {
  HDC dc = paint.hdc;
  const RECT& dirty = paint.rcPaint;
  if (m_dib) {
    if (!m_memoryDC) {
      // The DC is kept for later paints with the DIB selected, until releasePicture undoes both.
      m_memoryDC = CreateCompatibleDC(dc);
      if (m_memoryDC) m_savedBitmap = SelectObject(m_memoryDC, m_dib);
    }
    // The bars follow the unscaled frame width and reach one pixel under the picture, so they must
    // be drawn before it. A frame 640 wide gets bars 0 to 81 and 719 to 800.
    const int bar = (kMaxWidth - m_frameWidth) / 2;
    if (bar > 0) {
      const RECT left{0, 0, bar + 1, kMaxHeight};
      const RECT right{kMaxWidth - 1 - bar, 0, kMaxWidth, kMaxHeight};
      for (const RECT& side : {left, right})
        if (Drawing::intersects(side, dirty))
          Drawing::drawRect(dc, side, Drawing::kBlack, Drawing::kBlack, Drawing::Fill::Solid);
    }
    if (m_memoryDC) {
      const RECT target = frameTarget();
      if (m_frameHeight == kMaxHeight) {
        // Only the part of the picture inside the dirty rectangle is copied. Subtracting the bar
        // turns a screen column into a picture column: with a bar of 80, screen column 100 is
        // picture column 20.
        const RECT part{std::max(dirty.left, target.left), std::max(dirty.top, target.top),
                        std::min(dirty.right, target.right), std::min(dirty.bottom, target.bottom)};
        if (part.left < part.right && part.top < part.bottom)
          BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, m_memoryDC, part.left - bar,
                 part.top, SRCCOPY);
      } else {
        // A scaled picture is drawn whole, whatever the dirty rectangle.
        StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, m_memoryDC, 0,
                   0, m_frameWidth, m_frameHeight, SRCCOPY);
      }
    }
  }
  // Drawn last so that the caption lies over the picture. The box is measured on each paint, and
  // -1 means the text runs to its terminating null.
  if (m_caption && m_caption[0]) {
    RECT box;
    Drawing::measureText(dc, m_caption, -1, &box);
    Drawing::centreOnScreen(&box);
    if (Drawing::intersects(box, dirty)) Drawing::drawWhiteOutlinedTextNoClip(dc, m_caption, -1, &box);
  }
}
