#include "platform/planes.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Nv21Scaler.h"

namespace platform {
namespace {

constexpr int kMaxFrameSide = 8192;

bool frameSizeValid(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide && width % 2 == 0 &&
         height % 2 == 0;
}

RECT clipToScreen(const RECT& rect) {
  RECT out{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, kScreenWidth),
           std::min<LONG>(rect.bottom, kScreenHeight)};
  if (out.right < out.left) out.right = out.left;
  if (out.bottom < out.top) out.bottom = out.top;
  return out;
}

std::atomic<void (*)()> s_refreshHandler{nullptr};

// Runs `change` on a plane's state under its mutex, then asks for a new screen (outside the mutex, since the
// presenter reads the plane).
template <class Impl, class Change>
void changeAndRefresh(Impl& impl, Change change) {
  {
    std::lock_guard<std::mutex> guard(impl.mutex);
    change(impl);
  }
  requestScreenRefresh();
}

// Pixels a plane may write: its own when no one else holds them, else new ones (what is held stays unchanged).
std::vector<uint32_t>& writablePixels(std::shared_ptr<std::vector<uint32_t>>& pixels) {
  if (!pixels || pixels.use_count() > 1) pixels = std::make_shared<std::vector<uint32_t>>();
  return *pixels;
}

// The same with a second buffer kept aside: the pixels last handed out become the spare, to be written again once
// their holder lets them go, so a steady stream of frames does not allocate a buffer per frame.
std::vector<uint32_t>& writablePixels(std::shared_ptr<std::vector<uint32_t>>& pixels,
                                      std::shared_ptr<std::vector<uint32_t>>& spare) {
  if (pixels && pixels.use_count() == 1) return *pixels;
  std::shared_ptr<std::vector<uint32_t>> held = std::move(pixels);
  if (spare && spare.use_count() == 1) {
    pixels = std::move(spare);
  } else {
    pixels = std::make_shared<std::vector<uint32_t>>();
  }
  spare = std::move(held);
  return *pixels;
}

}  // namespace

bool scaleNV21ToARGB(const uint8_t* nv21, int width, int height, const RECT& crop, uint32_t* out, int outWidth,
                     int outHeight) {
  if (!nv21 || !out || !frameSizeValid(width, height) || outWidth <= 0 || outHeight <= 0) return false;
  const int left = std::clamp<int>(crop.left, 0, width);
  const int top = std::clamp<int>(crop.top, 0, height);
  const int right = std::clamp<int>(crop.right, left, width);
  const int bottom = std::clamp<int>(crop.bottom, top, height);
  const int cropWidth = right - left;
  const int cropHeight = bottom - top;
  if (cropWidth == 0 || cropHeight == 0) return false;

  // Scale first (bilinear), then convert only the pixels shown: the frame is usually larger than its rectangle on
  // the screen, and filtering keeps fine detail from breaking into moire. Luma, V and U are each filtered as a
  // channel of their own: the filters for interleaved and packed pixels lose a step of brightness on the way,
  // filtering each channel with weights that add up to one keeps an even area exactly as it was.
  struct Geometry {
    int width, height, left, top, right, bottom, outWidth, outHeight;
    bool operator==(const Geometry&) const = default;
  };
  thread_local Nv21Scaler scaler;
  thread_local Geometry prepared{};
  thread_local bool rowFilter = false;
  const Geometry geometry{width, height, left, top, right, bottom, outWidth, outHeight};
  if (!(geometry == prepared)) {
    prepared = geometry;
    rowFilter = scaler.prepare(width, height, left, top, right, bottom, outWidth, outHeight);
  }
  if (rowFilter) {
    scaler.run(nv21, out);
    return true;
  }
  // A frame shrunk by more than half: libyuv's plane filters, each plane on its own (the chroma pairs split into a
  // V and a U plane first).
  const Nv21ChromaCrop chroma = chromaCropOf(width, height, left, top, right, bottom, outWidth, outHeight);
  const int chromaLeft = chroma.left, chromaTop = chroma.top, chromaWidth = chroma.width;
  const int chromaHeight = chroma.height, outChromaWidth = chroma.outWidth, outChromaHeight = chroma.outHeight;
  thread_local std::vector<uint8_t> scaledLuma, cropV, cropU, scaledV, scaledU;
  const size_t cropChroma = static_cast<size_t>(chromaWidth) * static_cast<size_t>(chromaHeight);
  const size_t outChroma = static_cast<size_t>(outChromaWidth) * static_cast<size_t>(outChromaHeight);
  scaledLuma.resize(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight));
  cropV.resize(cropChroma);
  cropU.resize(cropChroma);
  scaledV.resize(outChroma);
  scaledU.resize(outChroma);

  const uint8_t* lumaPlane = nv21 + static_cast<size_t>(top) * static_cast<size_t>(width) + static_cast<size_t>(left);
  const uint8_t* chromaPlane = nv21 + static_cast<size_t>(width) * static_cast<size_t>(height) +
                               static_cast<size_t>(chromaTop) * static_cast<size_t>(width) +
                               static_cast<size_t>(chromaLeft) * 2;
  libyuv::ScalePlane(lumaPlane, width, cropWidth, cropHeight, scaledLuma.data(), outWidth, outWidth, outHeight,
                     libyuv::kFilterBilinear);
  // V comes first in each pair.
  libyuv::SplitUVPlane(chromaPlane, width, cropV.data(), chromaWidth, cropU.data(), chromaWidth, chromaWidth,
                       chromaHeight);
  libyuv::ScalePlane(cropV.data(), chromaWidth, chromaWidth, chromaHeight, scaledV.data(), outChromaWidth,
                     outChromaWidth, outChromaHeight, libyuv::kFilterBilinear);
  libyuv::ScalePlane(cropU.data(), chromaWidth, chromaWidth, chromaHeight, scaledU.data(), outChromaWidth,
                     outChromaWidth, outChromaHeight, libyuv::kFilterBilinear);
  // Full-range BT.601, as the camera's frames are; libyuv's ARGB is the 0xAARRGGBB word in memory order.
  libyuv::I420ToARGBMatrix(scaledLuma.data(), outWidth, scaledU.data(), outChromaWidth, scaledV.data(), outChromaWidth,
                           reinterpret_cast<uint8_t*>(out), outWidth * 4, &libyuv::kYuvJPEGConstants, outWidth,
                           outHeight);
  return true;
}

