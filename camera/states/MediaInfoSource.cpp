/*
 * Fills one MediaInfo record for a file. The read starts from an empty record, takes size,
 * creation time and storage place from the file system, then lets the clip or JPEG reader supply
 * the width that selects the resolution text. The record points into members of the same object,
 * so the next read changes what an earlier info() reference shows.
 */
#include "MediaInfoSource.h"

#include "storage/ClipInfo.h"
#include "storage/GalJPGParser.h"
#include "ui/ReviewWidget.h"

namespace {

// On the storage card when the path's first folder is the card's (it carries FILE_ATTRIBUTE_TEMPORARY).
bool onCard(const std::u16string& path) {
  if (path.size() < 2 || path[0] != u'\\') return false;
  // The search skips the leading backslash: "\Card\a.jpg" gives end 5 and folder "\Card". A file
  // directly in the root has no second backslash and counts as phone memory.
  const size_t end = path.find(u'\\', 1);
  if (end == std::u16string::npos) return false;
  const std::u16string folder = path.substr(0, end);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_TEMPORARY) != 0;
}

}  // namespace

bool MediaInfoSource::read(const WCHAR* path, bool isClip) {
  m_path = path ? path : u"";
  m_exif = ExifSummary{};
  m_date[0] = m_time[0] = 0;
  // Must follow the assignment to m_path, because the record keeps its c_str() pointer.
  m_info = MediaInfo{kTitleText, 0, m_path.c_str(), nullptr, nullptr, -1, 0, 0, 0, -1, nullptr};
  if (m_path.empty()) return false;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(m_path.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  const uint64_t bytes = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  const uint64_t kilobytes = bytes / 1024;
  m_info.sizeKB = kilobytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(kilobytes);
  FILETIME local{};
  SYSTEMTIME created{};
  if (FileTimeToLocalFileTime(&found.ftCreationTime, &local) && FileTimeToSystemTime(&local, &created) &&
      GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &created, nullptr, m_date, 64) > 0 &&
      GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &created, nullptr, m_time, 64) > 0) {
    m_info.dateText = m_date;
    m_info.timeText = m_time;
  }
  m_info.locationText = onCard(m_path) ? kMemoryCardText : kPhoneMemoryText;
  uint32_t width = 0, height = 0;
  if (isClip) {
    uint32_t seconds = 0;
    bool sized = readClipInfo(m_path.c_str(), &width, &height, &seconds) != FALSE;
    m_info.lengthSeconds = static_cast<int32_t>(seconds > 0x7FFFFFFF ? 0x7FFFFFFF : seconds);
    // Width 0 keeps a half-read size out of the resolution text.
    if (!sized) width = 0;
  } else {
    GalJPGParser parser(m_path.c_str());
    if (SUCCEEDED(parser.parse(&m_exif)) && m_exif.status == EXIF_STATUS_PARSED) {
      m_info.exifPresent = 1;
      m_info.exif = &m_exif;
      width = m_exif.width;
    }
  }
  m_info.resolutionText = ReviewWidget::resolutionTextFor(width);
  return true;
}
