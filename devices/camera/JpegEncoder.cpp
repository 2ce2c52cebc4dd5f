/*
 * Compresses an area of an NV21 frame to a JPEG in memory, optionally with an APP1 block and a
 * text stamp. encode() feeds libjpeg raw 4:2:0 planes in strips of 16 rows, taking stamped rows
 * from a small copy so that the caller's frame stays untouched. The output grows inside the
 * caller's vector through the destination callbacks. Errors in libjpeg jump back into encode(),
 * which then returns false with an empty vector.
 */
#include "JpegEncoder.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "BitmapFont.h"

namespace camemu {

namespace {

struct ErrorManager {
  // Must stay the first member: errorExit() casts libjpeg's pointer to it back to the whole
  // struct.
  jpeg_error_mgr base;
  jmp_buf jump;
};

// libjpeg requires that this handler never returns, so it jumps to the setjmp in encode().
void errorExit(j_common_ptr info) {
  longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
void outputMessage(j_common_ptr) {}

// A destination that grows a std::vector.
struct VectorDestination {
  // First member for the same reason: the callbacks cast info->dest back to this struct.
  jpeg_destination_mgr base;
  std::vector<uint8_t>* out;
  size_t start;  // where the JPEG begins in out
};

// Relies on encode() having sized the vector beyond start already.
void initDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->base.next_output_byte = dest->out->data() + dest->start;
  dest->base.free_in_buffer = dest->out->size() - dest->start;
}

// Called when the buffer is full, so all of it counts as written. A vector of 65536 bytes grows to
// 131072 and writing goes on at offset 65536; the pointer is set anew because resizing may move
// the data.
boolean emptyOutputBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  size_t used = dest->out->size();
  dest->out->resize(used * 2);
  dest->base.next_output_byte = dest->out->data() + used;
  dest->base.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

// Cuts the unused tail, leaving the reserved front bytes and the JPEG.
void termDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

struct StampBand {
  Nv21Image image;  // the rows of the picture that the stamp covers, with the stamp drawn in; empty for none
  int top = 0;
};

StampBand makeStampBand(const uint8_t* frame, int frameWidth, int frameHeight, const PixelRect& area,
                        const JpegStamp* stamp) {
  StampBand result;
  if (!stamp || stamp->text.empty()) return result;
  int scale = 1;
  const PixelRect where = JpegEncoder::stampRect(area.width, area.height, stamp->text.size(), &scale);
  // Top and bottom are widened to even rows so that the band has whole chroma rows. A stamp at row
  // 215, 20 rows high, gives a band from 214 to 236, and the text is drawn at row 1 of it.
  result.top = where.y & ~1;
  const int bandHeight = std::min(area.height - result.top, ((where.y + where.height + 1) & ~1) - result.top);
  std::vector<uint8_t> rows;
  const PixelRect copied =
      copyNv21Rect(frame, frameWidth, frameHeight, {area.x, area.y + result.top, area.width, bandHeight}, rows);
  result.image.resize(copied.width, copied.height);
  std::memcpy(result.image.data(), rows.data(), std::min(rows.size(), result.image.size()));
  BitmapFont::draw(result.image, where.x, where.y - result.top, scale, stamp->text, stamp->colour);
  return result;
}

}  // namespace

// Places the text at the bottom right, growing with the picture: a height of 1200 starts at scale
// 5 with a margin of 30. The scale then drops until the text fits nine tenths of the width, but
// not below 1; text that is still too wide starts at column 0.
PixelRect JpegEncoder::stampRect(int width, int height, size_t length, int* scaleOut) {
  int scale = std::max(1, height / 240);
  while (scale > 1 && static_cast<int>(length) * BitmapFont::kAdvance * scale > width * 9 / 10) --scale;
  const int margin = std::max(2, height / 40);
  const int textWidth = static_cast<int>(length) * BitmapFont::kAdvance * scale;
  const int textHeight = BitmapFont::textHeight(scale);
  if (scaleOut) *scaleOut = scale;
  return {std::max(0, width - textWidth - margin), std::max(0, height - textHeight - margin), textWidth, textHeight};
}

// The first roomInFront bytes of out are left for the caller, and the JPEG starts after them.
bool JpegEncoder::encode(const uint8_t* frame, int frameWidth, int frameHeight, PixelRect area, int quality,
                         const std::vector<uint8_t>* app1, const JpegStamp* stamp, std::vector<uint8_t>& out,
                         size_t roomInFront) {
  out.clear();
  if (!frame || frameWidth < 2 || frameHeight < 2 || area.width < 2 || area.height < 2 || area.x < 0 || area.y < 0 ||
      area.x + area.width > frameWidth || area.y + area.height > frameHeight) {
    return false;
  }
  // NV21 shares chroma between two by two pixels, so the area snaps to even values. It stays
  // inside the frame, as each value only shrinks: x 3 and width 5 become 2 and 4.
  area.x &= ~1;
  area.y &= ~1;
  area.width &= ~1;
  area.height &= ~1;
  quality = std::clamp(quality, 1, 100);
  const int width = area.width, height = area.height;
  // Rounded up to whole 16-pixel blocks: 100 becomes 112, 1600 stays.
  const int paddedWidth = (width + 15) & ~15;

  // The rows that carry the stamp are taken from a copy with the text drawn in.
  const StampBand stampBand = makeStampBand(frame, frameWidth, frameHeight, area, stamp);
  const int bandTop = stampBand.top;
  const Nv21Image& band = stampBand.image;

  // These vectors exist before setjmp, so a jump back skips no destructor and the error return
  // frees them.
  std::vector<uint8_t> lumaRows(static_cast<size_t>(paddedWidth) * 16);
  std::vector<uint8_t> uRows(static_cast<size_t>(paddedWidth / 2) * 8), vRows(uRows.size());
  out.resize(roomInFront + std::max<size_t>(65536, static_cast<size_t>(width) * height / 4));

  jpeg_compress_struct info;
  ErrorManager errors;
  VectorDestination destination;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = errorExit;
  errors.base.output_message = outputMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    out.clear();
    return false;
  }
  jpeg_create_compress(&info);
  destination.base.init_destination = initDestination;
  destination.base.empty_output_buffer = emptyOutputBuffer;
  destination.base.term_destination = termDestination;
  destination.out = &out;
  destination.start = roomInFront;
  info.dest = &destination.base;

  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_YCbCr;
  // Reads in_color_space, so that has to be set first; the sampling factors come after it because
  // it would overwrite them.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_YCbCr);
  jpeg_set_quality(&info, quality, TRUE);
  // Skips libjpeg's own colour conversion and downsampling; the 2:1 factors below match the chroma
  // layout NV21 already has.
  info.raw_data_in = TRUE;
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  // Exif expects its APP1 directly after the start marker, where the JFIF header would otherwise
  // stand.
  if ((app1 && !app1->empty()) || roomInFront > 0) info.write_JFIF_header = FALSE;
  jpeg_start_compress(&info, TRUE);
  // A marker's 16-bit length counts its own two bytes, which leaves 65533 for the payload. A
  // larger block is left out and the picture is still encoded.
  if (app1 && !app1->empty() && app1->size() <= 65533) {
    jpeg_write_marker(&info, JPEG_APP0 + 1, app1->data(), static_cast<unsigned>(app1->size()));
  }

