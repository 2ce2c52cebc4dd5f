// The imaging library through COM: decoding PNG with alpha and JPEG, pictures read in place, ARGB bitmaps and
// their locks, thumbnails, drawing into a DC, and refused input.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>
#include <platform/imaging.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "imaging/Decoder.h"
#include "internal/Device.h"

using imagingtest::makeJpeg;
using imagingtest::makePng;

namespace {

// Gives the test process a device root of its own: a new temporary folder, set before the first
// test and removed after the last. Device paths such as \My Documents\two.png resolve below it, so
// a test can place a file through s_root and open it by its device path.
class FreshDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "imaging-device-XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own storage, so the folder's real name is
    // known only after this call and s_root is taken from the changed string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    s_root = pattern;
    platform::setDeviceRootForTesting(s_root);
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a failed clean-up does not fail the run.
    std::error_code ignored;
    std::filesystem::remove_all(s_root, ignored);
  }
  static std::filesystem::path s_root;
};
std::filesystem::path FreshDevice::s_root;
// Registered while statics are initialised, before the tests run. The framework takes ownership of
// the environment, so nothing here deletes it.
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new FreshDevice);

// Releases a COM object at the end of a scope.
template <class T>
struct Held {
  // The one reference this holder releases; null means there is nothing to release.
  T* object = nullptr;
  ~Held() {
    if (object) object->Release();
  }
  // Gives a COM out parameter the slot to fill. It does not release what the slot already holds,
  // so use it only while the holder is empty.
  T** out() { return &object; }
  T* operator->() const { return object; }
  explicit operator bool() const { return object != nullptr; }
};

// Initialises COM and creates a factory anew for each test, so no test depends on references or
// objects left by another.
class Imaging : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK, not S_FALSE, is demanded: S_FALSE would mean COM was already initialised on this
    // thread, so an earlier test did not balance its call.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(factory.out())),
              S_OK);
    ASSERT_TRUE(factory);
  }
  void TearDown() override { CoUninitialize(); }

  // The picture's pixels as an ARGB bitmap of its own size.
  std::vector<uint32_t> pixelsOf(IImage* image, UINT width = 0, UINT height = 0) {
    Held<IBitmapImage> bitmap;
    EXPECT_EQ(factory->CreateBitmapFromImage(image, width, height, PixelFormat32bppARGB, InterpolationHintDefault,
                                             bitmap.out()),
              S_OK);
    // The failure is already recorded; returning no pixels keeps the caller from locking a null
    // bitmap and makes its comparison fail instead of crashing.
    if (!bitmap) return {};
    BitmapData data{};
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    std::vector<uint32_t> out;
    for (UINT y = 0; y < data.Height; ++y) {
      // Stride counts bytes, so the row offset is added to a byte pointer before the cast to
      // pixels. Only Width pixels are copied from each row, so padding at the end of a row would
      // not reach the result.
      const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data.Scan0) + y * data.Stride);
      out.insert(out.end(), row, row + data.Width);
    }
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
    return out;
  }

  Held<IImagingFactory> factory;
};

// A 32-bit DIB section selected into a memory DC, filled with one colour.
class Canvas {
 public:
  Canvas(int width, int height, uint32_t fill) : m_width(width) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the section top-down: row 0 is the top one, which is what the index
    // y * width + x in at() relies on. Rows of 32-bit pixels need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<uint32_t*>(bits);
    // The DC's first bitmap is kept because it must be selected again before this one can be
    // deleted.
    m_previous = SelectObject(m_dc, m_bitmap);
    for (int i = 0; i < width * height; ++i) m_bits[i] = fill;
  }
  ~Canvas() {
    // The order matters: a bitmap still selected into a DC must not be deleted, so it is swapped
    // out first and the DC goes last.
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC dc() const { return m_dc; }
  // The high byte of a 32-bit BI_RGB pixel carries no colour, and drawing may leave anything
  // there, so it is masked off before a comparison.
  uint32_t at(int x, int y) const { return m_bits[y * m_width + x] & 0xFFFFFFu; }

 private:
  int m_width;
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_previous;
  uint32_t* m_bits;
};

// One colour byte of a 0xAARRGGBB pixel: shift 16 is red, 8 green, 0 blue, so channel(0xFF20A0E0,
// 8) is 0xA0. The result is signed so that two channels can be subtracted.
int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

