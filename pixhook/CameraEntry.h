// The records behind the picture browser's camera entry: the entry record kept in the browser's window
// properties and the item record the list view holds as the entry's item data.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace pixhook {

constexpr const WCHAR* kCameraEntryClassId = u"{030D681B-1DFC-4bd0-A72A-A9B3CCCDA653}";

// Item record: a chain of items, each starting with its length (u16); a zero length ends the chain.
constexpr size_t kItemRecordBytes = 96;
constexpr uint16_t kCameraItemLength = 94;
constexpr uint32_t kItemKindClassId = 0x1002;
constexpr uint32_t kItemKindValue = 0x1004;
constexpr size_t kItemKindOffset = 2;
constexpr size_t kItemValueOffset = 6;
constexpr size_t kItemClassIdOffset = 14;
constexpr size_t kItemClassIdUnits = 40;

// Camera-entry record.
constexpr uint32_t kEntryBlockBytes = 1584;
struct CameraEntry {
  uint8_t block[kEntryBlockBytes];  // zero except its first u32, which is its size
  WCHAR classId[MAX_PATH];
  WCHAR name[MAX_PATH];
  BYTE* item;
  CameraEntry* next;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CameraEntry) == 2632);
#endif

// Builds the camera entry's item record (kItemRecordBytes, LocalAlloc'd and zeroed) for `classId`; null when
// the text is not a class id or no memory is left.
BYTE* buildItemRecord(const WCHAR* classId);

// Sets the value of the last item of the chain to `value` when that item is a class-id item of the camera's
// length or a value item. Reads no further than `bytes`.
void setLastItemValue(BYTE* chain, size_t bytes, uint32_t value);

}  // namespace pixhook
