// Browsing stored pictures, measured beside a bare reference in the same run:
//
// 1. The list of 2000 files (two full DCF folders) built by the DCIM listing, and the cursor walked once round
//    it, against a plain walk of the same folders on the host (std::filesystem, name checks only).
// 2. Stepping through N pictures of 3 MP (2048 x 1536, default N = 200) with the review image buffer, each step
//    a next request answered when the decoded picture is there, against decoding each file once with libjpeg at
//    scale 1/2 (what `djpeg -scale 1/2` does), in this process.
// 3. Resident memory while the buffer steps through 2000 VGA pictures: after 100 steps and after 2000.
//
// Usage: bench_browse [N]. Works in a temporary device folder of its own and removes it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera/JpegWriter.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "runtime/EventManager.h"
#include "states/ObjectBuffer.h"
#include "storage/DCIM.h"
#include "testsupport/TestDevice.h"
#include "ui/UI_Manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::u16string kFolders = u"\\My Documents\\My Pictures\\Camera";

std::filesystem::path hostFolder(int folder) {
  return platform::deviceRoot() / "root" / "My Documents" / "My Pictures" / "Camera" / (std::to_string(folder) + "TAVLO");
}

std::u16string devicePath(int folder, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), "\\%dTAVLO\\DSC_%04d.jpg", folder, number);
  std::string narrow(name);
  return kFolders + std::u16string(narrow.begin(), narrow.end());
}

// One JPEG of width x height, copied to `count` DCF names from folder 100 on.
void makePictures(int count, uint32_t width, uint32_t height) {
  std::error_code ignored;
  std::filesystem::remove_all(hostFolder(100).parent_path(), ignored);
  std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      BYTE* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<BYTE>(x * 255 / width);
      p[1] = static_cast<BYTE>(y * 255 / height);
      p[2] = static_cast<BYTE>((x ^ y) & 0xFF);
    }
  std::filesystem::create_directories(hostFolder(100));
  std::u16string first = devicePath(100, 1);
  JpegWriter::writeJpeg(first.c_str(), 90, width, height, pixels.data());
  std::filesystem::path source = hostFolder(100) / "DSC_0001.jpg";
  for (int i = 1; i < count; ++i) {
    int folder = 100 + i / 1000;
    int number = i % 1000 + 1;
    std::filesystem::create_directories(hostFolder(folder));
    char name[16];
    std::snprintf(name, sizeof(name), "DSC_%04d.jpg", number);
    std::filesystem::copy_file(source, hostFolder(folder) / name, std::filesystem::copy_options::overwrite_existing);
  }
}

std::vector<std::filesystem::path> hostPictures() {
  std::vector<std::filesystem::path> files;
  for (const auto& folder : std::filesystem::directory_iterator(hostFolder(100).parent_path()))
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      std::string name = entry.path().filename().string();
      if (name.size() == 12 && name.rfind("DSC_", 0) == 0) files.push_back(entry.path());
    }
  return files;
}

long residentKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Decodes a file with libjpeg at half scale, as djpeg -scale 1/2 does.
bool decodeHalf(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = 2;
  jpeg_start_decompress(&info);
  std::vector<JSAMPLE> row(static_cast<size_t>(info.output_width) * info.output_components);
  JSAMPROW rows[1] = {row.data()};
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return true;
}

class Stepper : public ObjectBufferListener {
 public:
  void onImageReady() override { ++ready; }
  void onListReady() override { ++lists; }
  void onBufferEmpty() override { ++lists; }
  std::atomic<int> ready{0};
  std::atomic<int> lists{0};
};

void waitUntil(const std::atomic<int>& counter, int value) {
  while (counter.load() < value) Sleep(0);
}

// Steps `steps` times; answers the milliseconds, and the resident KB after `probe` steps and at the end.
double browse(int steps, int probe, long* atProbe, long* atEnd) {
  Stepper stepper;
  ObjectBuffer buffer(&stepper);
  waitUntil(stepper.lists, 1);
  auto start = Clock::now();
  for (int i = 0; i < steps; ++i) {
    buffer.requestNextImage();
    waitUntil(stepper.ready, i + 1);
    if (i + 1 == probe && atProbe) *atProbe = residentKB();
  }
  double ms = msSince(start);
  if (atEnd) *atEnd = residentKB();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int pictures = argc > 1 ? std::atoi(argv[1]) : 200;
  std::filesystem::path root = testsupport::makeTemporaryFolder("bench-browse");
  platform::setDeviceRootForTesting(root);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EventManager::create();
  DCIM::create();
  UI_Manager::create();

  // 1. The list of 2000 files.
  makePictures(2000, 16, 16);
  auto start = Clock::now();
  uint32_t total = 0;
  DCIM::instance()->refreshFileList(kDcimFilterBoth, kDcimFilterBoth, &total);
  DcimCursorEntry entry;
  for (uint32_t i = 0; i < total; ++i) DCIM::instance()->nextFile(&entry);
  double listMs = msSince(start);
  start = Clock::now();
  size_t walked = hostPictures().size();
  double walkMs = msSince(start);
  std::printf("list of %u files and one walk round it: %.1f ms; plain directory walk of %zu: %.1f ms; ratio %.2f\n",
              total, listMs, walked, walkMs, listMs / walkMs);

  // 2. Stepping through 3 MP pictures.
  makePictures(pictures, 2048, 1536);
  double browseMs = browse(pictures, 0, nullptr, nullptr);
  std::vector<std::filesystem::path> files = hostPictures();
  start = Clock::now();
  for (const auto& file : files) decodeHalf(file);
  double decodeMs = msSince(start);
  std::printf("%d steps through 3 MP pictures: %.1f ms (%.1f ms a step); libjpeg at 1/2 of each: %.1f ms; ratio %.2f\n",
              pictures, browseMs, browseMs / pictures, decodeMs, browseMs / decodeMs);

  // 3. Resident memory over 2000 VGA pictures.
  makePictures(2000, 640, 480);
  long atProbe = 0, atEnd = 0;
  double vgaMs = browse(2000, 100, &atProbe, &atEnd);
  std::printf("2000 steps through VGA pictures: %.0f ms; resident after 100 steps %ld KB, after 2000 %ld KB; "
              "ratio %.2f\n",
              vgaMs, atProbe, atEnd, static_cast<double>(atEnd) / static_cast<double>(atProbe));

  UI_Manager::destroy();
  DCIM::destroy();
  EventManager::destroy();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