TEST_F(Imaging, ThePngDecoderKeepsEachPixelsStraightAlpha) {
  // The values would not survive a trip through premultiplied alpha: 0x000000FF keeps its blue at
  // alpha 0, where multiplying would leave 0x00000000.
  const std::vector<uint32_t> pixels = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0x40123456u,
                                        0xFFFFFFFFu, 0xC0808080u, 0x01FF00FFu, 0xFF000000u};
  std::string png = makePng(pixels, 4, 2, 6, 3780);  // 3780 pixels a metre is 96 dpi
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone,
                                           image.out()),
            S_OK);
  ImageInfo info{};
  ASSERT_EQ(image->GetImageInfo(&info), S_OK);
  EXPECT_EQ(info.RawDataFormat, ImageFormatPNG);
  EXPECT_EQ(info.PixelFormat, static_cast<PixelFormat>(PixelFormat32bppARGB));
  EXPECT_EQ(info.Width, 4u);
  EXPECT_EQ(info.Height, 2u);
  // 3780 pixels a metre times 0.0254 is 96.012, hence a tolerance rather than an exact 96.
  EXPECT_NEAR(info.Xdpi, 96.0, 0.1);
  EXPECT_NEAR(info.Ydpi, 96.0, 0.1);
  EXPECT_TRUE(info.Flags & ImageFlagsHasAlpha);
  EXPECT_EQ(pixelsOf(image.object), pixels);
}

// A grey level goes into all three colour channels with full alpha, so 128 becomes 0xFF808080. A
// palette index becomes its entry's colour, and entry 0 keeps its green under alpha 0: 0x0000FF00.
TEST_F(Imaging, GreyAndPalettePngsBecomeArgb) {
  std::string grey = imagingtest::makeGreyPng({0, 128, 255}, 3, 1);
  Held<IImage> greyImage;
  ASSERT_EQ(factory->CreateImageFromBuffer(grey.data(), static_cast<UINT>(grey.size()), BufferDisposalFlagNone,
                                           greyImage.out()),
            S_OK);
  EXPECT_EQ(pixelsOf(greyImage.object), (std::vector<uint32_t>{0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}));

  std::string palette = imagingtest::makePalettePng({0, 1, 2, 1}, {0x00FF00u, 0x102030u, 0xFF8000u}, 2, 2);
  Held<IImage> paletteImage;
  ASSERT_EQ(factory->CreateImageFromBuffer(palette.data(), static_cast<UINT>(palette.size()),
                                           BufferDisposalFlagNone, paletteImage.out()),
            S_OK);
  ImageInfo info{};
  ASSERT_EQ(paletteImage->GetImageInfo(&info), S_OK);
  // The palette's indices carry no alpha themselves; the flag has to come from the transparent
  // first entry.
  EXPECT_TRUE(info.Flags & ImageFlagsHasAlpha);
  EXPECT_EQ(pixelsOf(paletteImage.object),
            (std::vector<uint32_t>{0x0000FF00u, 0xFF102030u, 0xFFFF8000u, 0xFF102030u}));
}

// The colours change at column 8, on the border of JPEG's 8 x 8 blocks, so neither half has an
// edge inside a brightness block.
TEST_F(Imaging, TheJpegDecoderGivesOpaqueColours) {
  std::vector<uint32_t> pixels(16 * 8, 0xFFC02040u);
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x) pixels[y * 16 + x] = 0xFF20A0E0u;
  std::string jpeg = makeJpeg(pixels, 16, 8);
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromBuffer(jpeg.data(), static_cast<UINT>(jpeg.size()), BufferDisposalFlagNone,
                                           image.out()),
            S_OK);
  ImageInfo info{};
  ASSERT_EQ(image->GetImageInfo(&info), S_OK);
  EXPECT_EQ(info.RawDataFormat, ImageFormatJPEG);
  EXPECT_EQ(info.Width, 16u);
  EXPECT_EQ(info.Height, 8u);
  EXPECT_FALSE(info.Flags & ImageFlagsHasAlpha);
  std::vector<uint32_t> decoded = pixelsOf(image.object);
  ASSERT_EQ(decoded.size(), pixels.size());
  // Two probes lie in each half, at columns 0, 2, 12 and 15, away from the colour change at column
  // 8. JPEG is lossy, so each channel may be off by up to 8, but alpha must be exactly 0xFF.
  for (int probe : {0, 3 * 16 + 2, 5 * 16 + 12, 7 * 16 + 15}) {
    SCOPED_TRACE(probe);
    EXPECT_EQ(decoded[probe] >> 24, 0xFFu);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(decoded[probe], shift), channel(pixels[probe], shift), 8);
  }
}

