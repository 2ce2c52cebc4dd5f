/*
 * Decodes what arrives from the media panel, with numbers assembled byte by byte in little-endian
 * order so that alignment does not matter. parseGalListReply turns a reply into pairs of hash and
 * address; the record read from such an address then goes through decodeGalRecord, which compares
 * it with the hash of the pair.
 */
#include "GalReply.h"

#include <cstring>

namespace {

uint32_t readU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

bool parseGalListReply(const COPYDATASTRUCT* reply, std::vector<GalListEntry>* entries) {
  if (entries) entries->clear();
  if (!reply || !entries || reply->dwData != kGalListReplyTag) return false;
  size_t size = reply->cbData;
  // 24 bytes make three entries and 20 bytes are refused. A size of 0 passes and gives an empty
  // list with the answer true.
  if (size % kGalEntrySize != 0 || size / kGalEntrySize > kGalMaxEntries) return false;
  if (size > 0 && !reply->lpData) return false;
  const uint8_t* data = static_cast<const uint8_t*>(reply->lpData);
  entries->reserve(size / kGalEntrySize);
  for (size_t offset = 0; offset < size; offset += kGalEntrySize)
    entries->push_back(GalListEntry{readU32(data + offset), readU32(data + offset + 4)});
  return true;
}

GalRecordCheck decodeGalRecord(const uint8_t* bytes, uint32_t expectedHash, GalRecord* record) {
  // Counts UTF-16 units up to the first whose two bytes are both zero; the bound keeps the search
  // inside the path field.
  size_t length = 0;
  while (length < kGalRecordPathChars && (bytes[2 * length] | bytes[2 * length + 1]) != 0) ++length;
  if (length == kGalRecordPathChars) return GalRecordCheck::NoTerminator;
  if (length == 0) return GalRecordCheck::EmptyPath;
  uint32_t type = readU32(bytes + kGalRecordTypeOffset);
  // Checked before the hash, so a record with a wrong type answers BadType even when its hash
  // differs too.
  if (type != kGalTypePicture && type != kGalTypeClip) return GalRecordCheck::BadType;
  uint32_t hash = readU32(bytes + kGalRecordHashOffset);
  if (hash != expectedHash) return GalRecordCheck::Outdated;
  // A null record asks for the checks alone.
  if (record) {
    record->path.resize(length);
    for (size_t i = 0; i < length; ++i)
      record->path[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    record->type = type;
    record->hash = hash;
  }
  return GalRecordCheck::Ok;
}
