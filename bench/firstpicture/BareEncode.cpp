// The reference for the shutter figures: libjpeg's raw-YUV encode of a frame at quality 90, written to a file and
// flushed to the disk, with nothing else around it.
//   bare_encode PICTURE.jpg FOLDER RUNS
// decodes PICTURE (4:2:0) to its YUV planes once, then RUNS times encodes them, writes a new file in FOLDER and
// flushes it, as a camera makes a new file for every picture; prints "encode MS total MS" (medians), "min encode
// MS total MS", and "rewriting MS": the median of encode + write + fsync into one file rewritten in place, the
// cheaper figure that needs no new file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// After <cstdio>: the library's header needs FILE.
#include <jpeglib.h>

namespace {

// Tightly packed 4:2:0 samples: y holds width * height bytes, u and v a quarter of that each.
// decode() makes both dimensions multiples of 16, and encode() relies on it.
struct Planes {
  int width = 0, height = 0;
  std::vector<unsigned char> y, u, v;
};

bool decode(const char* path, Planes& planes) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // The 16-row and 8-row steps below need luma sampled twice as densely as chroma each way. A
  // greyscale or 4:4:4 file ends here, with decoder and file released.
  if (info.num_components != 3 || info.comp_info[0].h_samp_factor != 2 || info.comp_info[0].v_samp_factor != 2) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return false;
  }
  // Must be set before the start call; it makes libjpeg hand out the component planes without
  // upsampling or colour conversion.
  info.raw_data_out = TRUE;
  jpeg_start_decompress(&info);
  // Rounds down to whole 16 x 16 units, so 1080 rows become 1072 and encode() never needs a
  // partial last pass.
  planes.width = static_cast<int>(info.output_width) & ~15;
  planes.height = static_cast<int>(info.output_height) & ~15;
  // Raw output comes in whole 8 x 8 blocks, so rows can be longer than the picture: at width 1000,
  // luma rows take 1000 bytes but chroma rows 63 blocks, 504 bytes.
  const int w = static_cast<int>(info.comp_info[0].width_in_blocks) * 8;
  const int cw = static_cast<int>(info.comp_info[1].width_in_blocks) * 8;
  // The spare 16 rows give the last pass room. At height 1080 it starts at row 1072 and its
  // pointers reach row 1087.
  const int rows = static_cast<int>(info.comp_info[0].height_in_blocks) * 8 + 16;
  std::vector<unsigned char> y(static_cast<size_t>(w) * rows), u(static_cast<size_t>(cw) * rows / 2),
      v(static_cast<size_t>(cw) * rows / 2);
  while (info.output_scanline < info.output_height) {
    JSAMPROW yRows[16], uRows[8], vRows[8];
    const int top = static_cast<int>(info.output_scanline);
    for (int i = 0; i < 16; ++i) yRows[i] = y.data() + static_cast<size_t>(top + i) * w;
    for (int i = 0; i < 8; ++i) {
      uRows[i] = u.data() + static_cast<size_t>(top / 2 + i) * cw;
      vRows[i] = v.data() + static_cast<size_t>(top / 2 + i) * cw;
    }
    JSAMPARRAY all[3] = {yRows, uRows, vRows};
    // Each call delivers 16 luma and 8 chroma rows and moves output_scanline on by 16, which ends
    // the loop.
    jpeg_read_raw_data(&info, all, 16);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  planes.y.resize(static_cast<size_t>(planes.width) * planes.height);
  planes.u.resize(planes.y.size() / 4);
  planes.v.resize(planes.y.size() / 4);
  // Copies row by row because the decoded stride can exceed the cropped width; surplus columns and
  // rows are dropped.
  for (int r = 0; r < planes.height; ++r)
    std::copy_n(y.data() + static_cast<size_t>(r) * w, planes.width, planes.y.data() + static_cast<size_t>(r) * planes.width);
  for (int r = 0; r < planes.height / 2; ++r) {
    std::copy_n(u.data() + static_cast<size_t>(r) * cw, planes.width / 2,
                planes.u.data() + static_cast<size_t>(r) * (planes.width / 2));
    std::copy_n(v.data() + static_cast<size_t>(r) * cw, planes.width / 2,
                planes.v.data() + static_cast<size_t>(r) * (planes.width / 2));
  }
  return true;
}