TEST_F(Imaging, APictureFromABufferReadsTheCallersBytesInPlace) {
  // Two stored (uncompressed) pictures of one size are files of one length, so one can replace the other in
  // the caller's buffer before the picture is first decoded.
  std::string red = makePng(std::vector<uint32_t>(9, 0xFFFF0000u), 3, 3, 0);
  std::string blue = makePng(std::vector<uint32_t>(9, 0xFF0000FFu), 3, 3, 0);
  // The copy below writes blue.size() bytes into a buffer sized for red, and the picture was
  // created with red's length, so the test cannot go on with unequal sizes.
  ASSERT_EQ(red.size(), blue.size());
  std::vector<char> buffer(red.begin(), red.end());
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromBuffer(buffer.data(), static_cast<UINT>(buffer.size()), BufferDisposalFlagNone,
                                           image.out()),
            S_OK);
  // Written after the picture is created but before its pixels are asked for. A factory that
  // copied the bytes or decoded them at creation would still give red below.
  std::memcpy(buffer.data(), blue.data(), blue.size());
  EXPECT_EQ(pixelsOf(image.object), std::vector<uint32_t>(9, 0xFF0000FFu));
}

TEST_F(Imaging, APictureFileIsReadFromItsDevicePath) {
  std::vector<uint32_t> pixels = {0xFF112233u, 0x80445566u};
  std::filesystem::path host = FreshDevice::s_root / "root" / "My Documents" / "two.png";
  std::filesystem::create_directories(host.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the factory opens it.
  std::ofstream(host, std::ios::binary) << makePng(pixels, 2, 1);
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromFile(u"\\My Documents\\two.png", image.out()), S_OK);
  EXPECT_EQ(pixelsOf(image.object), pixels);

  // A plain pointer with a recognisable wrong value shows that a failed call writes null. In a
  // Held, a value left unchanged would be released as if it were an object.
  IImage* missing = reinterpret_cast<IImage*>(0x1);
  EXPECT_TRUE(FAILED(factory->CreateImageFromFile(u"\\My Documents\\none.png", &missing)));
  EXPECT_EQ(missing, nullptr);
}

TEST_F(Imaging, TheLastReleaseFreesAnObject) {
  std::string png = makePng({0xFF000000u}, 1, 1);
  IImage* image = nullptr;
  ASSERT_EQ(factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone, &image),
            S_OK);
  // Creation hands over one reference, AddRef makes two and the successful QueryInterface three.
  // The refused one must add none, so the releases count down 2, 1, 0.
  EXPECT_EQ(image->AddRef(), 2u);
  IImage* again = nullptr;
  ASSERT_EQ(image->QueryInterface(IID_IImage, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again, image);
  IBitmapImage* notABitmap = reinterpret_cast<IBitmapImage*>(0x1);
  EXPECT_EQ(image->QueryInterface(IID_IBitmapImage, reinterpret_cast<void**>(&notABitmap)), E_NOINTERFACE);
  EXPECT_EQ(notABitmap, nullptr);
  EXPECT_EQ(again->Release(), 2u);
  EXPECT_EQ(image->Release(), 1u);
  EXPECT_EQ(image->Release(), 0u);

  // The fixture holds the factory's only reference, so a count of exactly 2 also shows that the
  // picture made and freed above left none behind.
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
}

