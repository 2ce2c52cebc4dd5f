/*
 * Puts one picture from a container file on a display overlay during construction and takes it
 * down in the destructor. The constructor works in steps and returns at the first failure, leaving
 * m_showing false, and the destructor copes with whatever had been made by then. Callers learn the
 * outcome from isShowing.
 */
#include "StartupSplash.h"

#include <new>

#include "runtime/Log.h"

namespace {
const WCHAR kSettingsKey[] = u"Software\\Pelmora\\Camera";
const WCHAR kModeValue[] = u"PROPERTY_MODE";
const WCHAR kImagesBlob[] = u"\\TaveloCamera\\Resources\\images.blob";
}  // namespace

// Mode 1 gives video and other nonzero modes give still. For 0 the registry decides, and a missing
// key, wrong type or wrong size falls back to still.
UINT StartupSplash::choosePicture(DWORD mode) {
  if (mode != 0) return mode == 1 ? kVideoPicture : kStillPicture;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kStillPicture;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  LONG result = RegQueryValueExW(key, kModeValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  bool read = result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value);
  return read && value == 1 ? kVideoPicture : kStillPicture;
}

StartupSplash::StartupSplash(DWORD mode) {
  m_overlay = new (std::nothrow) MDPControl(kFill);
  if (!m_overlay) return;
  m_pictureId = choosePicture(mode);

  WCHAR path[MAX_PATH + 64] = {};
  if (!SHGetSpecialFolderPath(nullptr, path, CSIDL_PROGRAM_FILES, FALSE)) w16cpy(path, u"\\Program Files");
  // `>=` keeps room for the terminating null, so the append below cannot overrun `path`.
  if (w16len(path) + w16len(kImagesBlob) >= sizeof(path) / sizeof(path[0])) return;
  w16cat(path, kImagesBlob);

  m_blob = new (std::nothrow) BlobFile();
  if (!m_blob || !m_blob->open(path, BlobFile::BufferMode::PerEntry)) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "StartupSplash: no picture container");
    return;
  }
  // Only a block of exactly the picture's size is shown: a shorter entry would be read past its end.
  if (m_blob->getEntrySize(m_pictureId) != kBlockBytes) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "StartupSplash: boot picture missing or of the wrong size");
    return;
  }
  void* pixels = nullptr;
  if (!m_blob->getEntry(m_pictureId, &pixels) || !pixels) return;
  // The pixels are copied and committed before the overlay is enabled, so the picture is in place
  // when it appears.
  m_overlay->copyPixels(static_cast<const uint32_t*>(pixels), kX, kY, kSide, kSide);
  m_overlay->commit();
  m_showing = m_overlay->setEnabled(true) == S_OK;
}

// Either pointer may be null here after an early return from the constructor.
StartupSplash::~StartupSplash() {
  if (m_overlay) {
    m_overlay->setEnabled(false);
    delete m_overlay;
  }
  if (m_blob) {
    m_blob->close();
    delete m_blob;
  }
}