// With *out null and *size 0 on entry, libjpeg allocates the output buffer with malloc, and the
// caller must free it.
void encode(const Planes& planes, unsigned char** out, unsigned long* size) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(planes.width);
  info.image_height = static_cast<JDIMENSION>(planes.height);
  info.input_components = 3;
  info.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_YCbCr);
  jpeg_set_quality(&info, 90, TRUE);
  // The planes go in as they are, with no colour conversion or downsampling, so the sampling
  // factors set next must match their 4:2:0 layout.
  info.raw_data_in = TRUE;
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  const int half = planes.width / 2;
  for (int top = 0; top < planes.height; top += 16) {
    JSAMPROW yRows[16], uRows[8], vRows[8];
    for (int i = 0; i < 16; ++i)
      yRows[i] = const_cast<unsigned char*>(planes.y.data()) + static_cast<size_t>(top + i) * planes.width;
    for (int i = 0; i < 8; ++i) {
      uRows[i] = const_cast<unsigned char*>(planes.u.data()) + static_cast<size_t>(top / 2 + i) * half;
      vRows[i] = const_cast<unsigned char*>(planes.v.data()) + static_cast<size_t>(top / 2 + i) * half;
    }
    JSAMPARRAY all[3] = {yRows, uRows, vRows};
    jpeg_write_raw_data(&info, all, 16);
  }
  // Writes out the remaining data and sets the final *out and *size, so neither may be used
  // earlier.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
}

// Takes a copy, so the caller's order stays. The list must not be empty; for an even count it
// gives the upper middle value, the third smallest of four.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  Planes planes;
  if (!decode(argv[1], planes)) {
    std::fprintf(stderr, "bare_encode: %s is not a 4:2:0 JPEG\n", argv[1]);
    return 1;
  }
  const std::string folder = argv[2];
  const std::string rewritten = folder + "/bare.jpg";
  // Text that is not a number counts as 0 and is raised to 1, so the medians have a value.
  const int runs = std::max(1, std::atoi(argv[3]));
  std::vector<double> encodeMs, totalMs, rewriteMs;
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  // Write + fsync of the picture into `path`; `fresh` makes a new file as every picture is.
  const auto save = [](const std::string& path, bool fresh, const unsigned char* data, unsigned long size) {
    // O_EXCL makes a fresh save fail if the name already exists, so a leftover bare-0.jpg ends the
    // program with 1.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0644);
    // A short write counts as failure, and fsync keeps the flush within the timed span.
    bool ok = fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
  };
  for (int run = 0; run < runs; ++run) {
    const std::string target = folder + "/bare-" + std::to_string(run) + ".jpg";
    const auto start = Clock::now();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    encode(planes, &out, &size);
    const auto encoded = Clock::now();
    bool ok = save(target, true, out, size);
    const auto done = Clock::now();
    // Runs after `done` is taken, so the second save stays out of the total.
    ok = ok && save(rewritten, false, out, size);
    const auto again = Clock::now();
    // Freed before the check on ok, so a failed run releases it too.
    std::free(out);
    ::unlink(target.c_str());
    if (!ok) return 1;
    encodeMs.push_back(since(start, encoded));
    totalMs.push_back(since(start, done));
    // Leaves out the fresh save: with encoding done at 40 ms, the first save at 70 and the second
    // at 90, the total is 70 and rewriting 60.
    rewriteMs.push_back(since(start, encoded) + since(done, again));
  }
  ::unlink(rewritten.c_str());
  // Each figure is picked on its own, so the encode and total values may come from different runs.
  std::printf("encode %.3f total %.3f min encode %.3f total %.3f rewriting %.3f\n", median(encodeMs),
              median(totalMs), *std::min_element(encodeMs.begin(), encodeMs.end()),
              *std::min_element(totalMs.begin(), totalMs.end()), median(rewriteMs));
  return 0;
}