TEST_F(Imaging, BitmapLocksGiveArgbRowsAndOneLockAtATime) {
  std::vector<uint32_t> pixels(6 * 4);
  // Each pixel holds its own index, so a value read through a lock tells its row and column: 8 is
  // row 1, column 2.
  for (int i = 0; i < 24; ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  std::string png = makePng(pixels, 6, 4);
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone,
                                           image.out()),
            S_OK);
  Held<IBitmapImage> bitmap;
  ASSERT_EQ(factory->CreateBitmapFromImage(image.object, 0, 0, PixelFormat32bppARGB, InterpolationHintDefault,
                                           bitmap.out()),
            S_OK);
  SIZE size{};
  ASSERT_EQ(bitmap->GetSize(&size), S_OK);
  EXPECT_EQ(size.cx, 6);
  EXPECT_EQ(size.cy, 4);

  BitmapData data{};
  // The two refused locks must not count as taken, or the valid one further down would fail.
  EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data),
            HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  // The right edge 7 lies past the bitmap's width of 6; the rectangle is refused, not clipped.
  RECT outside{4, 0, 7, 2};
  EXPECT_EQ(bitmap->LockBits(&outside, ImageLockModeRead, PixelFormat32bppARGB, &data), E_INVALIDARG);

  RECT part{2, 1, 5, 3};
  ASSERT_EQ(bitmap->LockBits(&part, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
  EXPECT_EQ(data.Width, 3u);
  EXPECT_EQ(data.Height, 2u);
  // A lock on a part points into the whole bitmap's rows: the stride stays 24 bytes, not the 12 of
  // three pixels. So first[0] is pixel (2, 1) with index 8, and first[6 + 2], a row down and two
  // to the right, is pixel (4, 2) with index 16.
  EXPECT_EQ(data.Stride, 6 * 4);
  EXPECT_EQ(data.PixelFormat, static_cast<PixelFormat>(PixelFormat32bppARGB));
  const uint32_t* first = static_cast<const uint32_t*>(data.Scan0);
  EXPECT_EQ(first[0], 0xFF000000u | (1 * 6 + 2));
  EXPECT_EQ(first[6 + 2], 0xFF000000u | (2 * 6 + 4));
  BitmapData second{};
  // A second lock is refused even though both only read. It goes through once the first is undone,
  // and an unlock without a lock is E_INVALIDARG.
  EXPECT_TRUE(FAILED(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &second)));
  EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
  EXPECT_EQ(bitmap->UnlockBits(&data), E_INVALIDARG);
  EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &second), S_OK);
  EXPECT_EQ(bitmap->UnlockBits(&second), S_OK);
}

TEST_F(Imaging, ANewBitmapIsTransparentAndWritable) {
  Held<IBitmapImage> bitmap;
  // The refused call must leave the holder empty, since the next line fills the same one.
  EXPECT_EQ(factory->CreateNewBitmap(4, 4, PixelFormat24bppRGB, bitmap.out()), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  ASSERT_EQ(factory->CreateNewBitmap(3, 2, PixelFormat32bppARGB, bitmap.out()), S_OK);
  BitmapData data{};
  ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
  uint32_t* pixels = static_cast<uint32_t*>(data.Scan0);
  EXPECT_EQ(pixels[0], 0u);
  // Index 5 is the last pixel of the 3 x 2 bitmap, row 1, column 2, with rows three pixels apart.
  // Its neighbour at index 4 stays untouched and must read as transparent below.
  pixels[5] = 0xFFABCDEFu;
  ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
  Held<IImage> asImage;
  // Both interfaces belong to one bitmap, so what was written through the lock must show when it
  // is read as a picture.
  ASSERT_EQ(bitmap->QueryInterface(IID_IImage, reinterpret_cast<void**>(asImage.out())), S_OK);
  std::vector<uint32_t> copy = pixelsOf(asImage.object);
  ASSERT_EQ(copy.size(), 6u);
  EXPECT_EQ(copy[5], 0xFFABCDEFu);
  EXPECT_EQ(copy[4], 0u);
}

TEST_F(Imaging, ThumbnailsAndScaledBitmapsAverageWhatTheyShrink) {
  // 4 x 4 of four 2 x 2 blocks; the top-right block is half transparent white and half opaque red.
  std::vector<uint32_t> pixels = {
      0xFF000000u, 0xFF000000u, 0x00FFFFFFu, 0xFFFF0000u,  //
      0xFF000000u, 0xFF000000u, 0x00FFFFFFu, 0xFFFF0000u,  //
      0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu,  //
      0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu,
  };
  std::string png = makePng(pixels, 4, 4);
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone,
                                           image.out()),
            S_OK);
  Held<IImage> thumbnail;
  ASSERT_EQ(image->GetThumbnail(2, 2, thumbnail.out()), S_OK);
  ImageInfo info{};
  ASSERT_EQ(thumbnail->GetImageInfo(&info), S_OK);
  EXPECT_EQ(info.Width, 2u);
  EXPECT_EQ(info.Height, 2u);
  std::vector<uint32_t> small = pixelsOf(thumbnail.object);
  ASSERT_EQ(small.size(), 4u);
  EXPECT_EQ(small[0], 0xFF000000u);
  // Alpha is the plain mean, (0 + 0 + 255 + 255) / 4 = 127.5, rounded to 0x80. Colour is weighted
  // by alpha, so only the two red pixels count; an unweighted mean would put about 127 into green
  // and blue.
  EXPECT_EQ(small[1], 0x80FF0000u);  // the transparent pixels lend no white
  EXPECT_EQ(small[2], 0xFF00FF00u);
  EXPECT_EQ(small[3], 0xFF0000FFu);
  Held<IBitmapImage> asBitmap;
  EXPECT_EQ(thumbnail->QueryInterface(IID_IBitmapImage, reinterpret_cast<void**>(asBitmap.out())), S_OK);

  // Enlarging is checked only for its pixel count, 8 x 8.
  EXPECT_EQ(pixelsOf(image.object, 8, 8).size(), 64u);
}

