// The mark that a named object exists in this process, visible to the other processes of the device: a lock
// file per name under "<device>/names/", which every process that has the name holds a shared lock on. The
// host kernel drops the locks of a process when it ends, however it ends, so a dead process never keeps a name.
#pragma once

#include <memory>
#include <string>

namespace platform {

class NameLock {
 public:
  // Takes this process's share of the name. `heldElsewhere` tells whether another process held it already.
  // Null when the device folder cannot hold lock files; the name is then only known inside the process.
  static std::unique_ptr<NameLock> acquire(const std::u16string& name, bool& heldElsewhere);
  // Tells whether any process of the device holds the name, without taking it.
  static bool isHeld(const std::u16string& name);
  ~NameLock();

  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;

 private:
  NameLock(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  int m_fd;
  std::string m_path;
};

}  // namespace platform
