// The resource manager at boot and on first use, and the imaging library's PNG decoding.
//
// 1. Loading, step by step as the manager runs it (UI language German): the language texts (library opened as
//    a data file, 373 LoadStringW), the imaging factory, both containers opened in single-buffer mode; then the
//    whole sequence through ResourceManager::create and Instance.
// 2. First use of every picture: getImage (container read, header) and lockImageBits (decode to ARGB).
// 3. One PNG with alpha decoded to ARGB through the imaging library and with libpng's own reader: the ratio.
//
// The containers and languages of the built image are used when they exist ($TAVELO_IMAGE_ROOT, else the build's
// image folder); otherwise a generated image folder with 250 pictures and 13 sounds stands in.
#include <png.h>
#include <unistd.h>
#include <windows.h>
#include <platform/imaging.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "ResourceImages.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "resources/BlobFile.h"
#include "resources/ResourceManager.h"

namespace {

using resourcetest::container;
using resourcetest::putU32;
using resourcetest::stringTable;
using Clock = std::chrono::steady_clock;

// Times resource loading and first picture use on a whole image folder, then PNG decoding on
// pictures it generates itself. The order in main matters: display mode, image root, device folder
// and UI language are set first, because the first file call in loadingSteps sets up the device.
// chooseImage either finds built containers or fills a folder using artwork, wav and
// languageTable. COM is initialised before loadingSteps and decodeAgainstLibpng, since both create
// an imaging factory.
double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A picture with soft edges and a gradient, so that it compresses like artwork rather than like a flat fill.
std::vector<uint32_t> artwork(int width, int height, int seed) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int dx = x - width / 2, dy = y - height / 2;
      int distance = dx * dx + dy * dy;
      int radius = std::min(width, height) / 2;
      // Compares squared distances, so no root is needed. At 64 x 64 the radius is 32: below 1024
      // a pixel is opaque, from 1024 to 1279 half transparent, from 1280 clear. The corner, at 32
      // * 32 * 2 = 2048, is clear.
      uint32_t alpha = distance < radius * radius ? 255u : (distance < radius * radius * 5 / 4 ? 128u : 0u);
      // The seed shifts the gradient and the mask wraps it: at x = 0, seed 10 gives 370 & 0xFF =
      // 114.
      uint32_t red = static_cast<uint32_t>((x * 255 / width + seed * 37) & 0xFF);
      uint32_t green = static_cast<uint32_t>((y * 255 / height + seed * 11) & 0xFF);
      pixels[static_cast<size_t>(y) * width + x] = alpha << 24 | red << 16 | green << 8 | 0x40u;
    }
  return pixels;
}

// Builds a 16-bit mono PCM file at 22050 frames a second, two bytes per frame, so 2205 frames make
// 4410 bytes of samples.
std::string wav(uint32_t frames) {
  std::string samples(frames * 2, '\0');
  // Only the high byte of each little-endian sample is set, giving 0x2000 or 0xE000, that is 8192
  // or -8192. The sign flips every 20 frames, a square wave of about 551 Hz.
  for (uint32_t i = 0; i < frames; ++i) samples[i * 2 + 1] = static_cast<char>((i / 20) % 2 ? 0x20 : 0xE0);
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, plus the
  // samples.
  putU32(out, static_cast<uint32_t>(36 + samples.size()));
  out += "WAVEfmt ";
  putU32(out, 16);
  // The explicit length keeps the zero bytes, at which a plain literal would end. The fields are
  // format 1 (PCM) and one channel; after the two rates come 2 bytes per frame and 16 bits per
  // sample.
  out += std::string("\x01\x00\x01\x00", 4);
  putU32(out, 22050);
  putU32(out, 44100);
  out += std::string("\x02\x00\x10\x00", 4);
  out += "data";
  putU32(out, static_cast<uint32_t>(samples.size()));
  return out + samples;
}

std::string languageTable() {
  std::vector<std::pair<uint32_t, std::u16string>> texts;
  // Each text has 12 + 40 = 52 characters, and id 27 is filled with 'b'. Id 0 gets no text,
  // although loadingSteps asks for it too.
  for (uint32_t id = 1; id <= 372; ++id)
    texts.emplace_back(id, u"Text number " + std::u16string(40, static_cast<char16_t>(u'a' + id % 26)));
  return stringTable(texts);
}