// A JPEG's thumbnail is decoded at the nearest DCT scale above it and shrunk the rest of the way; it must match
// the thumbnail shrunk from the whole decoded picture.
struct ThumbnailSize {
  const char* name;
  UINT width;
  UINT height;
};

// Makes one JPEG's thumbnail by two routes for each size in the parameter list, so that the scaled
// decode can be measured against the full one.
class JpegThumbnail : public Imaging, public ::testing::WithParamInterface<ThumbnailSize> {
 protected:
  // 1024 x 768: smooth ramps, hard edges and a one-pixel checkerboard, the worst case for a shortcut.
  static std::string picture() {
    std::vector<uint32_t> pixels(1024 * 768);
    for (uint32_t y = 0; y < 768; ++y)
      for (uint32_t x = 0; x < 1024; ++x) {
        // Red runs from 0 to 255 across the width and green down the height, while blue jumps
        // between 30 and 220 in squares of 64 pixels. The line below overwrites the bottom right
        // corner with the checkerboard.
        uint32_t red = x * 255 / 1023, green = y * 255 / 767, blue = ((x / 64 + y / 64) % 2) ? 220 : 30;
        if (x >= 700 && y >= 500) red = green = blue = ((x + y) % 2) ? 255 : 0;
        pixels[y * 1024 + x] = 0xFF000000u | red << 16 | green << 8 | blue;
      }
    return makeJpeg(pixels, 1024, 768, 90);
  }
  // Each call creates a new picture, so a decode from an earlier call cannot serve this one. With
  // decodeWholeFirst the pixels are read in full before the thumbnail is asked of the same object,
  // which makes it the reference route. On an early return info stays as the caller set it.
  std::vector<uint32_t> thumbnail(const std::string& jpeg, bool decodeWholeFirst, ImageInfo* info) {
    Held<IImage> image;
    EXPECT_EQ(factory->CreateImageFromBuffer(jpeg.data(), static_cast<UINT>(jpeg.size()), BufferDisposalFlagNone,
                                             image.out()),
              S_OK);
    if (!image) return {};
    if (decodeWholeFirst) {
      EXPECT_EQ(pixelsOf(image.object).size(), 1024u * 768);
    }
    Held<IImage> small;
    EXPECT_EQ(image->GetThumbnail(GetParam().width, GetParam().height, small.out()), S_OK);
    if (!small) return {};
    EXPECT_EQ(small->GetImageInfo(info), S_OK);
    return pixelsOf(small.object);
  }
};

TEST_P(JpegThumbnail, MatchesTheThumbnailOfTheWholePicture) {
  const std::string jpeg = picture();
  ImageInfo direct{}, whole{};
  std::vector<uint32_t> scaled = thumbnail(jpeg, false, &direct);
  std::vector<uint32_t> reference = thumbnail(jpeg, true, &whole);
  EXPECT_EQ(direct.Width, GetParam().width);
  EXPECT_EQ(direct.Height, GetParam().height);
  // The reported resolution must not depend on the scale at which the JPEG was decoded.
  EXPECT_DOUBLE_EQ(direct.Xdpi, whole.Xdpi);
  EXPECT_DOUBLE_EQ(direct.Ydpi, whole.Ydpi);
  // These size checks stop the test before the loop could index past the end of either picture.
  ASSERT_EQ(scaled.size(), static_cast<size_t>(GetParam().width) * GetParam().height);
  ASSERT_EQ(reference.size(), scaled.size());
  uint64_t total = 0;
  int worst = 0;
  for (size_t i = 0; i < scaled.size(); ++i) {
    EXPECT_EQ(scaled[i] >> 24, 0xFFu);
    for (int shift : {0, 8, 16}) {
      int difference = std::abs(channel(scaled[i], shift) - channel(reference[i], shift));
      total += static_cast<uint64_t>(difference);
      worst = std::max(worst, difference);
    }
  }
  // Measured: at most 1.2 on average and 26 at the hard edges, where the two ways round differ a little.
  EXPECT_LT(static_cast<double>(total) / static_cast<double>(scaled.size() * 3), 2.0);
  EXPECT_LT(worst, 40);
}

