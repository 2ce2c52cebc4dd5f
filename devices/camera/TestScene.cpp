#include "TestScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BitmapFont.h"

namespace camemu {

namespace {

constexpr int kPatchRgb[TestScene::kPatchCount][3] = {
    {220, 30, 30},  {30, 200, 40},  {30, 50, 220},   {30, 200, 210},
    {210, 40, 200}, {230, 220, 30}, {245, 245, 245}, {110, 110, 110},
};

// Gratings: periods in pixels, finest first.
constexpr int kGratingPeriods[] = {2, 3, 4, 6, 8, 16};

int scaled(double fraction, int size) {
  return static_cast<int>(fraction * size);
}

// Fills the disc row by row: half is half the chord at that height, sqrt(r * r - dy * dy), so
// radius 5 at dy 3 gives 4. The left end is rounded down to even so that it starts on the V byte
// of a chroma pair, and chroma is written on even rows only, as one chroma row serves two luma
// rows.
void drawDisc(uint8_t* frame, int width, int height, int cx, int cy, int radius, Yuv colour) {
  uint8_t* chroma = frame + static_cast<size_t>(width) * height;
  int y0 = std::max(0, cy - radius), y1 = std::min(height - 1, cy + radius);
  for (int y = y0; y <= y1; ++y) {
    int dy = y - cy;
    int half = static_cast<int>(std::sqrt(static_cast<double>(radius) * radius - dy * dy));
    int x0 = std::max(0, cx - half) & ~1, x1 = std::min(width - 1, cx + half);
    // A disc wholly beyond the side leaves no pixels; without this the memset length could go
    // negative and turn into a huge size.
    if (x1 < x0) continue;
    std::memset(frame + static_cast<size_t>(y) * width + x0, colour.y, x1 - x0 + 1);
    if ((y & 1) == 0) {
      uint8_t* pairs = chroma + static_cast<size_t>(y / 2) * width;
      for (int x = x0; x <= x1 && x + 1 < width; x += 2) {
        pairs[x] = colour.v;
        pairs[x + 1] = colour.u;
      }
    }
  }
}

}  // namespace

TestScene::TestScene(int width, int height) : m_base(width, height) {
  drawBase();
}

// Positions and sizes are made even so that a patch covers whole chroma pairs. At 2048 x 1536
// patch 0 is at (80, 1258) and measures 204 x 214; the last patch ends at 0.952 of the width.
PixelRect TestScene::patchRect(int index) const {
  const int w = width(), h = height();
  return {scaled(0.04 + index * 0.116, w) & ~1, scaled(0.82, h) & ~1, scaled(0.10, w) & ~1, scaled(0.14, h) & ~1};
}

Yuv TestScene::patchColour(int index) {
  const int* rgb = kPatchRgb[std::clamp(index, 0, kPatchCount - 1)];
  return rgbToYuv(rgb[0], rgb[1], rgb[2]);
}

PixelRect TestScene::clockRect() const {
  // Below the top eighth of the picture, where a camera's screen draws its own icons and texts over it.
  const int w = width(), h = height();
  return {scaled(0.30, w) & ~1, scaled(0.125, h) & ~1, scaled(0.36, w) & ~1, scaled(0.07, h) & ~1};
}

// Repeats the place of the first vertical grating in drawBase, the one with period 2.
PixelRect TestScene::finestGratingRect() const {
  const int w = width(), h = height();
  return {scaled(0.04, w) & ~1, scaled(0.63, h) & ~1, scaled(0.13, w) & ~1, scaled(0.07, h) & ~1};
}

void TestScene::drawBase() {
  const int w = width(), h = height();
  uint8_t* luma = m_base.luma();
  // A soft vertical gradient, blue-grey at the top to a warm grey at the bottom.
  for (int y = 0; y < h; ++y) std::memset(luma + static_cast<size_t>(y) * w, 150 - 50 * y / h, w);
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* pairs = m_base.chroma() + static_cast<size_t>(y) * w;
    uint8_t u = static_cast<uint8_t>(146 - 28 * y / (h / 2)), v = static_cast<uint8_t>(118 + 22 * y / (h / 2));
    for (int x = 0; x < w; x += 2) {
      pairs[x] = v;
      pairs[x + 1] = u;
    }
  }
  const int minSide = std::min(w, h);

