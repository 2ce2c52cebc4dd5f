/*
 * Draws, decodes and counts the resources that the UI tests hand to widgets. A picture's size,
 * colour and mark are computed from its id, encoded as PNG and decoded through the imaging factory
 * on the first request, so the widgets go through a real image object. Pictures and GDI objects
 * carry reference counts that tests can read to find a widget that did not give something back. A
 * picture is dropped when its count reaches 0, while GDI objects stay cached until the destructor.
 * Texts are loaded once, in the constructor.
 */
#include "TestResources.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/imaging.h"
#include "platform/wstring.h"

namespace uitest {
namespace {

// The language tables of the source tree: "id<TAB>text" lines, UTF-8 with \n, \t and \\ escapes.
std::map<int, std::u16string> readTexts(const std::string& path) {
  // Empty lines, lines starting with # and lines without a tab are skipped. Only the first tab
  // separates, so later ones belong to the text, and for a repeated id the last line wins. A file
  // that cannot be opened gives an empty map.
  std::map<int, std::u16string> texts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string text;
    for (size_t i = tab + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        char next = line[++i];
        // An escaped character other than n or t stands for itself, which also covers the double
        // backslash. A lone backslash at the end of a line has nothing to escape and is kept.
        text.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
      } else {
        text.push_back(line[i]);
      }
    }
    texts[std::atoi(line.substr(0, tab).c_str())] = platform::utf8ToUtf16(text);
  }
  return texts;
}

// Greek has no language table of its own yet; these are the texts the tests show.
std::map<int, std::u16string> greekTexts() {
  return {{119, u"Άκυρο"},         {120, u"Όχι"},           {121, u"OK"},
          {122, u"Ναι"},           {125, u"Αποτυχία λήψης"}, {132, u"Μη διαθέσιμο"},
          {148, u"Η κάμερα δεν μπόρεσε να τραβήξει τη φωτογραφία."},
          {160, u"Αυτή η επιλογή δεν είναι διαθέσιμη."},
          {361, u"Άκυρο"},         {363, u"Όχι"},           {364, u"OK"},
          {365, u"Δημοσ."},        {367, u"Ναι"}};
}

std::string languageTable(const std::string& language) {
  std::string source = TAVELO_SOURCE_DIR;
  if (language == "german") return source + "/data/languages/Camera0407.txt";
  if (language == "russian") return source + "/data/languages/Camera0419.txt";
  if (language == "chinese") return source + "/data/languages/Camera0804.txt";
  // Any other name falls back to English; "greek" does not come here, as the constructor takes its
  // texts from greekTexts.
  return source + "/camera/resources/texts/english.txt";
}

std::string encodePng(int width, int height, const std::vector<uint32_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // The first call has no buffer and just reports the size needed; the second writes into a string
  // of that size. The row stride of 0 means rows without padding, as drawPicture lays them out. A
  // failure gives an empty string.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// A rounded tile in the picture's colour with a darker rim, transparent corners and a white mark whose place
// tells frames of one animation apart.
std::vector<uint32_t> drawPicture(UINT id, int width, int height) {
  uint32_t colour = TestResources::pictureColour(id);
  // Halves the three channels in one shift; the mask clears the bit that each channel passes down
  // to its neighbour. 0x71BF4D becomes 0x385F26.
  uint32_t rim = (colour >> 1) & 0x7F7F7Fu;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  const int radius = std::min(6, std::min(width, height) / 3);
  // The mark is 6 pixels wide and starts between 2 and width - 9, so it stays clear of the 2-pixel
  // rim. Picture 1 in a 40 by 40 tile has it at (15, 9), picture 2 at (28, 16). The max keeps the
  // remainder from dividing by zero on tiny pictures.
  int markX = 2 + static_cast<int>((id * 13) % static_cast<UINT>(std::max(1, width - 10)));
  int markY = 2 + static_cast<int>((id * 7) % static_cast<UINT>(std::max(1, height - 10)));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Distance into the corner zone, 0 along the straight part. With width 40 and radius 6, both
      // x = 0 and x = 39 give 6.
      int cx = x < radius ? radius - x : x >= width - radius ? x - (width - radius - 1) : 0;
      int cy = y < radius ? radius - y : y >= height - radius ? y - (height - radius - 1) : 0;
      // Pixels outside the corner's circle keep the 0 they were filled with and are fully
      // transparent: (0, 0) gives 72 > 36, while (0, 6) gives 36 and is drawn.
      if (cx * cx + cy * cy > radius * radius) continue;
      bool edge = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
      bool mark = x >= markX && x < markX + 6 && y >= markY && y < markY + 6;
      pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | (mark ? 0xFFFFFFu : edge ? rim : colour);
    }
  }
  return pixels;
}

