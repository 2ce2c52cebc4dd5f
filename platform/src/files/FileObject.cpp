/*
 * Holds open host files as kernel objects and tracks them in a process-wide table keyed by device
 * and inode. The constructor does not enter the object in the table: add() is a separate step that
 * expects the table's mutex to be held. The destructor takes the object out again, and remove()
 * locks that mutex itself, so the last reference must not be dropped while holding it.
 */
#include "files/FileObject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/journal.h"
#include "platform/wstring.h"

namespace platform {

FileObject::FileObject(int fd, DWORD access, DWORD shareMode, const ResolvedPath& path, dev_t device, ino_t inode)
    : m_fd(fd),
      m_access(access),
      m_shareMode(shareMode),
      m_volume(path.volume),
      m_readOnlyVolume(path.readOnly),
      m_cardGeneration(path.cardGeneration),
      m_device(device),
      m_inode(inode),
      m_devicePath(path.devicePath) {}

FileObject::~FileObject() {
  ShareTable::instance().remove(this);
  if (m_written) {
    struct stat info;
    // A size of -1 in the journal means it could not be read; fstat needs the descriptor, so the
    // close comes last.
    long long size = m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    journal("file", {JournalField{"action", "written"}, JournalField{"path", utf16ToUtf8(m_devicePath)},
                     journalNumber("size", size)});
  }
  if (m_fd >= 0) ::close(m_fd);
}

DWORD FileObject::checkVolume() const {
  if (m_volume != VolumeKind::StorageCard) return ERROR_SUCCESS;
  // An object opened at generation 3 keeps failing once the current generation is 4.
  if (!cardPresent() || currentCardGeneration() != m_cardGeneration) return ERROR_GEN_FAILURE;
  return ERROR_SUCCESS;
}

ShareTable& ShareTable::instance() {
  // Never freed, so file objects destroyed during process exit still find the table.
  static ShareTable* s_table = new ShareTable();
  return *s_table;
}

bool ShareTable::conflicts(dev_t device, ino_t inode, DWORD access, DWORD shareMode) {
  for (FileObject* open : m_open) {
    if (open->device() != device || open->inode() != inode) continue;
    // Sharing is tested both ways: a reader already there conflicts with a new open whose share
    // mode is 0, and the reverse below.
    if ((open->access() & GENERIC_READ) && !(shareMode & FILE_SHARE_READ)) return true;
    if ((open->access() & GENERIC_WRITE) && !(shareMode & FILE_SHARE_WRITE)) return true;
    if ((access & GENERIC_READ) && !(open->shareMode() & FILE_SHARE_READ)) return true;
    if ((access & GENERIC_WRITE) && !(open->shareMode() & FILE_SHARE_WRITE)) return true;
  }
  return false;
}

bool ShareTable::isOpen(dev_t device, ino_t inode) {
  return std::any_of(m_open.begin(), m_open.end(),
                     [&](FileObject* open) { return open->device() == device && open->inode() == inode; });
}

void ShareTable::add(FileObject* file) { m_open.push_back(file); }

void ShareTable::remove(FileObject* file) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_open.erase(std::remove(m_open.begin(), m_open.end(), file), m_open.end());
}

}  // namespace platform
