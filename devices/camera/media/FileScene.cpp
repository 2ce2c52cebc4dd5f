#include "FileScene.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace camemu {

struct FileScene::Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;     // the frame on show
  AVFrame* incoming = nullptr;  // the decoder's next frame
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  int64_t durationMs = 0;
  int64_t framePositionMs = -1;
  bool endOfFile = false;

  ~Decoder() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&incoming);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  int64_t positionOf(const AVFrame* f) const {
    int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return framePositionMs + 40;
    return av_rescale_q(pts, format->streams[stream]->time_base, AVRational{1, 1000});
  }

  // Decodes the next frame into `incoming`; false at the end of the file or on an error.
  bool decodeNext() {
    for (;;) {
      int result = avcodec_receive_frame(codec, incoming);
      if (result == 0) return true;
      if (result != AVERROR(EAGAIN) || endOfFile) return false;
      result = av_read_frame(format, packet);
      if (result < 0) {
        endOfFile = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
  }

  bool rewind() {
    if (av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec);
    endOfFile = false;
    return true;
  }
};

FileScene::FileScene(std::string path, std::unique_ptr<Decoder> decoder, bool clip)
    : m_path(std::move(path)), m_decoder(std::move(decoder)), m_clip(clip) {}

FileScene::~FileScene() = default;

namespace {

// The scene is a plain file of the host and nothing else: no URL (the decoder would fetch it over the network),
// no FIFO or device (a read would wait for a writer while the frame thread holds the driver's lock). The file is
// opened without waiting and checked on its descriptor, and the decoder reads that very file through it with
// the file protocol alone.
class PlainFile {
 public:
  explicit PlainFile(const std::string& path) {
    if (path.empty()) return;
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~PlainFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;
  bool ok() const { return m_fd >= 0; }
  std::string url() const { return "file:/proc/self/fd/" + std::to_string(m_fd); }

 private:
  int m_fd = -1;
};

}  // namespace

std::unique_ptr<FileScene> FileScene::open(const std::string& path) {
  PlainFile file(path);
  if (!file.ok()) return nullptr;
  auto decoder = std::make_unique<Decoder>();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int opened = avformat_open_input(&decoder->format, file.url().c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return nullptr;
  if (avformat_find_stream_info(decoder->format, nullptr) < 0) return nullptr;
  const AVCodec* codec = nullptr;
  decoder->stream = av_find_best_stream(decoder->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (decoder->stream < 0 || !codec) return nullptr;
  decoder->codec = avcodec_alloc_context3(codec);
  if (!decoder->codec) return nullptr;
  if (avcodec_parameters_to_context(decoder->codec, decoder->format->streams[decoder->stream]->codecpar) < 0) {
    return nullptr;
  }
  if (avcodec_open2(decoder->codec, codec, nullptr) < 0) return nullptr;
  decoder->frame = av_frame_alloc();
  decoder->incoming = av_frame_alloc();
  decoder->packet = av_packet_alloc();
  if (!decoder->frame || !decoder->incoming || !decoder->packet) return nullptr;
  if (!decoder->decodeNext()) return nullptr;
  av_frame_move_ref(decoder->frame, decoder->incoming);
  decoder->framePositionMs = 0;
  // A picture decodes to one frame: a second one makes it a clip.
  bool clip = decoder->decodeNext();
  if (clip) {
    const AVStream* stream = decoder->format->streams[decoder->stream];
    if (stream->duration != AV_NOPTS_VALUE) {
      decoder->durationMs = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    } else if (decoder->format->duration != AV_NOPTS_VALUE) {
      decoder->durationMs = decoder->format->duration / 1000;
    }
    if (decoder->durationMs <= 0) decoder->durationMs = 1000;
    decoder->rewind();
    decoder->decodeNext();
    av_frame_unref(decoder->frame);
    av_frame_move_ref(decoder->frame, decoder->incoming);
    decoder->framePositionMs = 0;
  }
  return std::unique_ptr<FileScene>(new FileScene(path, std::move(decoder), clip));
}

bool FileScene::advanceTo(int64_t positionMs) {
  Decoder& d = *m_decoder;
  if (positionMs < d.framePositionMs) {
    if (!d.rewind()) return false;
    d.framePositionMs = -1;
  }
  // Shows the last frame that starts at or before the position.
  while (d.framePositionMs < positionMs) {
    if (!d.decodeNext()) break;
    int64_t next = d.positionOf(d.incoming);
    if (next > positionMs && d.framePositionMs >= 0) {
      // Keep it for later: it is the next frame to show.
      av_frame_unref(d.frame);
      av_frame_move_ref(d.frame, d.incoming);
      d.framePositionMs = next;
      ++m_frameSerial;
      break;
    }
    av_frame_unref(d.frame);
    av_frame_move_ref(d.frame, d.incoming);
    d.framePositionMs = next;
    ++m_frameSerial;
  }
  return true;
}

bool FileScene::render(uint64_t timeMs, int width, int height, uint8_t* out) {
  Decoder& d = *m_decoder;
  if (m_clip) advanceTo(static_cast<int64_t>(timeMs % static_cast<uint64_t>(d.durationMs)));
  auto& cached = m_scaled[{width, height}];
  if (cached.second.empty() || cached.first != m_frameSerial) {
    const AVFrame* f = d.frame;
    // Cut the largest part of the source with the target's aspect from its centre.
    int cropW = f->width, cropH = f->height;
    if (static_cast<int64_t>(cropW) * height > static_cast<int64_t>(cropH) * width) {
      cropW = static_cast<int>(static_cast<int64_t>(cropH) * width / height);
    } else {
      cropH = static_cast<int>(static_cast<int64_t>(cropW) * height / width);
    }
    cropW = std::max(2, cropW & ~1);
    cropH = std::max(2, cropH & ~1);
    AVFrame* view = av_frame_clone(f);
    if (!view) return false;
    view->crop_left = ((f->width - cropW) / 2) & ~1;
    view->crop_right = f->width - cropW - view->crop_left;
    view->crop_top = ((f->height - cropH) / 2) & ~1;
    view->crop_bottom = f->height - cropH - view->crop_top;
    av_frame_apply_cropping(view, AV_FRAME_CROP_UNALIGNED);
    d.scaler = sws_getCachedContext(d.scaler, view->width, view->height, static_cast<AVPixelFormat>(view->format),
                                    width, height, AV_PIX_FMT_NV21, SWS_BILINEAR, nullptr, nullptr, nullptr);
    bool done = false;
    if (d.scaler) {
      // Camera frames are full range, as JPEG has them.
      int* srcTable = nullptr;
      int* dstTable = nullptr;
      int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
      if (sws_getColorspaceDetails(d.scaler, &srcTable, &srcRange, &dstTable, &dstRange, &brightness, &contrast,
                                   &saturation) >= 0) {
        if (view->color_range == AVCOL_RANGE_JPEG) srcRange = 1;
        sws_setColorspaceDetails(d.scaler, srcTable, srcRange, sws_getCoefficients(SWS_CS_ITU601), 1, brightness,
                                 contrast, saturation);
      }
      cached.second.resize(width, height);
      uint8_t* planes[4] = {cached.second.luma(), cached.second.chroma(), nullptr, nullptr};
      int strides[4] = {width, width, 0, 0};
      done = sws_scale(d.scaler, view->data, view->linesize, 0, view->height, planes, strides) > 0;
    }
    av_frame_free(&view);
    if (!done) return false;
    cached.first = m_frameSerial;
  }
  std::memcpy(out, cached.second.data(), cached.second.size());
  return true;
}

}  // namespace camemu