// What lockImageBits has to keep until unlockImageBits; it travels through the caller as the token
// in UiPixels.
struct Lock {
  IBitmapImage* bitmap;
  BitmapData data;
};

}  // namespace

std::string picturePng(UINT id) {
  SIZE size = TestResources::pictureSize(id);
  return encodePng(size.cx, size.cy, drawPicture(id, size.cx, size.cy));
}

SIZE TestResources::pictureSize(UINT id) {
  if ((id >= 1 && id <= 7) || id == 77 || id == 141 || id == 143 || id == 145 || id == 147 || id == 151 ||
      id == 153 || id == 155 || id == 156 || id == 158 || id == 187 || id == 188 || id == 194 || id == 195 ||
      id == 232 || id == 242 || id == 243 || id == 245 || id == 246)
    return SIZE{80, 80};
  if (id == 206 || id == 209) return SIZE{180, 195};
  if (id >= 132 && id <= 134) return SIZE{108, 100};
  if (id >= 136 && id <= 138) return SIZE{176, 49};
  if (id >= 211 && id <= 229) return SIZE{66, 66};
  if (id == 8 || id == 9 || id == 10 || id == 13 || id == 14 || id == 198) return SIZE{69, 56};
  if (id == 11 || id == 12) return SIZE{27, 22};
  return SIZE{40, 40};
}

// Channels stay between 40 and 229, so no picture is as white as its mark. Picture 1 gets 113, 191
// and 77, that is 0x71BF4D. The colours repeat after 190 ids.
uint32_t TestResources::pictureColour(UINT id) {
  uint32_t r = 40 + (id * 73) % 190;
  uint32_t g = 40 + (id * 151) % 190;
  uint32_t b = 40 + (id * 37) % 190;
  return (r << 16) | (g << 8) | b;
}

TestResources::TestResources(const std::string& language) {
  // The result is not looked at: without a factory m_factory stays null, getImage answers null and
  // lockImageBits false.
  CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                   reinterpret_cast<void**>(&m_factory));
  m_texts = language == "greek" ? greekTexts() : readTexts(languageTable(language));
}

TestResources::~TestResources() {
  for (auto& [id, slot] : m_images)
    if (slot.image) slot.image->Release();
  for (auto& [key, entry] : m_gdi) {
    // The null brush is a stock object and not ours to delete. A pattern brush goes before the
    // bitmap it was made from.
    if (key.first != GDI_KIND_NULL_BRUSH && entry.handle) DeleteObject(entry.handle);
    if (entry.pattern) DeleteObject(entry.pattern);
  }
  if (m_factory) m_factory->Release();
}

IImage* TestResources::getImage(UINT id) {
  if (id < 1 || id > 250 || !m_factory) return nullptr;
  Slot& slot = m_images[id];
  if (slot.references < 1) {
    if (slot.png.empty()) slot.png = picturePng(id);
    // The factory does not take over the buffer, so the PNG bytes stay in the slot while the image
    // lives. They also outlast it, and a later request decodes them again without drawing. If
    // decoding fails the count stays 0 and the next call tries again.
    if (m_factory->CreateImageFromBuffer(slot.png.data(), static_cast<UINT>(slot.png.size()), BufferDisposalFlagNone,
                                         &slot.image) != S_OK)
      return nullptr;
  }
  ++slot.references;
  return slot.image;
}

