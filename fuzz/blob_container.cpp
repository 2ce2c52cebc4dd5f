// The resource container reader on an outside file: the bytes become a file of a device of the fuzzer's own, and
// every entry the index names is read in both buffer modes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/BlobFile.h"

namespace {

// A device folder of this process, removed at exit; its root holds the container as "\fuzz.blob".
// Kept on the heap, never destroyed: the removal at exit runs after static objects are gone.
const std::filesystem::path& deviceFolder() {
  static const std::filesystem::path* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "blob-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("DEVICE_ROOT", pattern.c_str(), 1);
    auto* made = new std::filesystem::path(pattern);
    std::filesystem::create_directories(*made / "root");
    return made;
  }();
  static const bool removedAtExit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return true;
  }();
  (void)removedAtExit;
  return *folder;
}

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = deviceFolder() / "root" / "fuzz.blob";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t written = ::write(fd, data + done, size - done);
    if (written <= 0) std::abort();
    done += static_cast<size_t>(written);
  }
  ::close(fd);
  // The ids the index names (as far as the bytes go), and one it may not.
  std::vector<uint32_t> ids{0xFFFFFFFFu};
  if (size >= 8) {
    const uint32_t count = readU32(data + 4);
    for (uint64_t i = 0; i < count && 8 + 8 * i + 8 <= size && ids.size() < 64; ++i)
      ids.push_back(readU32(data + 8 + 8 * i));
  }
  for (BlobFile::BufferMode mode : {BlobFile::BufferMode::PerEntry, BlobFile::BufferMode::Single}) {
    BlobFile blob;
    if (!blob.open(u"\\fuzz.blob", mode)) continue;
    for (uint32_t id : ids) {
      void* shared = nullptr;
      if (!blob.getEntry(id, &shared)) continue;
      const uint32_t entrySize = blob.getEntrySize(id);
      std::vector<uint8_t> copy(entrySize ? entrySize : 1);
      void* into = copy.data();
      if (!blob.getEntry(id, &into)) __builtin_trap();
      // The shared payload is readable over its whole size.
      volatile uint8_t sum = 0;
      for (uint32_t i = 0; i < entrySize; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t*>(shared)[i]);
    }
  }
  return 0;
}