// Chooses the built image, or makes a stand-in under the temporary folder. Answers the image root.
std::filesystem::path chooseImage(bool* generated) {
  std::filesystem::path root;
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("TAVELO_IMAGE_ROOT"); env && *env) root = env;
  else root = TAVELO_BUILT_IMAGE;
  std::filesystem::path resources = root / "Program Files" / "TaveloCamera" / "Resources";
  *generated = !(std::filesystem::exists(resources / "images.blob") && std::filesystem::exists(resources / "sounds.blob"));
  // One container alone is not enough: if either is absent, the whole folder is generated.
  if (!*generated) return root;

  root = std::filesystem::temp_directory_path() / ("resources-bench-image-" + std::to_string(getpid()));
  std::filesystem::path tree = root / "Program Files" / "TaveloCamera";
  std::vector<std::pair<uint32_t, std::string>> pictures;
  for (uint32_t id = 1; id <= 250; ++id) {
    // These two entries are plain bytes without a PNG header: 288 x 288 at four bytes a pixel,
    // 331776 bytes each.
    if (id == 123 || id == 124) {
      pictures.emplace_back(id, std::string(288 * 288 * 4, '\x40'));
      continue;
    }
    int side = id % 10 == 0 ? 180 : 64;  // a few large pictures among the icons
    pictures.emplace_back(id, imagingtest::makePng(artwork(side, side, static_cast<int>(id)), side, side));
  }
  writeFile(tree / "Resources" / "images.blob", container(pictures));
  std::vector<std::pair<uint32_t, std::string>> sounds;
  // Lengths grow with the id: id 0 has 2205 frames (0.1 s), id 12 has 28665 (1.3 s).
  for (uint32_t id = 0; id <= 12; ++id) sounds.emplace_back(id, wav(22050 * (id + 1) / 10));
  writeFile(tree / "Resources" / "sounds.blob", container(sounds));
  // The 0407 in the name has to agree with the UI language set in main, from which loadingSteps
  // derives the file it opens.
  writeFile(tree / "Languages" / "Camera0407.dll", languageTable());
  return root;
}

