// DCs and GDI objects: selection answers the previous object, stock objects, GetObjectW, deletion, and calls
// with null or stale handles that fail cleanly.
#include <gtest/gtest.h>

#include <functional>

#include "GdiTestSupport.h"

using gditest::OffscreenPicture;

TEST(GdiObjects, SelectObjectAnswersThePreviousObjectOfTheSameKind) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);

  // A new DC starts with the stock black pen and white brush, so these are what the first
  // selections hand back.
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  // The DC's initial bitmap is kept so that it can be put back below, which frees the test's
  // bitmap for deletion.
  HGDIOBJ firstBitmap = SelectObject(dc, bitmap);
  EXPECT_NE(firstBitmap, nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  // A stock pen takes the place of the test's own pen, which is handed back and can then be
  // deleted.
  EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), pen);
  EXPECT_EQ(SelectObject(dc, firstBitmap), bitmap);

  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjects, StockObjectsSurviveDeleteObject) {
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  ASSERT_NE(black, nullptr);
  // Deleting a stock object reports success but has no effect: the same handle still describes a
  // solid black brush below.
  EXPECT_TRUE(DeleteObject(black));
  LOGBRUSH record{};
  EXPECT_EQ(GetObjectW(black, sizeof(record), &record), static_cast<int>(sizeof(record)));
  EXPECT_EQ(record.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(record.lbColor, RGB(0, 0, 0));
  LOGBRUSH hollow{};
  GetObjectW(GetStockObject(NULL_BRUSH), sizeof(hollow), &hollow);
  EXPECT_EQ(hollow.lbStyle, static_cast<UINT>(BS_NULL));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetStockObject(99), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(GdiObjects, DeletedHandlesAreRefused) {
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  ASSERT_TRUE(DeleteObject(brush));
  HDC dc = CreateCompatibleDC(nullptr);
  SetLastError(0xdeadbeef);
  // A deleted handle must be recognised as stale, not merely as non-null. The second deletion
  // below fails for the same reason.
  EXPECT_EQ(SelectObject(dc, brush), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DeleteObject(brush));
  ASSERT_TRUE(DeleteDC(dc));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(GdiObjects, GetObjectDescribesDibSectionsWithTheirBits) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 30, -20, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  BITMAP record{};
  ASSERT_EQ(GetObjectW(dib, sizeof(record), &record), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(record.bmWidth, 30);
  // The header asked for -20 to get top-down rows, but the record gives the height as a positive
  // number.
  EXPECT_EQ(record.bmHeight, 20);
  EXPECT_EQ(record.bmWidthBytes, 92);  // 90 bytes padded to 4
  EXPECT_EQ(record.bmBitsPixel, 24);
  EXPECT_EQ(record.bmBits, bits);
  // With no buffer, the call answers the size the caller has to provide.
  EXPECT_EQ(GetObjectW(dib, 0, nullptr), static_cast<int>(sizeof(BITMAP)));

  HBITMAP compatible = CreateCompatibleBitmap(dc, 5, 7);
  ASSERT_EQ(GetObjectW(compatible, sizeof(record), &record), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(record.bmBitsPixel, 32);
  // A compatible bitmap has no bits for the caller to reach, so the pointer from the earlier DIB
  // record must be overwritten with null.
  EXPECT_EQ(record.bmBits, nullptr);
  HBITMAP monochrome = CreateBitmap(8, 8, 1, 1, nullptr);
  ASSERT_EQ(GetObjectW(monochrome, sizeof(record), &record), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(record.bmBitsPixel, 1);
  // 8 pixels of 1 bit fit one byte, but rows of such a bitmap are padded to 16 bits, giving 2.
  EXPECT_EQ(record.bmWidthBytes, 2);
  DeleteObject(dib);
  DeleteObject(compatible);
  DeleteObject(monochrome);
  DeleteDC(dc);
}

TEST(GdiObjects, DibSectionWithThePlainBitFieldsIsA32BitDib) {
  struct {
    BITMAPINFOHEADER header;
    // The three masks follow the header directly, where BITMAPINFO has its colour table, which is
    // why the struct can be passed by cast. Their order is red, green, blue.
    DWORD masks[3];
  } info{{sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xFF0000, 0xFF00, 0xFF}};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_NE(bits, nullptr);
  DeleteObject(dib);
  // Swapping red and blue describes a different pixel layout, which is refused rather than drawn
  // with wrong colours.
  info.masks[0] = 0xFF;
  info.masks[2] = 0xFF0000;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

struct UnsupportedDib {
  const char* name;
  BITMAPINFOHEADER header;
  // The last-error code expected for this header; it separates unsupported formats from invalid
  // sizes and from a lack of memory.
  DWORD error;
};

class GdiUnsupportedDib : public testing::TestWithParam<UnsupportedDib> {};

TEST_P(GdiUnsupportedDib, IsRefusedWithoutBits) {
  BITMAPINFO info{};
  info.bmiHeader = GetParam().header;
  // Starts as a non-null value, so the check below proves that a refused call clears the pointer.
  void* bits = reinterpret_cast<void*>(1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

// The first number is the header size, 40 bytes for a full BITMAPINFOHEADER, so 12 is too short.
// "Huge" would need 100000 * 100000 * 4 = 40000000000 bytes, far beyond 32 bits, so the size must
// not be computed in an int.
INSTANTIATE_TEST_SUITE_P(
    Headers, GdiUnsupportedDib,
    testing::Values(UnsupportedDib{"EightBits", {40, 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0}, ERROR_NOT_SUPPORTED},
                    UnsupportedDib{"Compressed", {40, 4, 4, 1, 32, 1, 0, 0, 0, 0, 0}, ERROR_NOT_SUPPORTED},
                    UnsupportedDib{"ZeroWidth", {40, 0, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, ERROR_INVALID_PARAMETER},
                    UnsupportedDib{"ZeroHeight", {40, 4, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, ERROR_INVALID_PARAMETER},
                    UnsupportedDib{"Huge", {40, 100000, 100000, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, ERROR_NOT_ENOUGH_MEMORY},
                    UnsupportedDib{"ShortHeader", {12, 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, ERROR_INVALID_PARAMETER}),
    [](const testing::TestParamInfo<UnsupportedDib>& info) { return std::string(info.param.name); });

TEST(GdiObjects, ABitmapIsSelectedIntoOneDcAtATime) {
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(first, 4, 4);
  HGDIOBJ original = SelectObject(first, bitmap);
  ASSERT_NE(original, nullptr);
  SetLastError(0xdeadbeef);
  // The bitmap is still held by the first DC. Once the original is selected back there, the same
  // call succeeds.
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SelectObject(first, original);
  EXPECT_NE(SelectObject(second, bitmap), nullptr);
  // Both DCs go first, so that none of them holds the bitmap when it is deleted.
  DeleteDC(first);
  DeleteDC(second);
  DeleteObject(bitmap);
}

TEST(GdiObjects, ColoursAndModesAnswerTheirPreviousValues) {
  OffscreenPicture picture(4, 4);
  HDC dc = picture.dc();
  // Each setter returns the value it replaces, so the first calls on a new DC reveal the defaults:
  // black text, white opaque background, BLACKONWHITE stretching and a brush origin of (0, 0).
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(SetBkColor(dc, 0x0F000F), RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(dc), 0x0F000Fu);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
  POINT previous{-1, -1};
  EXPECT_TRUE(SetBrushOrgEx(dc, 3, 4, &previous));
  EXPECT_EQ(previous.x, 0);
  EXPECT_EQ(previous.y, 0);
}

TEST(GdiObjects, DeviceCapsDescribeTheScreen) {
  // A memory DC made without a reference DC takes its capabilities from the 800 x 480 screen, not
  // from its own bitmap.
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  SetLastError(0xdeadbeef);
  // An unknown index answers 0, which could also be a real value, so the last error is what tells
  // the two apart.
  EXPECT_EQ(GetDeviceCaps(dc, 12345), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  DeleteDC(dc);
}

// Every drawing call with a null DC fails and says why; with a null object it draws nothing.
struct NullCall {
  const char* name;
  // The calls signal failure in different ways, such as FALSE, a null handle, 0 or CLR_INVALID;
  // each lambda turns its own into one bool.
  std::function<bool(HDC)> call;  // true when the call reported failure
};

class GdiNullDc : public testing::TestWithParam<NullCall> {};

TEST_P(GdiNullDc, FailsWithInvalidHandle) {
  SetLastError(0xdeadbeef);
  EXPECT_TRUE(GetParam().call(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The second half repeats the call with a DC that once existed, so a plain null check is not
  // enough to pass.
  HDC stale = CreateCompatibleDC(nullptr);
  DeleteDC(stale);
  SetLastError(0xdeadbeef);
  EXPECT_TRUE(GetParam().call(stale));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

const RECT kSomeRect{0, 0, 10, 10};

INSTANTIATE_TEST_SUITE_P(
    Calls, GdiNullDc,
    testing::Values(
        NullCall{"BitBlt", [](HDC dc) { return !BitBlt(dc, 0, 0, 4, 4, dc, 0, 0, SRCCOPY); }},
        NullCall{"PatBlt", [](HDC dc) { return !PatBlt(dc, 0, 0, 4, 4, PATCOPY); }},
        NullCall{"StretchBlt", [](HDC dc) { return !StretchBlt(dc, 0, 0, 4, 4, dc, 0, 0, 2, 2, SRCCOPY); }},
        NullCall{"FillRect", [](HDC dc) { return !FillRect(dc, &kSomeRect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }},
        NullCall{"Rectangle", [](HDC dc) { return !Rectangle(dc, 0, 0, 4, 4); }},
        NullCall{"RoundRect", [](HDC dc) { return !RoundRect(dc, 0, 0, 4, 4, 2, 2); }},
        NullCall{"LineTo", [](HDC dc) { return !LineTo(dc, 4, 4); }},
        NullCall{"SelectObject", [](HDC dc) { return SelectObject(dc, GetStockObject(BLACK_PEN)) == nullptr; }},
        NullCall{"SetTextColor", [](HDC dc) { return SetTextColor(dc, 0) == CLR_INVALID; }},
        NullCall{"GetPixel", [](HDC dc) { return GetPixel(dc, 0, 0) == CLR_INVALID; }},
        NullCall{"DrawTextW", [](HDC dc) {
          // DrawTextW takes a writable rectangle, so the shared constant is copied first.
          RECT r = kSomeRect;
          return DrawTextW(dc, u"x", 1, &r, DT_NOPREFIX) == 0;
        }},
        NullCall{"ExtTextOutW", [](HDC dc) { return !ExtTextOutW(dc, 0, 0, 0, nullptr, u"x", 1, nullptr); }},
        NullCall{"GetTextExtentPoint32W", [](HDC dc) {
          SIZE s{};
          return !GetTextExtentPoint32W(dc, u"x", 1, &s);
        }},
        NullCall{"ExtEscape", [](HDC dc) { return ExtEscape(dc, OVERLAY_ESCAPE_GETBUFFER, 0, nullptr, 0, nullptr) == 0; }},
        NullCall{"CreateCompatibleBitmap", [](HDC dc) { return CreateCompatibleBitmap(dc, 4, 4) == nullptr; }}),
    [](const testing::TestParamInfo<NullCall>& info) { return std::string(info.param.name); });

TEST(GdiObjects, NullObjectsDrawNothing) {
  OffscreenPicture picture(16, 16, RGB(10, 20, 30));
  HDC dc = picture.dc();
  SetLastError(0xdeadbeef);
  EXPECT_EQ(FillRect(dc, &kSomeRect, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(CreatePatternBrush(nullptr), nullptr);
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
  // SRCCOPY needs a source, so a null one is an error; this differs from BLACKNESS, which the
  // clipping cases draw with a null source.
  EXPECT_FALSE(BitBlt(dc, 0, 0, 8, 8, nullptr, 0, 0, SRCCOPY));
  // The hollow brush and the null pen leave everything alone.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  // Drawing with these objects still counts as success; only the pixels show that nothing was
  // painted.
  EXPECT_TRUE(Rectangle(dc, 0, 0, 16, 16));
  EXPECT_TRUE(PatBlt(dc, 0, 0, 16, 16, PATCOPY));
  EXPECT_TRUE(LineTo(dc, 15, 15));
  // 0x0A141E is the fill RGB(10, 20, 30) as at() would return it, and all 256 pixels must still
  // hold it.
  EXPECT_EQ(picture.countOf(0x0A141E), 16 * 16);
}

TEST(GdiObjects, FillRectTakesASystemColourIndexPlusOneAsABrush) {
  OffscreenPicture picture(4, 4, RGB(0, 0, 0));
  RECT all{0, 0, 4, 4};
  constexpr uintptr_t window = 5;  // COLOR_WINDOW
  // The brush parameter carries the index plus one, here 6, so that index 0 does not look like a
  // null brush. The window colour is white, so all 16 pixels change from black.
  ASSERT_EQ(FillRect(picture.dc(), &all, reinterpret_cast<HBRUSH>(window + 1)), 1);
  EXPECT_EQ(picture.countOf(0xFFFFFF), 16);
}
