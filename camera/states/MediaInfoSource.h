// Gathers what the properties page shows about one file: its size, creation time and place from the file
// system, and from the readers the EXIF values of a picture or the size and length of a clip.
#pragma once

#include <windows.h>

#include <string>

#include "storage/ExifSummary.h"
#include "ui/MediaInfoView.h"

class MediaInfoSource {
 public:
  static constexpr int kTitleText = 200;
  static constexpr int kMemoryCardText = 207;
  static constexpr int kPhoneMemoryText = 208;

  // False when the file cannot be found; the record then holds only the path. The record points into this
  // object, which must outlive the view that shows it.
  bool read(const WCHAR* path, bool isClip);
  const MediaInfo& info() const { return m_info; }

 private:
  std::u16string m_path;
  WCHAR m_date[64] = {};
  WCHAR m_time[64] = {};
  ExifSummary m_exif{};
  MediaInfo m_info{};
};
