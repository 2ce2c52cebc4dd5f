// tavelo-capture: another program of the phone that asks the platform for one picture or clip, with every field
// of the capture request on its command line. Prints the result code, the path the camera returned, and
// whether the camera kept to the record's size.
//
//   tavelo-capture [--folder PATH] [--name NAME] [--title TEXT] [--quality N] [--video-types N]
//                  [--width N] [--height N] [--time-limit N] [--size-limit N] [--mode still|video|N]
//                  [--size standard|extended|N] [--no-request]
//
// Numbers may be decimal or 0x-hexadecimal. --size is the record's cbSize (the standard and the extended sizes
// on this device are printed by --help); --size-limit is the extension field, sent only with the extended size.
// --no-request passes no record at all. Output:
//   result 0x00000000
//   path \My Documents\My Pictures\Camera\100TAVLO\DSC_0001.jpg
//   record intact            (or "record overrun": the camera wrote past the size it was given)
// Exit status: 0 when the call was made, 2 for bad usage.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/journal.h"

namespace {

constexpr unsigned char kGuardByte = 0xA5;
constexpr size_t kGuardBytes = 64;

// The record with room behind it, so that a camera writing past the size it was given is seen.
struct GuardedRequest {
  SHCAMERACAPTURE record;
  unsigned char guard[kGuardBytes];
};

std::optional<DWORD> number(const char* text) {
  if (!text || !*text) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 0);
  if (errno || *end || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<DWORD>(value);
}

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tavelo-capture [--folder PATH] [--name NAME] [--title TEXT] [--quality N] [--video-types N]\n"
               "                      [--width N] [--height N] [--time-limit N] [--size-limit N]\n"
               "                      [--mode still|video|N] [--size standard|extended|N] [--no-request]\n"
               "record sizes on this device: standard %u, extended %u\n",
               kCameraCaptureStandardSize, kCameraCaptureExtendedSize);
}

bool guardIntact(const GuardedRequest& request, DWORD size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
  for (size_t i = size; i < sizeof request; ++i) {
    // The output field and the pointers within the given size belong to the camera; past it nothing may change.
    if (bytes[i] != kGuardByte) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::u16string folder, name, title;
  bool hasFolder = false, hasName = false, hasTitle = false, noRequest = false;
  DWORD quality = 0, videoTypes = 0, width = 0, height = 0, timeLimit = 0, sizeLimit = 0, mode = 0;
  DWORD size = kCameraCaptureStandardSize;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help") {
      usage(stdout);
      return 0;
    }
    if (option == "--no-request") {
      noRequest = true;
      continue;
    }
    if (i + 1 >= argc) {
      usage(stderr);
      return 2;
    }
    const char* value = argv[++i];
    std::optional<DWORD> parsed = number(value);
    auto need = [&](DWORD& field) {
      if (!parsed) return false;
      field = *parsed;
      return true;
    };
    bool ok = true;
    if (option == "--folder") {
      folder = platform::utf8ToUtf16(value);
      hasFolder = true;
    } else if (option == "--name") {
      name = platform::utf8ToUtf16(value);
      hasName = true;
    } else if (option == "--title") {
      title = platform::utf8ToUtf16(value);
      hasTitle = true;
    } else if (option == "--quality") {
      ok = need(quality);
    } else if (option == "--video-types") {
      ok = need(videoTypes);
    } else if (option == "--width") {
      ok = need(width);
    } else if (option == "--height") {
      ok = need(height);
    } else if (option == "--time-limit") {
      ok = need(timeLimit);
    } else if (option == "--size-limit") {
      ok = need(sizeLimit);
    } else if (option == "--mode") {
      if (std::strcmp(value, "still") == 0) {
        mode = 0;
      } else if (std::strcmp(value, "video") == 0) {
        mode = 1;
      } else {
        ok = need(mode);
      }
    } else if (option == "--size") {
      if (std::strcmp(value, "standard") == 0) {
        size = kCameraCaptureStandardSize;
      } else if (std::strcmp(value, "extended") == 0) {
        size = kCameraCaptureExtendedSize;
      } else {
        ok = need(size);
      }
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "tavelo-capture: bad value for %s: %s\n", option.c_str(), value);
      usage(stderr);
      return 2;
    }
  }

  auto* request = new GuardedRequest;
  std::memset(request, kGuardByte, sizeof *request);
  SHCAMERACAPTURE& record = request->record;
  record.cbSize = size;
  record.hwndOwner = nullptr;
  record.szFile[0] = 0;
  record.pszInitialDir = hasFolder ? folder.c_str() : nullptr;
  record.pszDefaultFileName = hasName ? name.c_str() : nullptr;
  record.pszTitle = hasTitle ? title.c_str() : nullptr;
  record.StillQuality = quality;
  record.VideoTypes = videoTypes;
  record.nResolutionWidth = width;
  record.nResolutionHeight = height;
  record.nVideoTimeLimit = timeLimit;
  record.Mode = mode;
  // The extension field is the caller's only in an extended record; otherwise it is past the record's end.
  if (size >= kCameraCaptureExtendedSize) record.MessageSizeLimit = sizeLimit;
  // Fields the record does not reach (a record shorter than the standard one) are not the camera's either; the
  // size word itself always is.
  if (size < sizeof record) {
    std::memset(reinterpret_cast<unsigned char*>(&record) + size, kGuardByte, sizeof record - size);
    record.cbSize = size;
  }

  platform::journal("capture.request", {platform::journalNumber("size", size), platform::journalNumber("mode", mode)});
  HRESULT result = SHCameraCapture(noRequest ? nullptr : &record);
  std::printf("result 0x%08X\n", static_cast<unsigned>(result));
  std::u16string path;
  if (!noRequest && size >= offsetof(SHCAMERACAPTURE, szFile) + sizeof record.szFile) {
    size_t length = 0;
    while (length < MAX_PATH && record.szFile[length]) ++length;
    path.assign(record.szFile, length);
  }
  std::printf("path %s\n", platform::utf16ToUtf8(path).c_str());
  DWORD kept = size < sizeof record ? size : static_cast<DWORD>(sizeof record);
  if (kept < sizeof(DWORD)) kept = sizeof(DWORD);
  std::printf("record %s\n", guardIntact(*request, kept) ? "intact" : "overrun");
  platform::journal("capture.result", {platform::journalNumber("result", result), {"path", platform::utf16ToUtf8(path)}});
  delete request;
  return 0;
}
