/*
 * Walks the box headers of a clip to learn its picture size and length without loading the media
 * data. The path overload opens a byte source and hands it to the other overload, which wraps it
 * in a BoxReader. That one finds moov, reads the duration from mvhd, then goes from trak to trak
 * until a tkhd gives two non-zero dimensions. Reads name absolute offsets, so the searches share
 * no file position and may run in any order once moov is known. A read that fails ends its search
 * as if the box were absent.
 */
#include "ClipInfo.h"

#include "GalParserImpl.h"
#include "runtime/Log.h"

namespace {

// Packs the letters in the byte order read32 uses, so a type from the file compares as one number:
// "moov" becomes 0x6D6F6F76. The array of 5 counts the terminator, so a literal of another length
// does not compile.
constexpr uint32_t fourcc(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

// How many box headers one search looks at before it gives up.
constexpr int kMaxHeaders = 100;

// position is where the size field starts and size includes the 8 header bytes: children begin at
// position + 8, the next sibling at position + size.
struct Box {
  uint32_t type = 0;
  uint64_t size = 0;
  uint64_t position = 0;
};

class BoxReader {
 public:
  explicit BoxReader(GalParserImpl& source) : m_source(source) {}

  // Fields are big-endian whatever the host is. A negative answer from the source means failure
  // and leaves value as it was.
  bool read32(uint64_t offset, uint32_t& value) {
    uint8_t bytes[4];
    if (m_source.read(bytes, sizeof bytes, offset) < 0) return false;
    value = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
            static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    return true;
  }
  bool read64(uint64_t offset, uint64_t& value) {
    uint32_t high = 0, low = 0;
    if (!read32(offset, high) || !read32(offset + 4, low)) return false;
    value = static_cast<uint64_t>(high) << 32 | low;
    return true;
  }
  bool read8(uint64_t offset, uint8_t& value) { return m_source.read(&value, 1, offset) >= 0; }

  // Fills box only on success. Refusing sizes below 8 also keeps find moving forward, as a size of
  // 0 taken literally would hold it on one header.
  bool header(uint64_t position, Box& box) {
    uint32_t size = 0;
    if (!read32(position, size)) return false;
    uint64_t boxSize = size;
    if (size == 0) {
      // The box runs to the end of the file.
      const uint64_t fileSize = m_source.sourceSize();
      if (fileSize == 0 || fileSize <= position) return false;
      boxSize = fileSize - position;
    } else if (size == 1) {
      // A size field of 1 announces a 64-bit size after the type. That form is not followed: the
      // search stops here, so boxes behind this one are not reached.
      Log(__FILE__, __LINE__, LOG_WARNING, "[Clip] 64-bit box size at %llu", static_cast<unsigned long long>(position));
      return false;
    } else if (size < 8) {
      // Shorter than its own header: the next box would start inside this one.
      return false;
    }
    uint32_t type = 0;
    if (!read32(position + 4, type)) return false;
    box = {type, boxSize, position};
    return true;
  }

  // The first box of the wanted type from the first child of `reference` (child) or from the box after it; from
  // the start of the file with no reference.
  bool find(uint32_t wanted, const Box* reference, bool child, Box& found) {
    uint64_t position = 0;
    if (reference) position = child ? reference->position + 8 : reference->position + reference->size;
    for (int examined = 0; examined < kMaxHeaders; ++examined) {
      Box box;
      if (!header(position, box)) return false;
      if (box.type == wanted) {
        found = box;
        return true;
      }
      position += box.size;
    }
    return false;
  }

 private:
  GalParserImpl& m_source;
};

}  // namespace

// Duration and picture size are independent results: seconds may be written even when the answer
// is FALSE.
BOOL readClipInfo(GalParserImpl& source, uint32_t* width, uint32_t* height, uint32_t* seconds) {
  BoxReader boxes(source);
  uint32_t lastWidth = 0, lastHeight = 0;
  bool found = false;
  Box moov;
  if (boxes.find(fourcc("moov"), nullptr, false, moov)) {
    Box mvhd;
    if (boxes.find(fourcc("mvhd"), &moov, true, mvhd)) {
      // Version 1 has 64-bit creation and modification times and a 64-bit duration.
      uint8_t version = 0;
      uint32_t timescale = 0;
      uint64_t duration = 0;
      bool ok = boxes.read8(mvhd.position + 8, version);
      if (ok && version == 1) {
        // Counted from the start of mvhd: 8 header bytes, 4 of version and flags, then two 8-byte
        // times put the timescale at 28. With 4-byte times, below, it is at 20.
        ok = boxes.read32(mvhd.position + 28, timescale) && boxes.read64(mvhd.position + 32, duration);
      } else if (ok) {
        uint32_t duration32 = 0;
        ok = boxes.read32(mvhd.position + 20, timescale) && boxes.read32(mvhd.position + 24, duration32);
        duration = duration32;
      }
      // A zero timescale would divide by zero, so seconds is left alone. A duration of 15500 at
      // timescale 1000 gives 15, the fraction dropped.
      if (ok && timescale != 0 && seconds) {
        const uint64_t whole = duration / timescale;
        *seconds = whole > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(whole);
      }
    }
    Box trak;
    bool haveTrak = boxes.find(fourcc("trak"), &moov, true, trak);
    while (haveTrak && !found) {
      Box tkhd;
      if (boxes.find(fourcc("tkhd"), &trak, true, tkhd)) {
        uint8_t version = 0;
        uint32_t fixedWidth = 0, fixedHeight = 0;
        if (boxes.read8(tkhd.position + 8, version)) {
          // The width follows the 36-byte matrix. Version 1 widens two times and the duration by 4
          // bytes each, hence 12 more than 84.
          const uint64_t at = tkhd.position + (version == 1 ? 96 : 84);
          if (boxes.read32(at, fixedWidth) && boxes.read32(at + 4, fixedHeight)) {
            // The integer parts of the 16.16 fixed-point fields.
            lastWidth = fixedWidth >> 16;
            // 0x00F00000 gives 240.
            lastHeight = fixedHeight >> 16;
            // A track with a zero dimension, as sound tracks have, does not end the loop.
            found = lastWidth != 0 && lastHeight != 0;
          }
        }
      }
      // trak is both reference and result here; find works out its start position before it writes
      // the result.
      haveTrak = boxes.find(fourcc("trak"), &trak, false, trak);
    }
  }
  if (width) *width = lastWidth;
  if (height) *height = lastHeight;
  return found ? TRUE : FALSE;
}

// A null path returns before any output is touched, while a source that does not open sets width
// and height to 0.
BOOL readClipInfo(const WCHAR* path, uint32_t* width, uint32_t* height, uint32_t* seconds) {
  if (!path) return FALSE;
  GalByteSource source(path);
  if (source.open() < 0) {
    if (width) *width = 0;
    if (height) *height = 0;
    return FALSE;
  }
  return readClipInfo(source, width, height, seconds);
}