// The source is 1024 x 768. 256 x 192 is exactly a quarter, 320 x 240 lies between a quarter and a
// half, and 100 x 75 is below an eighth (128 x 96). 1024 x 600 leaves no room to reduce the width,
// and in 500 x 100 the width needs nearly a half where the height would do with a quarter. Names
// become part of the test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegThumbnail,
                         ::testing::Values(ThumbnailSize{"AQuarterExactly", 256, 192},
                                           ThumbnailSize{"BetweenTwoScales", 320, 240},
                                           ThumbnailSize{"BelowAnEighth", 100, 75},
                                           ThumbnailSize{"OneSideOnly", 1024, 600},
                                           ThumbnailSize{"OutOfProportion", 500, 100},
                                           ThumbnailSize{"OnePixel", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the upper row the left target pixel takes all of the black one and half of the white: (0 * 1
// + 255 * 0.5) / 1.5 = 85, or 0x55. In the lower row the same weights apply to alpha, 255 * 0.5 /
// 1.5 = 85, while the colour stays pure blue.
TEST_F(Imaging, AShrinkByAFractionTakesAPartOfThePixelsOnTheBorder) {
  // Three pixels into two: each target pixel covers one and a half of them, half of the white one.
  std::string png = makePng({0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0x00000000u, 0xFF0000FFu, 0xFF0000FFu}, 3, 2);
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone,
                                           image.out()),
            S_OK);
  // Below, the transparent pixel lends no colour, and the one and a half it covers keep a third of the alpha.
  EXPECT_EQ(pixelsOf(image.object, 2, 2),
            (std::vector<uint32_t>{0xFF555555u, 0xFF555555u, 0x550000FFu, 0xFF0000FFu}));
}

TEST_F(Imaging, DrawBlendsTheAlphaOverTheDc) {
  std::vector<uint32_t> pixels = {0xFFFF0000u, 0x800000FFu, 0x00000000u, 0xFF00FF00u};
  std::string png = makePng(pixels, 2, 2);
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone,
                                           image.out()),
            S_OK);
  Canvas canvas(6, 6, 0xFFFFFFu);
  // Right and bottom are exclusive, so the picture covers columns and rows 1 and 2; (0, 0) and (3,
  // 3) lie just outside and must stay white.
  RECT destination{1, 1, 3, 3};
  ASSERT_EQ(image->Draw(canvas.dc(), &destination, nullptr), S_OK);
  EXPECT_EQ(canvas.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(1, 1), 0xFF0000u);
  uint32_t blended = canvas.at(2, 1);
  // Alpha 0x80 leaves 127/255 of the white, so red and green come to about 127. Blue is full in
  // both the picture and the background and stays 0xFF.
  EXPECT_NEAR(channel(blended, 16), 127, 2);
  EXPECT_NEAR(channel(blended, 8), 127, 2);
  EXPECT_EQ(channel(blended, 0), 0xFF);
  EXPECT_EQ(canvas.at(1, 2), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(2, 2), 0x00FF00u);
  EXPECT_EQ(canvas.at(3, 3), 0xFFFFFFu);
}

// The source edges are whole hundredths: 2540 / 96 gives 26 and 3 * 2540 / 96 + 1 gives 80.
// Converted back at 96 dpi they are 0.98 and 3.02 pixels, which must be taken as 1 and 3 for the
// two target pixels to be pure green and blue.
TEST_F(Imaging, DrawTakesTheSourceRectangleInHundredthsOfAMillimetre) {
  std::vector<uint32_t> pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u};
  std::string png = makePng(pixels, 4, 1, 6, 3780);
  Held<IImage> image;
  ASSERT_EQ(factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone,
                                           image.out()),
            S_OK);
  SIZE physical{};
  ASSERT_EQ(image->GetPhysicalDimension(&physical), S_OK);
  EXPECT_NEAR(physical.cx, 4 * 2540 / 96, 1);
  // Pixels 1 and 2 of the row: 1 to 3 pixels at 96 dpi.
  RECT source{2540 / 96, 0, 3 * 2540 / 96 + 1, 2540 / 96};
  Canvas canvas(4, 1, 0xFFFFFFu);
  RECT destination{0, 0, 2, 1};
  ASSERT_EQ(image->Draw(canvas.dc(), &destination, &source), S_OK);
  EXPECT_EQ(canvas.at(0, 0), 0x00FF00u);
  EXPECT_EQ(canvas.at(1, 0), 0x0000FFu);
  EXPECT_EQ(canvas.at(2, 0), 0xFFFFFFu);
  EXPECT_EQ(image->Draw(canvas.dc(), nullptr, nullptr), E_INVALIDARG);
}

