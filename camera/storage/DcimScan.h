// The names of the camera's own files and the one walk over a folder's files that the numbering and the file
// list share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "DcimResult.h"

// File numbers run from 1 to 1000 in each folder, folder numbers from 100 to 999.
constexpr uint32_t kDcimLowestNumber = 1;
constexpr uint32_t kDcimHighestNumber = 1000;
constexpr int32_t kDcimLowestFolder = 100;
constexpr int32_t kDcimHighestFolder = 999;
constexpr const WCHAR* kDcimFolderSuffix = u"TAVLO";

// A name is one of ours: 12 characters, "DSC_nnnn.jpg" or "MOV_nnnn.3gp" (case-insensitive); the filter takes
// pictures (0), clips (1) or both (2). The number is the four digits, whatever their value.
bool parseDcimMediaName(const WCHAR* name, uint32_t filter, uint32_t* kind, uint32_t* number);

// A folder name NNNTAVLO with NNN from 100 to 999 gives NNN; anything else 0.
int32_t dcimFolderNumber(std::u16string_view name);

bool dcimEqualsIgnoreCase(std::u16string_view a, std::u16string_view b);

// One of our files found in a folder.
struct DcimFolderFile {
  uint32_t kind = DCIM_KIND_PICTURE;
  uint32_t number = 0;  // 1 to 1000
  const WIN32_FIND_DATAW* data = nullptr;
};

// Calls `visit` for every file of `folder` whose name is one of ours for the filter and whose number is 1 to
// 1000. An empty or missing folder visits nothing and answers DCIM_OK; a search that fails otherwise answers
// DCIM_FILE_ERROR.
DcimResult scanDcimFolder(const std::u16string& folder, uint32_t filter,
                          const std::function<void(const DcimFolderFile&)>& visit);