// Runs each step by hand and releases what it opened, then lets the manager do the whole sequence.
// By then the process has already opened the same files once, so the last figure is for files that
// are likely cached.
void loadingSteps() {
  std::printf("Loading, step by step (UI language German)\n");
  // The first file call of a process sets up the device folder; it is timed on its own.
  Clock::time_point setUp = Clock::now();
  GetFileAttributesW(u"\\Program Files");
  std::printf("  device set-up (first file call) %9.1f us\n", microsecondsSince(setUp));
  WCHAR folder[MAX_PATH];
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE)) w16cpy(folder, u"\\Program Files");
  WCHAR path[MAX_PATH];
  // The format puts no separator after Languages, so the stem has to bring its own backslash.
  w16sprintf(path, MAX_PATH, u"%s\\TaveloCamera\\Languages%s.dll", folder,
             ResourceManager::languageStem(GetSystemDefaultUILanguage()));

  Clock::time_point start = Clock::now();
  HMODULE language = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  double openLanguage = microsecondsSince(start);
  start = Clock::now();
  WCHAR buffer[255];
  int found = 0;
  for (UINT id = 0; id <= 372; ++id) {
    buffer[0] = 0;
    // Without the library the lookups go to the program's own module, so the loop still makes 373
    // calls. A result of 0 means no text and isn't counted.
    if (LoadStringW(language ? language : GetModuleHandleW(nullptr), id, buffer, 255) > 0) ++found;
  }
  double strings = microsecondsSince(start);
  // Freed before the manager starts, so that the manager's own load doesn't find this handle still
  // open.
  if (language) FreeLibrary(language);
  std::printf("  language library open        %9.1f us  (%s)\n", openLanguage, language ? "found" : "missing");
  std::printf("  373 LoadStringW              %9.1f us  (%d texts)\n", strings, found);

  start = Clock::now();
  IImagingFactory* factory = nullptr;
  CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                   reinterpret_cast<void**>(&factory));
  std::printf("  imaging factory              %9.1f us\n", microsecondsSince(start));
  // The time has been printed already, so the release is not part of it.
  if (factory) factory->Release();

  for (const char16_t* name : {u"images.blob", u"sounds.blob"}) {
    w16sprintf(path, MAX_PATH, u"%s\\TaveloCamera\\Resources\\%s", folder, name);
    // A new object for each container, so the second open inherits nothing from the first.
    BlobFile blob;
    start = Clock::now();
    bool opened = blob.open(path, BlobFile::BufferMode::Single);
    std::printf("  open %-24s %9.1f us  (%u entries%s)\n", platform::utf16ToUtf8(name).c_str(), microsecondsSince(start),
                blob.getEntryCount(), opened ? "" : ", failed");
  }

  start = Clock::now();
  ResourceManager::create();
  ResourceManager* manager = ResourceManager::Instance();
  std::printf("  whole sequence (create + Instance) %9.1f us\n\n", microsecondsSince(start));
  if (!manager) return;

  std::printf("First use of every picture: getImage (read, header) + lockImageBits (decode to ARGB)\n");
  std::printf("  %4s %9s %11s %12s %12s\n", "id", "bytes", "size", "getImage us", "decode us");
  double totalGet = 0, totalDecode = 0;
  int pictures = 0;
  for (uint32_t id = 1; id <= 250; ++id) {
    uint32_t bytes = manager->imagesBlob().getEntrySize(id);
    // Size 0 stands for an id without data; it gets no row.
    if (bytes == 0) continue;
    start = Clock::now();
    IImage* image = manager->getImage(id);
    double get = microsecondsSince(start);
    // An entry that yields no image still shows its getImage time, but stays out of the totals and
    // the picture count.
    if (!image) {
      std::printf("  %4u %9u %11s %12.1f %12s\n", id, bytes, "raw/none", get, "-");
      continue;
    }
    ImageInfo info{};
    // Read between the two timed spans, so its cost falls in neither.
    image->GetImageInfo(&info);
    start = Clock::now();
    LockedBits* bits = manager->lockImageBits(image);
    double decode = microsecondsSince(start);
    // Unlock before release: the bits were locked on an image that the release may free.
    manager->unlockImageBits(bits);
    manager->releaseImage(id);
    // Two 32-bit numbers of up to 10 digits, the x and the terminator need 22 characters.
    char size[24];
    std::snprintf(size, sizeof size, "%ux%u", info.Width, info.Height);
    std::printf("  %4u %9u %11s %12.1f %12.1f\n", id, bytes, size, get, decode);
    totalGet += get;
    totalDecode += decode;
    ++pictures;
  }
  // The totals are in microseconds; dividing by 1000 gives milliseconds.
  std::printf("  all %d pictures: getImage %.1f ms, decode %.1f ms\n\n", pictures, totalGet / 1000,
              totalDecode / 1000);
  ResourceManager::destroy();
}

// Keeps the decoded pixels observable, so the decoding is not optimised away.
volatile uint32_t s_sink = 0;