struct VideoPlane::Impl {
  mutable std::mutex mutex;
  bool enabled = false;
  RECT screenRect{};
  uint32_t colourKey = 0;
  // The last frame as given, so a new screen rectangle can be filled again without waiting for the next frame.
  std::vector<uint8_t> frame;
  int frameWidth = 0;
  int frameHeight = 0;
  RECT crop{};
  std::shared_ptr<std::vector<uint32_t>> pixels;
  std::shared_ptr<std::vector<uint32_t>> spare;
  uint64_t frameNumber = 0;

  // Converts the stored frame for the current rectangle; called with the mutex held. The pixels are written in
  // place only when no one else holds them.
  void convertLocked() {
    const int outWidth = screenRect.right - screenRect.left;
    const int outHeight = screenRect.bottom - screenRect.top;
    if (frame.empty() || outWidth <= 0 || outHeight <= 0) {
      pixels.reset();
      return;
    }
    std::vector<uint32_t>& target = writablePixels(pixels, spare);
    // Every pixel is written by the conversion; black only where there is nothing to convert.
    target.resize(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight));
    if (!scaleNV21ToARGB(frame.data(), frameWidth, frameHeight, crop, target.data(), outWidth, outHeight))
      std::fill(target.begin(), target.end(), 0xFF000000u);
  }
};

VideoPlane::VideoPlane() : m_impl(new Impl) {}

VideoPlane& VideoPlane::instance() {
  static VideoPlane* plane = new VideoPlane;
  return *plane;
}

void VideoPlane::configure(const RECT& screenRect, uint32_t colourKey, bool enabled) {
  changeAndRefresh(*m_impl, [&](Impl& impl) {
    RECT clipped = clipToScreen(screenRect);
    bool resized = clipped.right - clipped.left != impl.screenRect.right - impl.screenRect.left ||
                   clipped.bottom - clipped.top != impl.screenRect.bottom - impl.screenRect.top;
    impl.screenRect = clipped;
    impl.colourKey = colourKey & 0x00FFFFFFu;
    impl.enabled = enabled;
    if (resized) impl.convertLocked();
  });
}

void VideoPlane::setEnabled(bool enabled) {
  changeAndRefresh(*m_impl, [&](Impl& impl) { impl.enabled = enabled; });
}

void VideoPlane::putFrameNV21(const uint8_t* data, int width, int height, const RECT* crop) {
  if (!data || !frameSizeValid(width, height)) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
  RECT area = crop ? *crop : RECT{0, 0, width, height};
  {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    m_impl->frame.assign(data, data + bytes);
    m_impl->frameWidth = width;
    m_impl->frameHeight = height;
    m_impl->crop = area;
    m_impl->convertLocked();
    ++m_impl->frameNumber;
  }
  requestScreenRefresh();
}

void VideoPlane::clear() {
  changeAndRefresh(*m_impl, [&](Impl& impl) {
    impl.frame.clear();
    impl.pixels.reset();
    impl.spare.reset();
    impl.frameWidth = impl.frameHeight = 0;
  });
}

VideoPlane::Snapshot VideoPlane::snapshot() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  Snapshot shot;
  shot.enabled = m_impl->enabled;
  shot.screenRect = m_impl->screenRect;
  shot.colourKey = m_impl->colourKey;
  if (m_impl->pixels) shot.pixels = *m_impl->pixels;
  shot.frameNumber = m_impl->frameNumber;
  return shot;
}