  // Zone plate: local frequency rises with the radius up to one cycle in two pixels at the edge.
  {
    const int cx = scaled(0.18, w), cy = scaled(0.36, h), radius = scaled(0.17, minSide);
    // The phase k * r2 changes by 2 * k * r a pixel, which is pi at the edge: half a cycle a
    // pixel, the finest a picture can hold.
    const double k = M_PI / (2.0 * radius);
    for (int y = std::max(0, cy - radius); y < std::min(h, cy + radius); ++y) {
      for (int x = std::max(0, cx - radius); x < std::min(w, cx + radius); ++x) {
        double dx = x - cx, dy = y - cy, r2 = dx * dx + dy * dy;
        if (r2 > static_cast<double>(radius) * radius) continue;
        luma[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(128 + 110 * std::cos(k * r2));
      }
    }
  }
  // Star of 36 spokes: the spokes merge towards the centre at a scale set by the lens and the zoom.
  {
    const int cx = scaled(0.50, w), cy = scaled(0.38, h), radius = scaled(0.18, minSide);
    for (int y = std::max(0, cy - radius); y < std::min(h, cy + radius); ++y) {
      for (int x = std::max(0, cx - radius); x < std::min(w, cx + radius); ++x) {
        double dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy > static_cast<double>(radius) * radius) continue;
        // Each half-wave of the sine spans 5 degrees, giving 36 light and 36 dark sectors.
        luma[static_cast<size_t>(y) * w + x] = std::sin(36.0 * std::atan2(dy, dx)) > 0 ? 235 : 20;
      }
    }
  }
  // Lettering at several sizes.
  {
    const int x = scaled(0.70, w), y0 = scaled(0.16, h);
    const int unit = std::max(1, minSide / 400);
    m_base.fillRect({x - 4 * unit, y0 - 4 * unit, scaled(0.29, w), scaled(0.40, h)}, {235, 128, 128});
    const char* lines[] = {"TAVELO T1 TEST CHART", "0123456789 ABCDEFGHIJ", "KLMNOPQRST UVWXYZ", "FOCUS ZOOM QUALITY"};
    int y = y0;
    // The largest lettering just fits the panel; each block below is smaller, down to single pixels.
    const int panelWidth = scaled(0.28, w);
    // lines[1] has the most characters, 21, so its width sets the scale; the division rounds down,
    // and a narrow panel still gets scale 1.
    int largest = std::max(1, panelWidth / BitmapFont::textWidth(lines[1], 1));
    for (int scale : {largest, std::max(1, largest * 2 / 3), std::max(1, largest / 2), unit, 1}) {
      for (const char* line : lines) {
        // This leaves only the current size; the smaller ones that follow may still fit in the
        // space left.
        if (y + BitmapFont::textHeight(scale) >= y0 + scaled(0.38, h)) break;
        BitmapFont::draw(m_base, x, y, scale, line, {16, 128, 128});
        y += BitmapFont::textHeight(scale) + 2 * scale;
      }
    }
  }
  // Gratings: vertical lines above, horizontal ones below, from 1-pixel lines to 8-pixel bars.
  {
    const int y0 = scaled(0.63, h), gh = scaled(0.07, h), gw = scaled(0.13, w);
    m_base.fillRect({0, y0 & ~1, w, 2 * gh + 2}, {128, 128, 128});
    for (int i = 0; i < 6; ++i) {
      const int period = kGratingPeriods[i];
      const int x0 = (scaled(0.04, w) + i * scaled(0.155, w)) & ~1;
      const int x1 = std::min(w, x0 + gw);
      for (int y = y0; y < std::min(h, y0 + gh); ++y) {
        uint8_t* row = luma + static_cast<size_t>(y) * w;
        // period / 2 rounds down, so period 3 draws one light pixel and two dark ones, and period
        // 16 draws bars of 8.
        for (int x = x0; x < x1; ++x) row[x] = ((x - x0) % period) < period / 2 ? 230 : 25;
      }
      for (int y = y0 + gh + 2; y < std::min(h, y0 + 2 * gh + 2); ++y) {
        bool ink = ((y - y0) % period) < period / 2;
        std::memset(luma + static_cast<size_t>(y) * w + x0, ink ? 230 : 25, std::max(0, x1 - x0));
      }
    }
  }
  // Colour patches on a black strip.
  {
    m_base.fillRect({0, scaled(0.80, h), w, scaled(0.18, h)}, {16, 128, 128});
    for (int i = 0; i < kPatchCount; ++i) m_base.fillRect(patchRect(i), patchColour(i));
  }
}

void TestScene::render(uint64_t timeMs, Nv21Image& frame) const {
  if (frame.width() != width() || frame.height() != height()) frame.resize(width(), height());
  render(timeMs, frame.data());
}

