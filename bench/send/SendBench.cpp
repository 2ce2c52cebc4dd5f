// Sending a picture, timed on a device folder of its own: the picture-message hand-over of a 3-megapixel picture
// (shrunk into 640 x 480, put into a message, written into the outbox), the same for a picture already small
// enough, and the e-mail hand-over until its message is in the outbox (the program's start included), each beside
// a plain copy of the same file in the same run. Prints figures and ratios; nothing is asserted.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "camera/JpegWriter.h"
#include "internal/Device.h"
#include "states/SendAsState.h"

namespace {

namespace fs = std::filesystem;

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A picture with detail everywhere, so that it compresses as a photograph does.
void writePicture(const WCHAR* path, uint32_t width, uint32_t height) {
  std::vector<BYTE> bgr(static_cast<size_t>(width) * height * 3);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      BYTE* pixel = &bgr[(static_cast<size_t>(y) * width + x) * 3];
      pixel[0] = static_cast<BYTE>((x * 255 / width + (seed >> 28)) & 0xFF);
      pixel[1] = static_cast<BYTE>((y * 255 / height + (seed >> 27)) & 0xFF);
      pixel[2] = static_cast<BYTE>(((x ^ y) & 0xFF));
    }
  }
  JpegWriter::writeJpeg(path, 90, width, height, bgr.data());
}

size_t outboxCount(const fs::path& outbox) {
  std::error_code ignored;
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(outbox, ignored))
    if (entry.path().filename().string()[0] != '.') ++count;
  return count;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "send-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  platform::setDeviceRootForTesting(pattern);
  const fs::path root = pattern;
  const fs::path outbox = root / "outbox";
  fs::create_directories(root / "root" / "My Documents");
  const WCHAR* large = u"\\My Documents\\DSC_0001.jpg";
  const WCHAR* small = u"\\My Documents\\DSC_0002.jpg";
  writePicture(large, 2048, 1536);
  writePicture(small, 640, 480);
  const uintmax_t largeBytes = fs::file_size(root / "root" / "My Documents" / "DSC_0001.jpg");
  const int runs = std::max(3, std::atoi(std::getenv("SEND_RUNS") ? std::getenv("SEND_RUNS") : "9"));
  auto clearOutbox = [&] {
    std::error_code ignored;
    fs::remove_all(outbox, ignored);
  };

  double copyLarge = medianMs(
      runs, [] { DeleteFileW(u"\\My Documents\\copy.jpg"); },
      [&] { CopyFileW(large, u"\\My Documents\\copy.jpg", FALSE); });
  double copySmall = medianMs(
      runs, [] { DeleteFileW(u"\\My Documents\\copy.jpg"); },
      [&] { CopyFileW(small, u"\\My Documents\\copy.jpg", FALSE); });
  double mmsLarge = medianMs(runs, clearOutbox, [&] { SendAsState::pictureMessageHandOver(large); });
  double mmsSmall = medianMs(runs, clearOutbox, [&] { SendAsState::pictureMessageHandOver(small); });
  double mail = medianMs(runs, clearOutbox, [&] {
    SendAsState::emailHandOver(large);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (outboxCount(outbox) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  });

  std::printf("picture 2048x1536, %ju bytes; median of %d runs\n", largeBytes, runs);
  std::printf("plain copy, 2048x1536 picture:                    %8.2f ms\n", copyLarge);
  std::printf("plain copy, 640x480 picture:                      %8.2f ms\n", copySmall);
  std::printf("picture message, 2048x1536 (shrunk to 640x480):   %8.2f ms  (%.1f x the copy)\n", mmsLarge,
              mmsLarge / copyLarge);
  std::printf("picture message, 640x480 (sent as it is):         %8.2f ms  (%.1f x the copy)\n", mmsSmall,
              mmsSmall / copySmall);
  std::printf("e-mail until the message is in the outbox:        %8.2f ms  (%.1f x the copy)\n", mail, mail / copyLarge);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