struct BadPicture {
  const char* name;
  std::string bytes;
};

std::string pngWithSize(uint32_t width, uint32_t height) {
  std::string png = makePng({0xFF000000u}, 1, 1);
  // The IHDR chunk's width and height follow the signature, its length and its type.
  for (int i = 0; i < 4; ++i) {
    // PNG stores numbers with the high byte first: 16384 is written as 00 00 40 00 at offsets 16
    // to 19. The 16 is 8 bytes of signature plus 4 of length and 4 of type.
    png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  return png;
}

// A small JPEG whose frame header claims another size: its data end long before such a picture would.
std::string jpegWithSize(uint16_t width, uint16_t height) {
  std::string jpeg = makeJpeg(std::vector<uint32_t>(16 * 16, 0xFF808080u), 16, 16);
  // FF C0 marks a baseline frame header. Two bytes of length and one of precision follow it, so
  // the height starts at offset 5 and the width at 7, high byte first. Without the marker the
  // offsets would mean nothing, so the file is returned unchanged.
  size_t frame = jpeg.find("\xFF\xC0");
  if (frame == std::string::npos) return jpeg;
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

// A file that claims the largest picture allowed but holds a few bytes: the decode fails without keeping (or
// first taking) the claimed picture's memory.
struct ClaimedPicture {
  const char* name;
  std::string bytes;
};

// Calls the decoder directly rather than through COM, because the pixel vector and its capacity
// cannot be seen through the interfaces.
class OversizedClaim : public ::testing::TestWithParam<ClaimedPicture> {};

TEST_P(OversizedClaim, FailsAndKeepsNoPixelMemory) {
  const std::string& bytes = GetParam().bytes;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  platform::imaging::PictureHeader header;
  // The header has to be accepted; otherwise the refusal would come before the decode this test is
  // about.
  ASSERT_TRUE(platform::imaging::readHeader(data, bytes.size(), &header));
  ASSERT_EQ(static_cast<uint64_t>(header.width) * header.height, 16384ull * 2048) << "the claim is within the limit";
  std::vector<uint32_t> pixels;
  EXPECT_FALSE(platform::imaging::decodePicture(data, bytes.size(), header, &pixels));
  EXPECT_TRUE(pixels.empty());
  // An empty vector can still own its storage, so the capacity is checked as well. The claimed
  // 33,554,432 pixels would take 128 MB.
  EXPECT_EQ(pixels.capacity(), 0u) << "a failed decode keeps " << pixels.capacity() * 4 << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Pictures, OversizedClaim,
                         ::testing::Values(ClaimedPicture{"Png", pngWithSize(16384, 2048)},
                                           ClaimedPicture{"Jpeg", jpegWithSize(16384, 2048)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart to the refusals: a tiny file for a large picture is not proof of a false claim,
// since one flat colour packs very well.
TEST(OversizedClaim, AWholeLargePictureStillDecodes) {
  // 4096 x 2048 of one colour: a few kilobytes of file, 32 MB of pixels.
  const std::string png = makePng(std::vector<uint32_t>(4096 * 2048, 0xFF336699u), 4096, 2048, 9);
  const auto* data = reinterpret_cast<const uint8_t*>(png.data());
  platform::imaging::PictureHeader header;
  ASSERT_TRUE(platform::imaging::readHeader(data, png.size(), &header));
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(platform::imaging::decodePicture(data, png.size(), header, &pixels));
  ASSERT_EQ(pixels.size(), 4096u * 2048);
  // The last pixel is checked because it is right only if the decode reached the end of the
  // picture.
  EXPECT_EQ(pixels.back(), 0xFF336699u);
  const std::string jpeg = makeJpeg(std::vector<uint32_t>(2048 * 1536, 0xFF808080u), 2048, 1536);
  const auto* jpegData = reinterpret_cast<const uint8_t*>(jpeg.data());
  ASSERT_TRUE(platform::imaging::readHeader(jpegData, jpeg.size(), &header));
  // The vector still holds the PNG's 8,388,608 pixels, so the size check below also shows that a
  // decode replaces old contents rather than adding to them.
  ASSERT_TRUE(platform::imaging::decodePicture(jpegData, jpeg.size(), header, &pixels));
  ASSERT_EQ(pixels.size(), 2048u * 1536);
  EXPECT_NEAR(static_cast<int>(pixels.back() & 0xFF), 0x80, 3);
}

class ImagingRefuses : public Imaging, public ::testing::WithParamInterface<BadPicture> {};

TEST_P(ImagingRefuses, APictureThatCannotBeRead) {
  const std::string& bytes = GetParam().bytes;
  Held<IImage> image;
  HRESULT created = factory->CreateImageFromBuffer(bytes.data(), static_cast<UINT>(bytes.size()),
                                                   BufferDisposalFlagNone, image.out());
  // A bad picture may be refused at creation, with no object handed out, or later, when its pixels
  // are needed. Both count as a refusal here.
  if (FAILED(created)) {
    EXPECT_FALSE(image);
    return;
  }
  // A header that reads well over a damaged body: the picture exists but gives no pixels.
  Held<IBitmapImage> bitmap;
  EXPECT_EQ(factory->CreateBitmapFromImage(image.object, 0, 0, PixelFormat32bppARGB, InterpolationHintDefault,
                                           bitmap.out()),
            E_FAIL);
  Canvas canvas(2, 2, 0);
  RECT destination{0, 0, 2, 2};
  EXPECT_EQ(image->Draw(canvas.dc(), &destination, nullptr), E_FAIL);
  // Nor a thumbnail, whichever way it is decoded.
  Held<IImage> thumbnail;
  // Asked for after two failed decodes of the same object, so those must not have left anything
  // that could pass for pixels.
  EXPECT_EQ(image->GetThumbnail(1, 1, thumbnail.out()), E_FAIL);
  EXPECT_FALSE(thumbnail);
}

// Level 0 stores the rows unpacked, about 16 KB for 64 x 64 pixels, so half the file ends well
// inside the pixel data with the header whole.
std::string truncatedPng() {
  std::string png = makePng(std::vector<uint32_t>(64 * 64, 0xFF336699u), 64, 64, 0);
  return png.substr(0, png.size() / 2);
}

// 100000 x 100000 is 10,000,000,000 pixels, more than 32 bits can hold, so a size limit tested on
// a 32-bit product would see a wrong number. The two 16384 x 2048 claims have headers that read
// well and fail only when decoded.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ImagingRefuses,
    ::testing::Values(BadPicture{"NotAPicture", "GIF89a and so on"},
                      BadPicture{"SignatureOnly", std::string("\x89PNG\r\n\x1A\n", 8)},
                      BadPicture{"ZeroWidth", pngWithSize(0, 1)},
                      BadPicture{"TooLarge", pngWithSize(100000, 100000)},
                      BadPicture{"ClaimsAPngLargerThanItsData", pngWithSize(16384, 2048)},
                      BadPicture{"ClaimsAJpegLargerThanItsData", jpegWithSize(16384, 2048)},
                      BadPicture{"TruncatedBody", truncatedPng()},
                      BadPicture{"JpegMarkerOnly", std::string("\xFF\xD8\xFF", 3)},
                      BadPicture{"HalfAJpeg", makeJpeg(std::vector<uint32_t>(64, 0xFF000000u), 8, 8).substr(0, 40)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Imaging, ArgumentsThatAreNotSupportedAreRefused) {
  std::string png = makePng({0xFF000000u}, 1, 1);
  IImage* image = reinterpret_cast<IImage*>(0x1);
  // The wrong start value shows that the out pointer is cleared even when the arguments are
  // refused.
  EXPECT_EQ(factory->CreateImageFromBuffer(nullptr, 4, BufferDisposalFlagNone, &image), E_INVALIDARG);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagUnmapView,
                                           &image),
            HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(factory->CreateImageFromStream(nullptr, &image), E_NOTIMPL);
  IImagingFactory* other = nullptr;
  // The class is known but its factory is not a picture, so the error concerns the interface, not
  // the class.
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImage,
                             reinterpret_cast<void**>(&other)),
            E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

}  // namespace