TestScene::Disc TestScene::disc(uint64_t timeMs, int index) const {
  const int w = width(), h = height();
  // Three discs on slow figure-of-eight paths between the charts and the gratings.
  const double t = static_cast<double>(timeMs) / 1000.0;
  const double phase = t * (0.6 + 0.25 * index) + index * 2.1;
  return {static_cast<int>(w * (0.5 + 0.42 * std::sin(phase))), static_cast<int>(h * (0.56 + 0.02 * std::sin(2 * phase))),
          std::max(4, std::min(w, h) / 18)};
}

void TestScene::render(uint64_t timeMs, uint8_t* frame) const {
  std::memcpy(frame, m_base.data(), m_base.size());
  drawMovingParts(timeMs, frame);
}

void TestScene::renderOver(uint64_t previousTimeMs, uint64_t timeMs, uint8_t* frame) const {
  const int w = width(), h = height();
  const uint8_t* base = m_base.data();
  uint8_t* chroma = frame + static_cast<size_t>(w) * h;
  const uint8_t* baseChroma = base + static_cast<size_t>(w) * h;
  // The discs where they were go back to the chart; the clock's plate is drawn over whole anyway.
  for (int i = 0; i < 3; ++i) {
    const PixelRect box = discBox(disc(previousTimeMs, i));
    if (box.width <= 0 || box.height <= 0) continue;
    for (int y = box.y; y < box.y + box.height; ++y) {
      const size_t at = static_cast<size_t>(y) * w + box.x;
      std::memcpy(frame + at, base + at, static_cast<size_t>(box.width));
    }
    for (int y = box.y / 2; y < (box.y + box.height + 1) / 2; ++y) {
      const size_t at = static_cast<size_t>(y) * w + box.x;
      std::memcpy(chroma + at, baseChroma + at, static_cast<size_t>(box.width));
    }
  }
  drawMovingParts(timeMs, frame);
}

PixelRect TestScene::discBox(const Disc& d) const {
  // What drawing the disc touches: its rows, and its columns from an even one to the chroma pair past its edge.
  const int x0 = std::max(0, d.x - d.radius) & ~1, x1 = std::min(width(), d.x + d.radius + 3);
  const int y0 = std::max(0, d.y - d.radius) & ~1, y1 = std::min(height(), d.y + d.radius + 2);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void TestScene::changedAreas(uint64_t previousTimeMs, uint64_t timeMs, std::vector<PixelRect>& areas) const {
  areas.clear();
  for (int i = 0; i < 3; ++i) {
    areas.push_back(discBox(disc(previousTimeMs, i)));
    areas.push_back(discBox(disc(timeMs, i)));
  }
  areas.push_back(clockRect());
}

void TestScene::drawMovingParts(uint64_t timeMs, uint8_t* frame) const {
  const int w = width(), h = height();
  const Yuv colours[3] = {rgbToYuv(240, 120, 20), rgbToYuv(40, 160, 240), rgbToYuv(250, 250, 250)};
  for (int i = 0; i < 3; ++i) {
    const Disc d = disc(timeMs, i);
    drawDisc(frame, w, h, d.x, d.y, d.radius, colours[i]);
  }
  // The clock: device time as hours, minutes, seconds and hundredths, on a dark plate.
  const PixelRect clock = clockRect();
  uint8_t* chroma = frame + static_cast<size_t>(w) * h;
  const int plateWidth = std::min(clock.width, w - clock.x);
  for (int y = clock.y; y < std::min(h, clock.y + clock.height); ++y) {
    std::memset(frame + static_cast<size_t>(y) * w + clock.x, 24, plateWidth);
    if ((y & 1) == 0) std::memset(chroma + static_cast<size_t>(y / 2) * w + clock.x, 128, plateWidth);
  }
  char text[32];
  const unsigned long long totalCentis = timeMs / 10;
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%02llu", (totalCentis / 360000) % 100,
                (totalCentis / 6000) % 60, (totalCentis / 100) % 60, totalCentis % 100);
  int scale = std::max(1, clock.height * 6 / 10 / BitmapFont::kGlyphHeight);
  while (scale > 1 && BitmapFont::textWidth(text, scale) > clock.width) --scale;
  int textX = clock.x + (clock.width - BitmapFont::textWidth(text, scale)) / 2;
  int textY = clock.y + (clock.height - BitmapFont::textHeight(scale)) / 2;
  BitmapFont::draw(frame, w, h, textX, textY, scale, text, {235, 128, 128});
}

}  // namespace camemu
