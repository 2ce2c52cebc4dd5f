/*
 * Decides by name alone which folders and files belong to the camera, and walks one folder for a
 * caller. The search pattern is only a coarse sieve; the parser settles what is visited, in
 * whatever order the file system delivers.
 */
#include "DcimScan.h"

namespace {

constexpr size_t kMediaNameLength = 12;
constexpr size_t kNumberOffset = 4;

WCHAR lower(WCHAR c) {
  // Folds A to Z only, so the outcome does not depend on the locale.
  return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

}  // namespace

bool dcimEqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool parseDcimMediaName(const WCHAR* name, uint32_t filter, uint32_t* kind, uint32_t* number) {
  if (!name) return false;
  std::u16string_view text(name);
  // Checked first, since the fixed offsets below rely on twelve characters.
  if (text.size() != kMediaNameLength) return false;
  uint32_t found = 0;
  if (dcimEqualsIgnoreCase(text.substr(0, 4), u"DSC_") && dcimEqualsIgnoreCase(text.substr(8), u".jpg")) {
    found = DCIM_KIND_PICTURE;
  } else if (dcimEqualsIgnoreCase(text.substr(0, 4), u"MOV_") && dcimEqualsIgnoreCase(text.substr(8), u".3gp")) {
    found = DCIM_KIND_CLIP;
  } else {
    return false;
  }
  if (filter != kDcimFilterBoth && filter != found) return false;
  uint32_t value = 0;
  // DSC_0042.jpg gives 42. The outputs are written only after all four digits pass, and 0000 is
  // accepted here.
  for (size_t i = kNumberOffset; i < kNumberOffset + 4; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
  }
  if (kind) *kind = found;
  if (number) *number = value;
  return true;
}

int32_t dcimFolderNumber(std::u16string_view name) {
  // Zero means a foreign name, so callers can use the number as a yes or no.
  if (name.size() != 8 || !dcimEqualsIgnoreCase(name.substr(3), kDcimFolderSuffix)) return 0;
  int32_t number = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (name[i] < u'0' || name[i] > u'9') return 0;
    number = number * 10 + (name[i] - u'0');
  }
  return (number >= kDcimLowestFolder && number <= kDcimHighestFolder) ? number : 0;
}

DcimResult scanDcimFolder(const std::u16string& folder, uint32_t filter,
                          const std::function<void(const DcimFolderFile&)>& visit) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + u"\\???_????.???").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // An empty folder is a success without visits.
    return (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) ? DCIM_OK : DCIM_FILE_ERROR;
  }
  do {
    data.cFileName[MAX_PATH - 1] = 0;
    DcimFolderFile file;
    // Points into the search's own buffer, which the next step overwrites; a visitor must copy
    // what it keeps.
    file.data = &data;
    if (!parseDcimMediaName(data.cFileName, filter, &file.kind, &file.number)) continue;
    // The file list indexes its tables by this number, so the range must hold before the visit.
    if (file.number < kDcimLowestNumber || file.number > kDcimHighestNumber) continue;
    visit(file);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return DCIM_OK;
}
