/*
 * Rescues video recordings that were cut off before they were finished. restoreAll collects the
 * leftover recordings in the phone and card save folders; for each, restore reads the intended
 * name from a note file, has repair fix the clip in memory, writes it back and renames it. repair
 * walks the MP4 boxes, keeps the leading run of complete fragments and fills in the durations in
 * the headers. A recording that can't be rescued is deleted, and the note goes either way. Run it
 * only while nothing is recording, since every file with the recording suffix is taken as a
 * leftover.
 */
#include "ClipRecovery.h"

#include <algorithm>
#include <map>

#include "VideoCapture.h"
#include "runtime/Log.h"
#include "storage/DCIM.h"

namespace {

// MP4 numbers are big-endian. There is no bounds check here: the caller must know that four bytes
// exist at this offset.
uint32_t u32(const std::vector<uint8_t>& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}
uint64_t u64(const std::vector<uint8_t>& d, size_t at) {
  return (uint64_t{u32(d, at)} << 32) | u32(d, at + 4);
}
void put32(std::vector<uint8_t>& d, size_t at, uint32_t value) {
  // The highest byte goes first: 600 is 0x258 and is stored as 00 00 02 58.
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
void put64(std::vector<uint8_t>& d, size_t at, uint64_t value) {
  put32(d, at, static_cast<uint32_t>(value >> 32));
  put32(d, at + 4, static_cast<uint32_t>(value));
}

// Holds offsets, not pointers. They stay valid in repair because it overwrites bytes in place and
// cuts only the tail.
struct Box {
  size_t at = 0;    // where the box begins
  size_t body = 0;  // where its contents begin
  size_t end = 0;   // one past its end
  uint32_t type = 0;
};

// Packs a name in the same byte order as u32 reads it, so types compare as plain numbers: "moov"
// is 0x6D6F6F76. The array length of 5 admits only four letters plus the terminator.
constexpr uint32_t fourcc(const char (&name)[5]) {
  return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) | (uint32_t(uint8_t(name[2])) << 8) |
         uint32_t(uint8_t(name[3]));
}

// The boxes inside [from, to); a box that runs past `to` ends the list (its `end` is then beyond `to`).
std::vector<Box> children(const std::vector<uint8_t>& d, size_t from, size_t to) {
  std::vector<Box> boxes;
  size_t at = from;
  while (at + 8 <= to) {
    Box box;
    box.at = at;
    box.type = u32(d, at + 4);
    uint64_t size = u32(d, at);
    box.body = at + 8;
    // A size of 1 means the real size follows as 64 bits, which makes the header 16 bytes long
    // instead of 8.
    if (size == 1) {
      if (at + 16 > to) break;
      size = u64(d, at + 8);
      box.body = at + 16;
    } else if (size == 0) {
      // A size of 0 means the box reaches to the end of the enclosing range.
      size = to - at;
    }
    // A size smaller than its own header, such as 4, would put the next box inside this one, and a
    // size that never advances would loop for ever.
    if (size < box.body - at) break;
    // A huge 64-bit size is clamped so that the sum can't wrap round to a small offset and pass
    // for a complete box.
    box.end = size > SIZE_MAX - at ? SIZE_MAX : at + static_cast<size_t>(size);
    boxes.push_back(box);
    if (box.end > to) break;
    at = box.end;
  }
  return boxes;
}

// Returns the first match or null. The pointer goes into the given list, so the list must outlive
// it.
const Box* find(const std::vector<Box>& boxes, uint32_t type) {
  for (const Box& box : boxes)
    if (box.type == type) return &box;
  return nullptr;
}

// tkhd and mdhd are the offsets of those boxes' contents, where repair later writes the durations.
struct Track {
  size_t tkhd = 0;
  size_t mdhd = 0;
  uint32_t timescale = 0;
  uint32_t defaultDuration = 0;  // from the movie extends box
  uint64_t end = 0;              // in the track's timescale
};

// The end of each track's media in one fragment: its decode time plus the durations of its samples.
bool readFragment(const std::vector<uint8_t>& d, const Box& moof, std::map<uint32_t, Track>& tracks) {
  for (const Box& traf : children(d, moof.body, moof.end)) {
    if (traf.type != fourcc("traf") || traf.end > moof.end) continue;
    const std::vector<Box> parts = children(d, traf.body, traf.end);
    const Box* tfhd = find(parts, fourcc("tfhd"));
    if (!tfhd || tfhd->body + 8 > tfhd->end) return false;
    // The first four bytes hold a version in the top byte and flags in the lower 24 bits.
    const uint32_t flags = u32(d, tfhd->body) & 0xFFFFFF;
    const uint32_t id = u32(d, tfhd->body + 4);
    auto track = tracks.find(id);
    if (track == tracks.end()) return false;
    size_t at = tfhd->body + 8;
    // Optional fields appear in flag order, so the earlier ones must be stepped over. With flags
    // 0x0B the default duration lies 8 + 8 + 4 = 20 bytes into the contents.
    if (flags & 0x01) at += 8;  // base data offset
    if (flags & 0x02) at += 4;  // sample description index
    uint32_t defaultDuration = track->second.defaultDuration;
    if (flags & 0x08) {
      if (at + 4 > tfhd->end) return false;
      defaultDuration = u32(d, at);
    }
    // A fragment without its own decode time carries on where the track's previous one ended.
    uint64_t time = track->second.end;
    if (const Box* tfdt = find(parts, fourcc("tfdt"))) {
      if (tfdt->body + 8 > tfdt->end) return false;
      // Version 1 stores the time in 64 bits, otherwise in 32; both follow the four version and
      // flag bytes.
      const bool wide = d[tfdt->body] == 1;
      if (tfdt->body + (wide ? 12 : 8) > tfdt->end) return false;
      time = wide ? u64(d, tfdt->body + 4) : u32(d, tfdt->body + 4);
    }
    for (const Box& trun : parts) {
      if (trun.type != fourcc("trun")) continue;
      if (trun.body + 8 > trun.end) return false;
      const uint32_t runFlags = u32(d, trun.body) & 0xFFFFFF;
      const uint32_t count = u32(d, trun.body + 4);
      size_t sample = trun.body + 8;
      if (runFlags & 0x001) sample += 4;
      if (runFlags & 0x004) sample += 4;
      // Each of these flags adds one 4-byte field per sample. With 0x300 the stride is 8, and 30
      // samples need 240 bytes. The duration, flag 0x100, comes first in the entry.
      const size_t stride = 4 * (((runFlags & 0x100) != 0) + ((runFlags & 0x200) != 0) + ((runFlags & 0x400) != 0) +
                                 ((runFlags & 0x800) != 0));
      // Dividing the space left avoids an overflow in count times stride, and the min keeps the
      // subtraction from going below zero. A stride of 0 has no entries to check and must not be
      // divided by.
      if (stride != 0 && (trun.end - std::min(trun.end, sample)) / stride < count) return false;
      for (uint32_t i = 0; i < count; ++i) {
        time += (runFlags & 0x100) ? u32(d, sample) : defaultDuration;
        sample += stride;
      }
    }
    track->second.end = std::max(track->second.end, time);
  }
  return true;
}

std::u16string readNote(const std::u16string& note) {
  HANDLE file = CreateFileW(note.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  // One character is left out of the read, so at most 259 are taken and the buffer stays
  // terminated.
  WCHAR name[MAX_PATH] = {};
  DWORD read = 0;
  const BOOL ok = ReadFile(file, name, sizeof name - sizeof(WCHAR), &read, nullptr);
  CloseHandle(file);
  if (!ok) return {};
  return std::u16string(name, read / sizeof(WCHAR));
}

}  // namespace

// A false result may leave d altered, so the caller must not write it back; restore writes only
// after true.
bool ClipRecovery::repair(std::vector<uint8_t>& d) {
  const std::vector<Box> top = children(d, 0, d.size());
  const Box* moov = find(top, fourcc("moov"));
  if (top.empty() || top[0].type != fourcc("ftyp") || !moov || moov->end > d.size()) return false;
  // The movie's tracks and its header.
  std::map<uint32_t, Track> tracks;
  size_t mvhd = 0;
  uint32_t movieScale = 0;
  const std::vector<Box> movie = children(d, moov->body, moov->end);
  for (const Box& box : movie) {
    // Only version 0 headers are accepted, because the offsets used here and for the durations
    // below belong to its 32-bit layout.
    if (box.type == fourcc("mvhd") && box.body + 20 <= box.end && d[box.body] == 0) {
      mvhd = box.body;
      movieScale = u32(d, box.body + 12);
    }
    if (box.type != fourcc("trak")) continue;
    const std::vector<Box> trak = children(d, box.body, box.end);
    const Box* tkhd = find(trak, fourcc("tkhd"));
    const Box* mdia = find(trak, fourcc("mdia"));
    if (!tkhd || !mdia || tkhd->body + 24 > tkhd->end || d[tkhd->body] != 0) return false;
    const std::vector<Box> media = children(d, mdia->body, mdia->end);
    const Box* mdhd = find(media, fourcc("mdhd"));
    if (!mdhd || mdhd->body + 20 > mdhd->end || d[mdhd->body] != 0) return false;
    Track track;
    track.tkhd = tkhd->body;
    track.mdhd = mdhd->body;
    track.timescale = u32(d, mdhd->body + 12);
    // Keyed by track id, which is how fragments and the movie extends defaults refer to a track.
    tracks[u32(d, tkhd->body + 12)] = track;
  }
  if (!mvhd || movieScale == 0 || tracks.empty()) return false;
  if (const Box* mvex = find(movie, fourcc("mvex"))) {
    for (const Box& trex : children(d, mvex->body, mvex->end)) {
      if (trex.type != fourcc("trex") || trex.body + 16 > trex.end) continue;
      auto track = tracks.find(u32(d, trex.body + 4));
      if (track != tracks.end()) track->second.defaultDuration = u32(d, trex.body + 12);
    }
  }
  // Whole fragments: a movie fragment followed by the whole media data it describes.
  size_t keep = 0;
  for (size_t i = 0; i + 1 < top.size(); ++i) {
    if (top[i].type != fourcc("moof")) continue;
    // The first incomplete or unreadable fragment ends the search. If the third of three has its
    // media data cut short, keep stays at the end of the second.
    if (top[i].end > d.size() || top[i + 1].type != fourcc("mdat") || top[i + 1].end > d.size()) break;
    if (!readFragment(d, top[i], tracks)) break;
    keep = top[i + 1].end;
  }
  if (keep == 0) return false;
  d.resize(keep);
  uint64_t longest = 0;
  for (auto& [id, track] : tracks) {
    if (track.timescale == 0) continue;
    // The media header counts in the track's timescale, the track and movie headers in the
    // movie's. A track end of 180000 at 90000 per second with a movie scale of 600 gives 1200,
    // which is two seconds.
    const uint64_t movieUnits = track.end * movieScale / track.timescale;
    put32(d, track.mdhd + 16, static_cast<uint32_t>(std::min<uint64_t>(track.end, UINT32_MAX)));
    put32(d, track.tkhd + 20, static_cast<uint32_t>(std::min<uint64_t>(movieUnits, UINT32_MAX)));
    longest = std::max(longest, movieUnits);
  }
  put32(d, mvhd + 16, static_cast<uint32_t>(std::min<uint64_t>(longest, UINT32_MAX)));
  // A clip whose tracks all come out at zero length is not worth keeping.
  return longest > 0;
}

bool ClipRecovery::restore(const std::u16string& recording, const std::u16string& note) {
  const std::u16string finalName = readNote(note);
  std::u16string thumbnail;
  bool restored = false;
  // Only a clip's name that is free is taken: nothing is ever replaced.
  if (VideoCapture::thumbnailName(finalName.c_str(), &thumbnail) &&
      GetFileAttributesW(finalName.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Share mode 0 makes the open fail while anyone else has the recording open.
    HANDLE file = CreateFileW(recording.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const DWORD size = GetFileSize(file, nullptr);
      std::vector<uint8_t> clip(size == INVALID_FILE_SIZE ? 0 : size);
      DWORD read = 0;
      bool ok = !clip.empty() && ReadFile(file, clip.data(), size, &read, nullptr) && read == size;
      ok = ok && repair(clip);
      if (ok) {
        // The headers are rewritten in place and the broken tail cut off.
        DWORD written = 0;
        // Reading left the file position at the end. Writing from the start then leaves it right
        // after the kept bytes, which is where SetEndOfFile cuts.
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        ok = WriteFile(file, clip.data(), static_cast<DWORD>(clip.size()), &written, nullptr) &&
             written == clip.size() && SetEndOfFile(file) && FlushFileBuffers(file);
      }
      // CloseHandle stands first so that it runs even after a failure, and the file has to be
      // closed before it can be renamed.
      ok = CloseHandle(file) && ok;
      // MoveFileW fails if the target exists, which also covers a name taken since the check
      // above.
      restored = ok && MoveFileW(recording.c_str(), finalName.c_str());
    }
  }
  Log(__FILE__, __LINE__, restored ? LOG_INFO : LOG_WARNING, u"Clip cut short %s: %s\n", finalName.c_str(),
      restored ? u"restored" : u"removed");
  if (!restored) DeleteFileW(recording.c_str());
  DeleteFileW(note.c_str());
  return restored;
}

int ClipRecovery::restoreAll() {
  DCIM* dcim = DCIM::instance();
  if (!dcim) return 0;
  std::vector<std::u16string> folders;
  std::u16string directory;
  // A storage whose directory can't be obtained, such as a missing card, is simply left out.
  if (dcim->getDirectory(DCIM_STORAGE_PHONE, DCIM_KIND_PICTURE, true, &directory) == DCIM_OK)
    folders.push_back(directory + u"\\" + DCIM::kSaveFolderName);
  if (dcim->getDirectory(DCIM_STORAGE_CARD, DCIM_KIND_PICTURE, true, &directory) == DCIM_OK)
    folders.push_back(directory + u"\\" + DCIM::kSaveFolderName);
  int restored = 0;
  const std::u16string suffix = VideoCapture::kRecordingSuffix;
  for (const std::u16string& folder : folders) {
    // Names are gathered before any work starts, because restore renames and deletes files in the
    // folder being searched.
    std::vector<std::u16string> recordings;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + u"\\*" + suffix).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      data.cFileName[MAX_PATH - 1] = 0;
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) recordings.push_back(data.cFileName);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    for (const std::u16string& name : recordings) {
      // A recording and its note share the same base name and differ only in the suffix.
      const std::u16string base = name.substr(0, name.size() - suffix.size());
      if (restore(folder + u"\\" + name, folder + u"\\" + base + VideoCapture::kNameNoteSuffix)) ++restored;
    }
  }
  return restored;
}
