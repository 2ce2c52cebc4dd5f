// Drawing from several threads at once, as the event thread paints while other threads measure text and fill
// their own bitmaps: each thread's picture comes out as drawn alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "GdiTestSupport.h"

using gditest::OffscreenPicture;

// Threads draw through GDI at the same time, and the pixels must equal what one thread alone would
// produce. The first test renders each seed on the main thread, then twenty times on a thread of
// its own with its own picture, font and brush; the second lets four threads fill separate stripes
// of one shared bitmap through the same DC. Both join their threads before comparing, so no pixel
// is read while it may still change.
TEST(GdiThreads, TextAndFillsOnSeveralThreadsMatchTheSameDrawingAlone) {
  auto draw = [](OffscreenPicture& picture, int seed) {
    LOGFONTW logFont{};
    logFont.lfHeight = -(14 + seed);
    HFONT font = CreateFontIndirectW(&logFont);
    SelectObject(picture.dc(), font);
    SetBkMode(picture.dc(), TRANSPARENT);
    HBRUSH brush = CreateSolidBrush(RGB(seed * 40, 90, 200));
    RECT box{2, 2, 60, 20};
    FillRect(picture.dc(), &box, brush);
    RECT text{0, 20, 120, 60};
    DrawTextW(picture.dc(), u"Размер 照片 size", -1, &text, DT_NOPREFIX | DT_WORDBREAK | DT_CENTER);
    SelectObject(picture.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteObject(brush);
  };
  constexpr int kThreads = 4;
  std::vector<std::vector<uint32_t>> alone;
  for (int i = 0; i < kThreads; ++i) {
    OffscreenPicture picture(120, 60);
    draw(picture, i);
    alone.push_back(picture.picture().pixels);
  }
  // Sized before the threads start, so each writes only its own element and the vector never
  // reallocates under them.
  std::vector<std::vector<uint32_t>> together(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        OffscreenPicture picture(120, 60);
        draw(picture, i);
        if (round == 19) together[i] = picture.picture().pixels;
      }
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(together[i], alone[i]) << "thread " << i;
}

TEST(GdiThreads, BlitsIntoOneBitmapFromSeveralThreadsKeepEveryStripe) {
  OffscreenPicture target(64, 64, RGB(0, 0, 0));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      OffscreenPicture source(64, 16, RGB(50 * (i + 1), 0, 0));
      for (int round = 0; round < 50; ++round) BitBlt(target.dc(), 0, i * 16, 64, 16, source.dc(), 0, 0, SRCCOPY);
    });
  for (std::thread& t : threads) t.join();
  // Samples row 5 of each 16-row stripe. Stripe 3 has red 200, which reads as 0xC80000.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(target.at(10, i * 16 + 5), static_cast<uint32_t>(50 * (i + 1)) << 16);
}
