// The just-taken frame held on the screen after a capture, with an optional caption (the self-timer count, or
// "Saving"). Until the first frame arrives only the caption is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Widget.h"

class FreezeImage : public Widget {
 public:
  static constexpr int kMaxWidth = 800;
  static constexpr int kMaxHeight = 480;
  static constexpr RECT kCaptionArea{0, 220, 800, 260};

  FreezeImage();
  ~FreezeImage() override;

  void paint(const PAINTSTRUCT& paint) override;

  // `pixels`: with `convert`, a YUV 4:2:0 semi-planar frame (chroma pairs V, U) of width x height; without it,
  // 24-bit rows of width x 3 bytes. Frames larger than the screen are cut to 800 x 480; a frame of another size
  // than the last one gets a picture of its own size; an empty frame is ignored.
  void setImage(const uint8_t* pixels, bool wide, bool convert, int width, int height);
  // Null removes the caption.
  void setCaption(const WCHAR* text);

  bool hasFrame() const { return m_dib != nullptr; }
  int frameWidth() const { return m_frameWidth; }
  int frameHeight() const { return m_frameHeight; }
  const WCHAR* caption() const { return m_caption; }
  // The screen rectangle the frame is drawn into.
  RECT frameTarget() const;

 private:
  bool makePicture(int width, int height);
  void releasePicture();
  bool copyConverted(const uint8_t* frame, int width, int height);
  // Makes `buffer` hold at least `bytes` (its content is not kept when it grows).
  static bool grow(std::unique_ptr<BYTE[]>& buffer, size_t& capacity, size_t bytes);
  void copyRows(const uint8_t* rows, int width, int height);

  HBITMAP m_dib = nullptr;
  uint8_t* m_bits = nullptr;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  HDC m_memoryDC = nullptr;
  HGDIOBJ m_savedBitmap = nullptr;
  WCHAR* m_caption = nullptr;
  DWORD m_frontCamera = 0;
  DWORD m_wide = 0;
  std::unique_ptr<BYTE[]> m_work;
  size_t m_workBytes = 0;
  std::unique_ptr<BYTE[]> m_converted;
  size_t m_convertedBytes = 0;
};