// Times every call separately, so one slow first run can't shift the result. With 41 runs index 20
// has 20 times on either side; runs must be at least 1.
template <class Function>
double medianMicroseconds(int runs, Function function) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    function();
    times.push_back(microsecondsSince(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Decodes the same PNG bytes three ways to 32-bit pixels. The factory is made once outside the
// timing, while image, bitmap and lock are made anew in every run. The ratio divides the imaging
// median by that of libpng's row reader: 300 us against 200 us prints 1.50.
void decodeAgainstLibpng(int width, int height) {
  std::string png = imagingtest::makePng(artwork(width, height, 3), width, height);
  IImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return;
  uint32_t checksum = 0;
  double imaging = medianMicroseconds(41, [&] {
    IImage* image = nullptr;
    factory->CreateImageFromBuffer(png.data(), static_cast<UINT>(png.size()), BufferDisposalFlagNone, &image);
    IBitmapImage* bitmap = nullptr;
    // Width and height 0 ask for the picture's own size, so no scaling enters the timing.
    factory->CreateBitmapFromImage(image, 0, 0, PixelFormat32bppARGB, InterpolationHintDefault, &bitmap);
    BitmapData data{};
    bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data);
    // Scan0 points at the first row, so this is the middle pixel of row 0, the same one the two
    // libpng variants add.
    checksum += static_cast<const uint32_t*>(data.Scan0)[width / 2];
    bitmap->UnlockBits(&data);
    bitmap->Release();
    image->Release();
  });
  // Allocated once and reused by both libpng variants, so their times leave out the pixel buffer.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // libpng wants one pointer per row. In an 800-wide picture row 2 starts at pixel 1600.
  for (int y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width);
  // libpng's reader with the transforms to BGRA bytes, reading straight from the buffer.
  double direct = medianMicroseconds(41, [&] {
    // Local to each run, so reading starts again at byte 0.
    struct Source {
      const std::string* bytes;
      size_t at;
    } source{&png, 0};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    png_set_read_fn(reader, &source, [](png_structp p, png_bytep out, png_size_t count) {
      Source* s = static_cast<Source*>(png_get_io_ptr(p));
      std::memcpy(out, s->bytes->data() + s->at, count);
      // libpng asks for the data piece by piece; the position has to advance so that the next call
      // continues where this one ended.
      s->at += count;
    });
    png_read_info(reader, info);
    // Transforms go between png_read_info and png_read_update_info. Expand brings palette and
    // low-depth pictures to 8 bits and turns transparency data into alpha, strip_16 cuts 16-bit
    // channels to 8, and bgr swaps red and blue, so a little-endian 32-bit load yields ARGB.
    png_set_expand(reader);
    png_set_strip_16(reader);
    png_set_bgr(reader);
    // Applies the transforms to the row layout; without it the rows would not be described as they
    // come out.
    png_read_update_info(reader, info);
    png_read_image(reader, rows.data());
    png_destroy_read_struct(&reader, &info, nullptr);
    checksum += pixels[static_cast<size_t>(width) / 2];
  });
  double simplified = medianMicroseconds(41, [&] {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, png.data(), png.size());
    // Set after the begin call, which fills this field with the file's own format; the new value
    // selects the output layout.
    image.format = PNG_FORMAT_BGRA;
    // The stride is width * 4 bytes, 256 for a 64-pixel row, so the rows follow each other without
    // gaps.
    png_image_finish_read(&image, nullptr, pixels.data(), width * 4, nullptr);
    checksum += pixels[static_cast<size_t>(width) / 2];
  });
  factory->Release();
  s_sink = checksum;
  std::printf("  %4dx%-4d PNG (%6zu bytes): imaging %8.1f us, libpng %8.1f us, ratio %.2f"
              " (libpng's simplified reader %8.1f us)\n",
              width, height, png.size(), imaging, direct, imaging / direct, simplified);
}

}  // namespace

int main() {
  // The last argument 1 overrides a value inherited from the shell.
  setenv("DEVICE_DISPLAY", "headless", 1);
  bool generated = false;
  std::filesystem::path image = chooseImage(&generated);
  // Hands the choice on through the environment, so code that reads this variable later also finds
  // a generated folder.
  setenv("TAVELO_IMAGE_ROOT", image.c_str(), 1);
  std::filesystem::path device = std::filesystem::temp_directory_path() / ("resources-bench-" + std::to_string(getpid()));
  platform::setDeviceRootForTesting(device);
  // 0x0407 is German. It has to be set before loadingSteps asks for the UI language to build the
  // library's name.
  platform::DeviceState::instance().setUiLanguage(0x0407);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::printf("Containers: %s (%s)\n\n", image.c_str(), generated ? "generated stand-ins" : "built image");

  loadingSteps();

  std::printf("PNG with alpha to 32-bit ARGB: imaging library (create, bitmap, lock) against libpng's reader alone, median of 41\n");
  decodeAgainstLibpng(64, 64);
  decodeAgainstLibpng(288, 288);
  decodeAgainstLibpng(800, 480);

  // Comes after both benchmarks have released their COM objects.
  CoUninitialize();
  std::error_code ignored;
  std::filesystem::remove_all(device, ignored);
  // A built image belongs to the build and stays; only a folder made by this run is removed.
  if (generated) std::filesystem::remove_all(image, ignored);
  return 0;
}
