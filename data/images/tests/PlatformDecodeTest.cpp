// Every picture of images.blob decodes from memory with the phone's imaging factory, as the resource manager
// reads it, to the same straight-alpha ARGB pixels the PNG itself holds.
#include <gtest/gtest.h>
#include <windows.h>
#include <platform/imaging.h>

#include <cstdlib>

#include "BlobContents.h"
#include "PictureList.h"
#include "PngPicture.h"

namespace {

// Owns one COM reference and releases it at the end of the scope. out() hands over the bare
// pointer without releasing what it held, so use it once, on an empty holder.
template <typename T>
class Held {
 public:
  ~Held() {
    if (m_object) m_object->Release();
  }
  T** out() { return &m_object; }
  T* operator->() const { return m_object; }
  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

class ArtworkOnThePlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_list.load(TAVELO_IMAGES_LIST, &error)) << error;
    ASSERT_TRUE(m_blob.load(TAVELO_IMAGES_BLOB, &error)) << error;
    // COM has to be initialised on this thread before the factory can be created. The comparison
    // is strict: S_FALSE, meaning that it was already initialised, fails the test.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(m_factory.out())),
              S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  PictureList m_list;
  BlobContents m_blob;
  Held<IImagingFactory> m_factory;
};

TEST_F(ArtworkOnThePlatform, EveryPictureDecodesFromMemoryToItsOwnPixels) {
  for (const PictureList::Picture& entry : m_list.pictures()) {
    // Raw blocks are bare pixels with no image header for the factory to recognise.
    if (entry.raw) continue;
    SCOPED_TRACE("picture " + std::to_string(entry.id) + " " + entry.stem);
    const BlobContents::Entry* found = m_blob.find(entry.id);
    ASSERT_NE(found, nullptr);
    PngPicture expected;
    std::string error;
    // libpng's result serves as the reference for the platform's decoder.
    ASSERT_TRUE(expected.decode(found->payload, &error)) << error;

    Held<IImage> image;
    // With this flag the factory does not free the buffer. The bytes belong to m_blob, which
    // outlives the image.
    ASSERT_EQ(m_factory->CreateImageFromBuffer(found->payload.data(), UINT(found->payload.size()),
                                               BufferDisposalFlagNone, image.out()),
              S_OK);
    ImageInfo info{};
    ASSERT_EQ(image->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, entry.width);
    EXPECT_EQ(info.Height, entry.height);

    Held<IBitmapImage> bitmap;
    // Width and height 0 keep the source size, so nothing is scaled and pixels can be compared one
    // to one.
    ASSERT_EQ(m_factory->CreateBitmapFromImage(image.get(), 0, 0, PixelFormat32bppARGB, InterpolationHintDefault,
                                               bitmap.out()),
              S_OK);
    BitmapData data{};
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    // Differences are counted and checked once at the end, so a bad picture gives one failure
    // rather than thousands.
    int mismatches = 0;
    // Bounded by both sizes, because a size mismatch above is reported without stopping the test.
    for (UINT y = 0; y < data.Height && y < expected.height(); ++y) {
      // Stride is in bytes, so the row offset is added before the cast to words.
      const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data.Scan0) + y * data.Stride);
      for (UINT x = 0; x < data.Width && x < expected.width(); ++x) {
        const uint8_t* want = expected.pixel(x, y);
        const uint32_t got = row[x];
        // Colours of fully transparent pixels carry no meaning; compare them only where something shows.
        if (want[3] == 0) {
          mismatches += (got >> 24) != 0 ? 1 : 0;
          continue;
        }
        // The platform's word is 0xAARRGGBB while PngPicture keeps bytes R, G, B, A, hence the
        // index order 3, 0, 1, 2.
        const int deltas[4] = {int(got >> 24) - want[3], int((got >> 16) & 0xFF) - want[0],
                               int((got >> 8) & 0xFF) - want[1], int(got & 0xFF) - want[2]};
        // A difference of up to 2 a channel is accepted as rounding. One pixel can add up to 4 to
        // the count.
        for (int delta : deltas) mismatches += std::abs(delta) > 2 ? 1 : 0;
      }
    }
    bitmap->UnlockBits(&data);
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
