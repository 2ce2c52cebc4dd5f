/*
 * Gets a frame buffer from the display driver, copies clipped pixel blocks into it and tells the
 * driver when to show them. The usual order is construct, setEnabled(true), draw, commit; drawing
 * also works while the plane is off, but commit then sends nothing. Both drawing calls end in
 * blit, and they and commit hold m_mutex while they work.
 */
#include "MDPControl.h"

#include <algorithm>
#include <cstdio>

#include "UiResources.h"
#include "runtime/Log.h"

volatile BYTE MDPControl::s_inUse = 0;
MDPControl::EscapeFunction MDPControl::s_escape = ExtEscape;

MDPControl::MDPControl(uint32_t fillColour) {
  if (s_inUse) std::puts("WARNING! MDPControl invoked while already in use!");
  m_valid = 0;
  m_buffer = nullptr;
  s_inUse = 1;
  // The words the driver expects: the plane's extent as last column and last row, its stride and format.
  m_params.words[0] = 0;
  m_params.words[1] = 3;
  m_params.words[4] = kWidth;
  m_params.words[5] = 0;
  // Last column and row are inclusive, one less than the size: 799 and 479.
  m_params.words[6] = kWidth - 1;
  m_params.words[7] = 0;
  m_params.words[8] = kHeight - 1;
  m_params.words[9] = 0;
  m_params.words[10] = 0;
  m_params.words[11] = 0x704;
  m_params.words[12] = 0;
  m_params.words[13] = 256;
  m_params.words[14] = 9;
  m_params.words[16] = 0;
  m_params.words[17] = 0;

  void* buffer = nullptr;
  // The driver writes the buffer's address into the pointer, hence the output size of one pointer.
  // A successful call that leaves it null counts as a failure too.
  if (escape(kEscapeGetBuffer, sizeof(buffer), &buffer) == S_OK && buffer) {
    m_buffer = static_cast<uint32_t*>(buffer);
    std::fill(m_buffer, m_buffer + kWidth * kHeight, fillColour);
    m_valid = 1;
    m_enabled = 0;
  } else {
    Trace(__FILE__, __LINE__, LOG_WARNING, "MDPControl: no overlay frame buffer");
    m_buffer = nullptr;
    m_valid = 0;
  }
}

MDPControl::~MDPControl() {
  // Must come first: setEnabled returns early once m_valid or m_buffer is cleared, and the plane
  // would stay on.
  setEnabled(false);
  s_inUse = 0;
  m_buffer = nullptr;
  m_valid = 0;
}

HRESULT MDPControl::escape(int code, int outputSize, void* output) {
  HDC screen = GetDC(nullptr);
  if (!screen) return E_FAIL;
  int result;
  // Only the buffer query receives data; the other codes send m_params and ignore the output
  // arguments.
  if (code == kEscapeGetBuffer)
    result = s_escape(screen, code, 0, nullptr, outputSize, static_cast<LPSTR>(output));
  else
    result = s_escape(screen, code, sizeof(m_params), reinterpret_cast<LPCSTR>(&m_params), 0, nullptr);
  ReleaseDC(nullptr, screen);
  return result == 0 ? E_FAIL : S_OK;
}

HRESULT MDPControl::setEnabled(bool enabled) {
  if (!m_valid) return E_NOINTERFACE;
  if (!m_buffer) return E_FAIL;
  if (escape(enabled ? kEscapeEnable : kEscapeDisable, 0, nullptr) != S_OK) return E_FAIL;
  // Changed only after the driver agreed, so a refused switch keeps the earlier state.
  m_enabled = enabled ? 1 : 0;
  return S_OK;
}

HRESULT MDPControl::commit() {
  MutexLock lock(m_mutex);
  if (!m_valid) return E_NOINTERFACE;
  if (!m_buffer) return E_FAIL;
  if (!m_enabled) return S_OK;
  return escape(kEscapeUpdate, 0, nullptr);
}

void MDPControl::blit(const uint32_t* block, int sourceStride, int x, int y, int width, int height) {
  // Negative positions start inside the block, so nothing is written before a row or before the buffer.
  int firstColumn = std::max(x, 0);
  int firstRow = std::max(y, 0);
  int endColumn = std::min(x + width, m_width);
  int endRow = std::min(y + height, m_height);
  if (firstColumn >= endColumn || firstRow >= endRow) return;
  for (int row = firstRow; row < endRow; ++row) {
    // The source pointer skips what was clipped at the left and top. With x = -10 and width 50,
    // columns 0 to 39 are written from block columns 10 to 49.
    const uint32_t* source = block + static_cast<size_t>(row - y) * sourceStride + (firstColumn - x);
    std::copy(source, source + (endColumn - firstColumn), m_buffer + static_cast<size_t>(row) * m_width + firstColumn);
  }
}

HRESULT MDPControl::drawPicture(IImage* picture, int x, int y) {
  MutexLock lock(m_mutex);
  if (!m_valid) return E_NOINTERFACE;
  if (!picture || !m_buffer) return E_FAIL;
  ImageInfo info{};
  if (picture->GetImageInfo(&info) != S_OK) return E_FAIL;
  if (x >= m_width || y >= m_height) return S_OK;
  UiResourceSource* resources = UiResources::source();
  UiPixels pixels;
  if (!resources || !resources->lockImageBits(picture, &pixels) || !pixels.pixels) return E_FAIL;
  // The smaller of the reported and the locked size, so the copy stays within both.
  int width = std::min(static_cast<int>(info.Width), pixels.width);
  int height = std::min(static_cast<int>(info.Height), pixels.height);
  // Blit counts strides in pixels of four bytes: 3200 bytes become 800. Without a positive stride
  // the rows are taken as adjacent.
  int stride = pixels.strideBytes > 0 ? pixels.strideBytes / 4 : pixels.width;
  blit(pixels.pixels, stride, x, y, width, height);
  resources->unlockImageBits(&pixels);
  return S_OK;
}

HRESULT MDPControl::copyPixels(const uint32_t* block, int x, int y, int width, int height) {
  MutexLock lock(m_mutex);
  if (!m_valid) return E_NOINTERFACE;
  if (!block || !m_buffer) return E_FAIL;
  if (width <= 0 || height <= 0) return S_OK;
  if (x + width < 0 || y + height < 0 || x >= m_width || y >= m_height) return S_OK;
  blit(block, width, x, y, width, height);
  return S_OK;
}
