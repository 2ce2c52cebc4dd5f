// What the media panel sends the camera, read without trusting it: the list reply of WM_COPYDATA and the records
// its entries point to in the panel's memory.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Window messages between the camera and the media panel.
constexpr UINT WM_GAL_DB_REQUEST_MIXED = 1301;
constexpr UINT WM_APP_REFRESH_MEDIA_LIST = 1322;
constexpr ULONG_PTR kGalListReplyTag = 0x43CA;
constexpr ULONG_PTR kGalDeleteRequestTag = 0x4366;
constexpr const WCHAR* kGalWindowClass = u"TaveloGALWindow";

// A reply entry: the record's hash and its address in the panel's memory.
struct GalListEntry {
  uint32_t hash = 0;
  uint32_t address = 0;
};
constexpr size_t kGalEntrySize = 8;
// More entries than this in one reply are refused (the phone's database never holds so many).
constexpr size_t kGalMaxEntries = 100000;

// A record as the panel keeps it: the full path (UTF-16, NUL-terminated within its 260 characters), then the
// media type at 584 and the hash at 588.
constexpr size_t kGalRecordSize = 592;
constexpr size_t kGalRecordPathChars = 260;
constexpr size_t kGalRecordTypeOffset = 584;
constexpr size_t kGalRecordHashOffset = 588;
constexpr uint32_t kGalTypePicture = 4;
constexpr uint32_t kGalTypeClip = 0x4000;

// The entries of a list reply: false (and no entries) for a record that is not a list reply, a size that is not
// a whole number of entries, a size without data, or too many entries.
bool parseGalListReply(const COPYDATASTRUCT* reply, std::vector<GalListEntry>* entries);

enum class GalRecordCheck {
  Ok,
  NoTerminator,  // the path has no NUL within its 260 characters
  EmptyPath,
  BadType,       // neither picture nor clip
  Outdated,      // the record's hash is not the entry's
};

struct GalRecord {
  std::u16string path;
  uint32_t type = 0;
  uint32_t hash = 0;
};

// Checks the 592 bytes of a record against the entry's hash; fills `record` only when it answers Ok.
GalRecordCheck decodeGalRecord(const uint8_t* bytes, uint32_t expectedHash, GalRecord* record);

// Reads records out of the panel's memory. The platform's reader copies through ReadProcessMemory, which reads
// only what the panel shared.
class GalRecordReader {
 public:
  virtual ~GalRecordReader() = default;
  // Copies the kGalRecordSize bytes at `address`; false when they cannot all be read.
  virtual bool readRecord(uint32_t address, uint8_t* bytes) = 0;
};