  JSAMPROW lumaPointers[16], uPointers[8], vPointers[8];
  for (int i = 0; i < 16; ++i) lumaPointers[i] = lumaRows.data() + static_cast<size_t>(i) * paddedWidth;
  for (int i = 0; i < 8; ++i) {
    uPointers[i] = uRows.data() + static_cast<size_t>(i) * (paddedWidth / 2);
    vPointers[i] = vRows.data() + static_cast<size_t>(i) * (paddedWidth / 2);
  }
  JSAMPARRAY planes[3] = {lumaPointers, uPointers, vPointers};
  const uint8_t* frameChroma = frame + static_cast<size_t>(frameWidth) * frameHeight;

  for (int top = 0; top < height; top += 16) {
    for (int i = 0; i < 16; ++i) {
      // Repeats the last row to fill the final strip. With a height of 1080 it starts at 1072, and
      // rows 1080 to 1087 reuse row 1079.
      int y = std::min(top + i, height - 1);
      const uint8_t* source;
      if (!band.empty() && y >= bandTop && y < bandTop + band.height()) {
        source = band.luma() + static_cast<size_t>(y - bandTop) * band.width();
      } else {
        source = frame + static_cast<size_t>(area.y + y) * frameWidth + area.x;
      }
      if (paddedWidth == width) {
        // A full row of the frame needs no padding: the encoder reads it where it is.
        lumaPointers[i] = const_cast<uint8_t*>(source);
      } else {
        lumaPointers[i] = lumaRows.data() + static_cast<size_t>(i) * paddedWidth;
        std::memcpy(lumaPointers[i], source, width);
        // Repeating the edge pixel keeps the padding from adding a hard edge to the last visible
        // block.
        std::memset(lumaPointers[i] + width, source[width - 1], paddedWidth - width);
      }
    }
    for (int i = 0; i < 8; ++i) {
      int y = std::min(top / 2 + i, height / 2 - 1);
      const uint8_t* pairs;
      // Chroma row y belongs to luma rows 2y and 2y + 1, so the even band top selects matching
      // rows in both planes.
      if (!band.empty() && 2 * y >= bandTop && 2 * y < bandTop + band.height()) {
        pairs = band.chroma() + static_cast<size_t>(y - bandTop / 2) * band.width();
      } else {
        pairs = frameChroma + static_cast<size_t>(area.y / 2 + y) * frameWidth + area.x;
      }
      uint8_t* u = uPointers[i];
      uint8_t* v = vPointers[i];
      for (int x = 0; x < width / 2; ++x) {
        v[x] = pairs[2 * x];
        u[x] = pairs[2 * x + 1];
      }
      for (int x = width / 2; x < paddedWidth / 2; ++x) {
        u[x] = u[width / 2 - 1];
        v[x] = v[width / 2 - 1];
      }
    }
    // Takes exactly one strip: 16 luma rows with 8 rows each of U and V.
    jpeg_write_raw_data(&info, planes, 16);
  }
  // Calls termDestination(), so out has its final size only after this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace camemu
