// Internal: an open file, a kernel object so CloseHandle closes it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "files/Paths.h"
#include "internal/KernelObject.h"

namespace platform {

class FileObject : public KernelObject {
 public:
  FileObject(int fd, DWORD access, DWORD shareMode, const ResolvedPath& path, dev_t device, ino_t inode);
  ~FileObject() override;
  const char* kindName() const override { return "file"; }

  int fd() const { return m_fd; }
  DWORD access() const { return m_access; }
  DWORD shareMode() const { return m_shareMode; }
  VolumeKind volume() const { return m_volume; }
  bool readOnlyVolume() const { return m_readOnlyVolume; }
  dev_t device() const { return m_device; }
  ino_t inode() const { return m_inode; }

  // Marks the file as changed through this handle; closing it then records the write in the device's journal.
  void markWritten() { m_written = true; }
  bool written() const { return m_written; }
  const std::u16string& devicePath() const { return m_devicePath; }

  // ERROR_SUCCESS while the file's volume is there; ERROR_GEN_FAILURE once the card it lives on was removed
  // (even when a card has been inserted again since).
  DWORD checkVolume() const;

 private:
  int m_fd;
  DWORD m_access;
  DWORD m_shareMode;
  VolumeKind m_volume;
  bool m_readOnlyVolume;
  uint64_t m_cardGeneration;
  dev_t m_device;
  ino_t m_inode;
  std::u16string m_devicePath;
  std::atomic<bool> m_written{false};
};

// The opens of this process by file, for the sharing rules. Opening and deleting take the table's lock around
// their check and their action.
class ShareTable {
 public:
  static ShareTable& instance();
  std::mutex& mutex() { return m_mutex; }
  // With the lock held: whether a new open with this access and share mode conflicts with the opens there are.
  bool conflicts(dev_t device, ino_t inode, DWORD access, DWORD shareMode);
  // With the lock held: whether the file is open at all (it cannot be deleted or replaced then).
  bool isOpen(dev_t device, ino_t inode);
  void add(FileObject* file);
  void remove(FileObject* file);

 private:
  std::mutex m_mutex;
  std::vector<FileObject*> m_open;
};

}  // namespace platform