void TestResources::releaseImage(UINT id) {
  auto found = m_images.find(id);
  // A release too many is ignored, so the count cannot fall below 0 and hide a missing release
  // elsewhere.
  if (found == m_images.end() || found->second.references <= 0) return;
  if (--found->second.references == 0) {
    found->second.image->Release();
    found->second.image = nullptr;
  }
}

const WCHAR* TestResources::getString(int id) {
  auto found = m_texts.find(id);
  // The pointer leads into m_texts, which does not change after the constructor, so it holds as
  // long as this object.
  return found == m_texts.end() ? nullptr : found->second.c_str();
}

HGDIOBJ TestResources::getGdiObject(UINT kind, COLORREF colour) {
  // These kinds have no colour; setting it to 0 makes all requests share one entry.
  if (kind == GDI_KIND_PATTERN_BRUSH || kind == GDI_KIND_NULL_BRUSH) colour = 0;
  GdiEntry& entry = m_gdi[{kind, colour}];
  if (!entry.handle) {
    switch (kind) {
      case GDI_KIND_PATTERN_BRUSH: {
        // Each WORD is one row of eight one-bit pixels. 0xAA and 0x55 are each other's inverse,
        // which makes a checkerboard.
        const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        entry.pattern = CreateBitmap(8, 8, 1, 1, rows);
        entry.handle = CreatePatternBrush(entry.pattern);
        break;
      }
      case GDI_KIND_NULL_BRUSH: entry.handle = GetStockObject(NULL_BRUSH); break;
      case GDI_KIND_SOLID_BRUSH: entry.handle = CreateSolidBrush(colour); break;
      case GDI_KIND_SOLID_PEN: entry.handle = CreatePen(PS_SOLID, 1, colour); break;
      // An unknown kind returns before the count is raised, so it leaves nothing outstanding.
      default: return nullptr;
    }
  }
  ++entry.references;
  return entry.handle;
}

void TestResources::releaseGdiObject(HGDIOBJ object) {
  for (auto& [key, entry] : m_gdi) {
    // The caller passes just the handle, so the entry is searched for by value. The object itself
    // stays in the cache for the next request.
    if (entry.handle == object && entry.references > 0) {
      --entry.references;
      return;
    }
  }
}

bool TestResources::lockImageBits(IImage* image, UiPixels* pixels) {
  if (!image || !pixels || !m_factory) return false;
  Lock* lock = new Lock{};
  // Copies the image into a 32-bit bitmap at its own size (0, 0), because an IImage has no pixels
  // to lock. On failure the caller's struct is left untouched.
  if (m_factory->CreateBitmapFromImage(image, 0, 0, PixelFormat32bppARGB, InterpolationHintDefault, &lock->bitmap) !=
          S_OK ||
      lock->bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &lock->data) != S_OK) {
    if (lock->bitmap) lock->bitmap->Release();
    delete lock;
    return false;
  }
  pixels->pixels = static_cast<const uint32_t*>(lock->data.Scan0);
  pixels->width = static_cast<int>(lock->data.Width);
  pixels->height = static_cast<int>(lock->data.Height);
  pixels->strideBytes = lock->data.Stride;
  pixels->token = lock;
  return true;
}

void TestResources::unlockImageBits(UiPixels* pixels) {
  if (!pixels || !pixels->token) return;
  Lock* lock = static_cast<Lock*>(pixels->token);
  lock->bitmap->UnlockBits(&lock->data);
  // Unlocked first, as the lock data belongs to the bitmap released here. Clearing the struct
  // afterwards turns a second unlock into a no-op.
  lock->bitmap->Release();
  delete lock;
  *pixels = UiPixels{};
}

int TestResources::outstandingImages() const {
  int total = 0;
  for (const auto& [id, slot] : m_images) total += slot.references;
  return total;
}

int TestResources::references(UINT id) const {
  auto found = m_images.find(id);
  return found == m_images.end() ? 0 : found->second.references;
}

int TestResources::outstandingGdiObjects() const {
  int total = 0;
  for (const auto& [key, entry] : m_gdi) total += entry.references;
  return total;
}

}  // namespace uitest
