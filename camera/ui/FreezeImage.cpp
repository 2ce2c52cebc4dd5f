#include "FreezeImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "Drawing.h"
#include "UI_Manager.h"
#include "runtime/Log.h"
#include "settings/Settings.h"

namespace {
int stride24(int width) {
  return (width * 3 + 3) & ~3;
}

uint8_t clampByte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// BT.601 limited range, the camera's output.
void yuvToBgr(int y, int u, int v, uint8_t* out) {
  const int c = (y - 16) * 298;
  const int d = u - 128;
  const int e = v - 128;
  out[0] = clampByte((c + 516 * d + 128) >> 8);
  out[1] = clampByte((c - 100 * d - 208 * e + 128) >> 8);
  out[2] = clampByte((c + 409 * e + 128) >> 8);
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
  m_frontCamera = source == 1 ? 1 : 0;
}

FreezeImage::~FreezeImage() {
  releasePicture();
  delete[] m_caption;
}

void FreezeImage::releasePicture() {
  if (m_memoryDC) {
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

bool FreezeImage::makePicture(int width, int height) {
  releasePicture();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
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
  // The front camera's frames are turned a quarter, so the picture has the frame's height as its width.
  const bool turn = convert && m_frontCamera;
  const int pictureWidth = std::min(turn ? height : width, kMaxWidth);
  const int pictureHeight = std::min(turn ? width : height, kMaxHeight);
  if (!m_dib || pictureWidth != m_frameWidth || pictureHeight != m_frameHeight)
    if (!makePicture(pictureWidth, pictureHeight)) return;
  if (convert)
    copyConverted(pixels, width, height);
  else
    copyRows(pixels, width, height);
  m_opaque = 1;
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
}

void FreezeImage::copyRows(const uint8_t* rows, int width, int height) {
  const int stride = stride24(m_frameWidth);
  for (int y = 0; y < std::min(height, m_frameHeight); ++y)
    std::memcpy(m_bits + static_cast<size_t>(y) * stride, rows + static_cast<size_t>(y) * width * 3,
                static_cast<size_t>(std::min(width, m_frameWidth)) * 3);
}

void FreezeImage::copyConverted(const uint8_t* frame, int width, int height) {
  const uint8_t* luma = frame;
  const uint8_t* chroma = frame + static_cast<size_t>(width) * height;
  const int stride = stride24(m_frameWidth);
  const bool turn = m_frontCamera != 0;
  if (!turn) {
    // Row by row: the two pixels of a chroma pair share its three chroma terms.
    for (int y = 0; y < m_frameHeight; ++y) {
      uint8_t* out = m_bits + static_cast<size_t>(y) * stride;
      const uint8_t* lumaRow = luma + static_cast<size_t>(y) * width;
      const uint8_t* pairs = chroma + static_cast<size_t>(y / 2) * width;
      for (int x = 0; x < m_frameWidth; x += 2) {
        const int d = pairs[x + 1] - 128;
        const int e = pairs[x] - 128;
        const int blue = 516 * d + 128, green = -100 * d - 208 * e + 128, red = 409 * e + 128;
        for (int i = 0; i < 2 && x + i < m_frameWidth; ++i, out += 3) {
          const int c = (lumaRow[x + i] - 16) * 298;
          out[0] = clampByte((c + blue) >> 8);
          out[1] = clampByte((c + green) >> 8);
          out[2] = clampByte((c + red) >> 8);
        }
      }
    }
    return;
  }
  for (int y = 0; y < m_frameHeight; ++y) {
    uint8_t* out = m_bits + static_cast<size_t>(y) * stride;
    for (int x = 0; x < m_frameWidth; ++x, out += 3) {
      // A quarter turn clockwise: picture (x, y) comes from frame (y, height - 1 - x).
      const int sx = turn ? y : x;
      const int sy = turn ? height - 1 - x : y;
      const uint8_t* pair = chroma + static_cast<size_t>(sy / 2) * width + (sx & ~1);
      yuvToBgr(luma[static_cast<size_t>(sy) * width + sx], pair[1], pair[0], out);
    }
  }
}

void FreezeImage::setCaption(const WCHAR* text) {
  delete[] m_caption;
  m_caption = nullptr;
  if (text) {
    const size_t length = std::char_traits<WCHAR>::length(text);
    m_caption = new (std::nothrow) WCHAR[length + 1];
    if (m_caption) std::memcpy(m_caption, text, (length + 1) * sizeof(WCHAR));
  }
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(kCaptionArea);
}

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
      m_memoryDC = CreateCompatibleDC(dc);
      if (m_memoryDC) m_savedBitmap = SelectObject(m_memoryDC, m_dib);
    }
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
        const RECT part{std::max(dirty.left, target.left), std::max(dirty.top, target.top),
                        std::min(dirty.right, target.right), std::min(dirty.bottom, target.bottom)};
        if (part.left < part.right && part.top < part.bottom)
          BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, m_memoryDC, part.left - bar,
                 part.top, SRCCOPY);
      } else {
        StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, m_memoryDC, 0,
                   0, m_frameWidth, m_frameHeight, SRCCOPY);
      }
    }
  }
  if (m_caption && m_caption[0]) {
    RECT box;
    Drawing::measureText(dc, m_caption, -1, &box);
    Drawing::centreOnScreen(&box);
    if (Drawing::intersects(box, dirty)) Drawing::drawWhiteOutlinedTextNoClip(dc, m_caption, -1, &box);
  }
}