VideoPlane::Frame VideoPlane::frame() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return Frame{m_impl->enabled, m_impl->screenRect, m_impl->colourKey, m_impl->pixels, m_impl->frameNumber};
}

struct PlaybackPlane::Impl {
  mutable std::mutex mutex;
  bool visible = false;
  RECT screenRect{};
  std::vector<uint32_t> frame;
  int frameWidth = 0;
  int frameHeight = 0;
  std::shared_ptr<std::vector<uint32_t>> pixels;
  uint64_t frameNumber = 0;

  // Scales the stored frame into the current rectangle (nearest pixel); called with the mutex held.
  void scaleLocked() {
    const int outWidth = screenRect.right - screenRect.left;
    const int outHeight = screenRect.bottom - screenRect.top;
    if (frame.empty() || outWidth <= 0 || outHeight <= 0) {
      pixels.reset();
      return;
    }
    std::vector<uint32_t>& scaled = writablePixels(pixels);
    scaled.resize(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight));
    std::vector<int> columns(static_cast<size_t>(outWidth));
    for (int x = 0; x < outWidth; ++x)
      columns[static_cast<size_t>(x)] =
          static_cast<int>((static_cast<int64_t>(2 * x + 1) * frameWidth) / (2 * outWidth));
    for (int y = 0; y < outHeight; ++y) {
      const int sourceY = static_cast<int>((static_cast<int64_t>(2 * y + 1) * frameHeight) / (2 * outHeight));
      const uint32_t* source = frame.data() + static_cast<size_t>(sourceY) * static_cast<size_t>(frameWidth);
      uint32_t* target = scaled.data() + static_cast<size_t>(y) * static_cast<size_t>(outWidth);
      for (int x = 0; x < outWidth; ++x) target[x] = source[columns[static_cast<size_t>(x)]];
    }
  }
};

PlaybackPlane::PlaybackPlane() : m_impl(new Impl) {}

PlaybackPlane& PlaybackPlane::instance() {
  static PlaybackPlane* plane = new PlaybackPlane;
  return *plane;
}

void PlaybackPlane::configure(const RECT& screenRect, bool visible) {
  changeAndRefresh(*m_impl, [&](Impl& impl) {
    impl.screenRect = clipToScreen(screenRect);
    impl.visible = visible;
    impl.scaleLocked();
  });
}

void PlaybackPlane::setVisible(bool visible) {
  changeAndRefresh(*m_impl, [&](Impl& impl) { impl.visible = visible; });
}

void PlaybackPlane::putFrameARGB(const uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) return;
  {
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    m_impl->frame.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    m_impl->frameWidth = width;
    m_impl->frameHeight = height;
    m_impl->scaleLocked();
    ++m_impl->frameNumber;
  }
  requestScreenRefresh();
}

void PlaybackPlane::clear() {
  changeAndRefresh(*m_impl, [&](Impl& impl) {
    impl.frame.clear();
    impl.pixels.reset();
    impl.frameWidth = impl.frameHeight = 0;
  });
}

PlaybackPlane::Frame PlaybackPlane::frame() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return Frame{m_impl->visible, m_impl->screenRect, m_impl->pixels, m_impl->frameNumber};
}

struct OverlayPlane::Impl {
  mutable std::mutex mutex;
  std::vector<uint32_t> back = std::vector<uint32_t>(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
  std::shared_ptr<std::vector<uint32_t>> front;
  bool enabled = false;
  uint64_t commits = 0;
};

OverlayPlane::OverlayPlane() : m_impl(new Impl) {}

OverlayPlane& OverlayPlane::instance() {
  static OverlayPlane* plane = new OverlayPlane;
  return *plane;
}

uint32_t* OverlayPlane::backBuffer() {
  return m_impl->back.data();
}

void OverlayPlane::commit() {
  changeAndRefresh(*m_impl, [&](Impl& impl) {
    writablePixels(impl.front) = impl.back;
    ++impl.commits;
  });
}

void OverlayPlane::setEnabled(bool enabled) {
  changeAndRefresh(*m_impl, [&](Impl& impl) { impl.enabled = enabled; });
}

bool OverlayPlane::enabled() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->enabled;
}

std::vector<uint32_t> OverlayPlane::front() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->front ? *m_impl->front : std::vector<uint32_t>();
}

std::shared_ptr<const std::vector<uint32_t>> OverlayPlane::committed() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->front;
}

uint64_t OverlayPlane::commits() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->commits;
}

void OverlayPlane::reset() {
  changeAndRefresh(*m_impl, [&](Impl& impl) {
    impl.front.reset();
    ++impl.commits;
    std::fill(impl.back.begin(), impl.back.end(), 0u);
  });
}

void requestScreenRefresh() {
  if (auto handler = s_refreshHandler.load(std::memory_order_acquire)) handler();
}

void setScreenRefreshHandler(void (*handler)()) {
  s_refreshHandler.store(handler, std::memory_order_release);
}

}  // namespace platform
