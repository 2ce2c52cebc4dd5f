/*
 * Compresses BGR pixels into a JPEG file with libjpeg, one row at a time. writeJpeg owns the row
 * buffer and the file, and compress owns the libjpeg state. A library error jumps back into
 * compress, which returns false, so the clean-up in writeJpeg runs on success and failure alike.
 */
#include "JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <new>

extern "C" {
#include <jpeglib.h>
}

#include "runtime/Log.h"

namespace {

// libjpeg's standard error manager with the place to jump back to when the library gives up.
struct ErrorManager {
  // Must stay the first member: errorExit casts libjpeg's pointer to this field back to the whole
  // ErrorManager.
  jpeg_error_mgr standard;
  jmp_buf jumpBack;
};

void outputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = {};
  info->err->format_message(info, text);
  printf("JPEG Encoding error \"%s\"\n", text);
}

// libjpeg does not expect this handler to return, and its default one ends the process.
[[noreturn]] void errorExit(j_common_ptr info) {
  info->err->output_message(info);
  longjmp(reinterpret_cast<ErrorManager*>(info->err)->jumpBack, 1);
}

void resetErrors(j_common_ptr info) {
  info->err->num_warnings = 0;
  info->err->msg_code = 0;
}

// Everything between setjmp and the end lives here, so that nothing with a destructor is skipped by the jump.
bool compress(FILE* file, int quality, uint32_t width, uint32_t height, const BYTE* pixels, JSAMPLE* row) {
  jpeg_compress_struct compressor;
  ErrorManager errors;
  compressor.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = errorExit;
  errors.standard.output_message = outputMessage;
  errors.standard.reset_error_mgr = resetErrors;
  // Set before jpeg_create_compress, because that call can already raise an error.
  if (setjmp(errors.jumpBack)) {
    jpeg_destroy_compress(&compressor);
    return false;
  }
  jpeg_create_compress(&compressor);
  jpeg_stdio_dest(&compressor, file);
  compressor.image_width = width;
  compressor.image_height = height;
  compressor.input_components = 3;
  compressor.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compressor);
  // TRUE keeps the quantisation values within the 8 bits baseline JPEG allows.
  jpeg_set_quality(&compressor, quality, TRUE);
  jpeg_start_compress(&compressor, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  for (uint32_t y = 0; y < height; ++y) {
    const BYTE* source = pixels + y * stride;
    // libjpeg is told JCS_RGB, so blue and red change places: 10, 20, 30 goes out as 30, 20, 10.
    // The swap is made in `row` since the caller's pixels are const.
    for (size_t x = 0; x < stride; x += 3) {
      row[x] = source[x + 2];
      row[x + 1] = source[x + 1];
      row[x + 2] = source[x];
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&compressor, rows, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  return true;
}

}  // namespace

bool JpegWriter::writeJpeg(const WCHAR* fileName, BYTE quality, uint32_t width, uint32_t height, const BYTE* pixels) {
  if (!fileName || !pixels || width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return false;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  JSAMPLE* row = new (std::nothrow) JSAMPLE[rowBytes];
  if (!row) {
    Log(__FILE__, __LINE__, LOG_ERROR, "JpegWriter: Unable to allocate %d bytes\n", static_cast<int>(rowBytes));
    return false;
  }
  FILE* file = _wfopen(fileName, u"wb");
  if (!file) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "JpegWriter: Unable to create file\n");
    delete[] row;
    return false;
  }
  bool ok = compress(file, quality > 100 ? 100 : quality, width, height, pixels, row);
  // fclose comes first in the expression so the file is closed even after a failed compress. It
  // also counts as a write, since buffered bytes may fail only here.
  ok = fclose(file) == 0 && ok;
  // A picture cut short would be shown as the clip's thumbnail: it goes.
  if (!ok) DeleteFileW(fileName);
  delete[] row;
  return ok;
}
