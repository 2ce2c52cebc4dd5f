#include "kernel/NameLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "internal/Device.h"
#include "platform/wstring.h"

namespace platform {
namespace {

constexpr size_t kLongestFileName = 200;

// A file name for an object name: letters, digits, '-' and '_' as they are, every other byte of the UTF-8
// form as %XX; a long one is cut and given a hash of the whole name.
std::string fileNameFor(const std::u16string& name) {
  const std::string utf8 = utf16ToUtf8(name);
  std::string out = "n-";
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  if (out.size() > kLongestFileName) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : utf8) hash = (hash ^ c) * 1099511628211ull;
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
    out.resize(kLongestFileName - 17);
    out += suffix;
  }
  return out;
}

std::filesystem::path namesFolder() { return deviceRoot() / "names"; }

// Holds the device-wide guard around taking and giving back names, so that testing whether others hold a name
// and taking a share of it is one step for every process of the device. Threads of this process are kept
// apart by the caller's lock.
class NamesGuard {
 public:
  NamesGuard() {
    std::error_code ignored;
    std::filesystem::create_directories(namesFolder(), ignored);
    m_fd = ::open((namesFolder() / ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~NamesGuard() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Tests whether any other open file description holds a lock on `fd`'s file, by trying an exclusive lock.
// Leaves `fd` with an exclusive lock when none does. Call under the guard.
bool othersHold(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) != 0; }

}  // namespace

std::unique_ptr<NameLock> NameLock::acquire(const std::u16string& name, bool& heldElsewhere) {
  heldElsewhere = false;
  NamesGuard guard;
  if (!guard.ok()) return nullptr;
  std::string path = (namesFolder() / fileNameFor(name)).string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  heldElsewhere = othersHold(fd);
  // Shared from now on, so the next process to take the name sees this one.
  if (::flock(fd, LOCK_SH) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<NameLock>(new NameLock(fd, std::move(path)));
}

bool NameLock::isHeld(const std::u16string& name) {
  NamesGuard guard;
  if (!guard.ok()) return false;
  const std::string path = (namesFolder() / fileNameFor(name)).string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = othersHold(fd);
  ::close(fd);
  return held;
}

NameLock::~NameLock() {
  NamesGuard guard;
  // The last holder removes the file so the folder does not fill up with names no one uses.
  if (guard.ok() && !othersHold(m_fd)) ::unlink(m_path.c_str());
  ::close(m_fd);
}

}  // namespace platform
