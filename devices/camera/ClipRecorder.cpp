/*
 * Turns NV21 pictures into a 3GP clip and passes the container's bytes to a callback instead of
 * writing a file. open() sets up encoders, streams and a custom output context, addFrame() encodes
 * a picture and then the sound up to its end, and finish() drains the video encoder and writes the
 * trailer. Muxer output goes through writePacket() and seek(), which keep a virtual file position
 * and size. The calls must come in that order, and headerWritten and failed decide which of them
 * are still accepted.
 */
#include "ClipRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace camemu {

namespace {
constexpr int kAudioRate = 8000;
constexpr int kAudioFrame = 160;  // 20 ms
}  // namespace

// The muxer's output context holds this object's address as its opaque pointer, so an Impl has to
// stay where it was allocated while a clip is open.
struct ClipRecorder::Impl {
  ClipSettings settings;
  ChunkSink sink;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  void* amr = nullptr;
  // Where the next piece goes; size is the highest end reached so far. They differ once the muxer
  // seeks back: in a 50000 byte file, 100 bytes rewritten at offset 0 leave position at 100 and
  // size at 50000.
  uint64_t position = 0;
  uint64_t size = 0;
  // Counted in frames, not milliseconds; -1 lets the first picture take timestamp 0.
  int64_t lastVideoPts = -1;
  int64_t audioSamples = 0;
  int frames = 0;
  int audioFrames = 0;
  bool headerWritten = false;
  bool failed = false;

  ~Impl() { close(); }

  // Copes with a half-built clip, since open() drops the Impl at whichever step fails. It writes
  // no trailer; only finish() does.
  void close() {
    if (amr) Encoder_Interface_exit(amr);
    amr = nullptr;
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&video);
    if (format) avformat_free_context(format);
    format = nullptr;
    if (io) {
      // The I/O layer may have replaced the buffer that open() allocated, so the current one is
      // freed through the context.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  static int writePacket(void* opaque, uint8_t* data, int length) {
    auto* self = static_cast<Impl*>(opaque);
    if (length <= 0) return 0;
    if (self->sink) self->sink(data, static_cast<size_t>(length), self->position);
    self->position += static_cast<uint64_t>(length);
    self->size = std::max(self->size, self->position);
    return length;
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    // The force flag can be combined with any mode and would keep the switch from matching.
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    switch (whence) {
      // A size query must not move the position.
      case AVSEEK_SIZE:
        return static_cast<int64_t>(self->size);
      case SEEK_SET:
        target = offset;
        break;
      case SEEK_CUR:
        target = static_cast<int64_t>(self->position) + offset;
        break;
      case SEEK_END:
        target = static_cast<int64_t>(self->size) + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    self->position = static_cast<uint64_t>(target);
    return target;
  }

  // Run after each picture sent. EAGAIN means the encoder wants another picture, EOF that it is
  // drained after the null frame from finish(); both are normal ends.
  bool writeVideoPackets() {
    for (;;) {
      int result = avcodec_receive_packet(video, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      av_packet_rescale_ts(packet, video->time_base, videoStream->time_base);
      packet->stream_index = videoStream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }

  // The microphone: a soft two-tone chime, alternating every half second.
  void toneSamples(int64_t first, short* out) const {
    for (int i = 0; i < kAudioFrame; ++i) {
      int64_t n = first + i;
      double t = static_cast<double>(n) / kAudioRate;
      // The pitch changes every 4000 samples: 0 to 3999 are 440 Hz, 4000 to 7999 are 660 Hz. Both
      // fit whole cycles into half a second, so the change falls on a zero crossing and does not
      // click.
      double frequency = (n / (kAudioRate / 2)) % 2 ? 660.0 : 440.0;
      double envelope = 0.4 + 0.6 * std::fabs(std::sin(M_PI * t));
      out[i] = static_cast<short>(6000.0 * envelope * std::sin(2.0 * M_PI * frequency * t));
    }
  }

  // Encodes whole 160-sample frames only and carries the rest to the next call. At 15 frames per
  // second the first picture asks for 66 ms, or 528 samples: three frames (480) are written and 48
  // samples wait.
  bool writeAudioUntil(int64_t timeMs) {
    if (!audioStream) return true;
    const int64_t wanted = timeMs * kAudioRate / 1000;
    short samples[kAudioFrame];
    unsigned char encoded[64];
    while (audioSamples + kAudioFrame <= wanted) {
      toneSamples(audioSamples, samples);
      int bytes = Encoder_Interface_Encode(amr, MR122, samples, encoded, 0);
      if (bytes <= 0) return false;
      if (av_new_packet(packet, bytes) < 0) return false;
      std::memcpy(packet->data, encoded, static_cast<size_t>(bytes));
      // Timestamps are rescaled from samples because the muxer may choose another time base for
      // the stream when it writes the header.
      packet->pts = packet->dts = av_rescale_q(audioSamples, AVRational{1, kAudioRate}, audioStream->time_base);
      packet->duration = av_rescale_q(kAudioFrame, AVRational{1, kAudioRate}, audioStream->time_base);
      packet->stream_index = audioStream->index;
      int result = av_interleaved_write_frame(format, packet);
      av_packet_unref(packet);
      if (result < 0) return false;
      audioSamples += kAudioFrame;
      ++audioFrames;
    }
    return true;
  }
};

// Defined here because the unique_ptr can only destroy Impl where the type is complete.
ClipRecorder::ClipRecorder() = default;
ClipRecorder::~ClipRecorder() = default;

bool ClipRecorder::isOpen() const {
  return m_impl && m_impl->headerWritten && !m_impl->failed;
}
uint64_t ClipRecorder::fileSize() const {
  return m_impl ? m_impl->size : 0;
}
int ClipRecorder::videoFrames() const {
  return m_impl ? m_impl->frames : 0;
}

// 150 pictures and 500 sound frames give 2048 + 16 * 650 = 12448 bytes.
uint64_t ClipRecorder::estimatedTrailerSize() const {
  if (!m_impl) return 0;
  return 2048 + 16ull * static_cast<uint64_t>(m_impl->frames + m_impl->audioFrames);
}

// Replaces any earlier clip without finishing it. On each failure the Impl is dropped, so isOpen()
// is false and the counters read 0.
bool ClipRecorder::open(const ClipSettings& settings, ChunkSink sink) {
  m_impl = std::make_unique<Impl>();
  Impl& d = *m_impl;
  d.settings = settings;
  d.sink = std::move(sink);
  // Even sides are required because each chroma sample covers two by two pixels.
  if (settings.width < 16 || settings.height < 16 || settings.width > 1920 || settings.height > 1088 ||
      (settings.width % 2) || (settings.height % 2) || settings.framesPerSecond < 1 || settings.framesPerSecond > 60) {
    m_impl.reset();
    return false;
  }
  auto fail = [this] {
    m_impl.reset();
    return false;
  };
  if (avformat_alloc_output_context2(&d.format, nullptr, "3gp", nullptr) < 0 || !d.format) return fail();
  const bool h263 = settings.width == 176 && settings.height == 144;
  const AVCodec* codec = avcodec_find_encoder(h263 ? AV_CODEC_ID_H263 : AV_CODEC_ID_MPEG4);
  if (!codec) return fail();
  d.video = avcodec_alloc_context3(codec);
  if (!d.video) return fail();
  d.video->width = settings.width;
  d.video->height = settings.height;
  d.video->time_base = AVRational{1, settings.framesPerSecond};
  d.video->framerate = AVRational{settings.framesPerSecond, 1};
  d.video->pix_fmt = AV_PIX_FMT_YUV420P;
  d.video->bit_rate = std::clamp(settings.bitRate, 32000, 8000000);
  d.video->gop_size = settings.framesPerSecond;
  // Without B-frames, packets leave the encoder in display order.
  d.video->max_b_frames = 0;
  d.video->thread_count = 1;
  // Has to be set before the codec is opened, as this is when the encoder decides where its
  // headers go.
  if (d.format->oformat->flags & AVFMT_GLOBALHEADER) d.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(d.video, codec, nullptr) < 0) return fail();
  d.videoStream = avformat_new_stream(d.format, nullptr);
  if (!d.videoStream) return fail();
  d.videoStream->time_base = d.video->time_base;
  // Copied after opening, so that the stream also gets the header data the encoder produced.
  avcodec_parameters_from_context(d.videoStream->codecpar, d.video);

  if (settings.sound) {
    d.amr = Encoder_Interface_init(0);
    if (!d.amr) return fail();
    d.audioStream = avformat_new_stream(d.format, nullptr);
    if (!d.audioStream) return fail();
    AVCodecParameters* par = d.audioStream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AMR_NB;
    par->sample_rate = kAudioRate;
    av_channel_layout_default(&par->ch_layout, 1);
    par->frame_size = kAudioFrame;
    par->bit_rate = 12200;
    d.audioStream->time_base = AVRational{1, kAudioRate};
  }

  auto* buffer = static_cast<unsigned char*>(av_malloc(kChunkSize));
  if (!buffer) return fail();
  d.io = avio_alloc_context(buffer, static_cast<int>(kChunkSize), 1, &d, nullptr, &Impl::writePacket, &Impl::seek);
  if (!d.io) {
    // No context owns the buffer yet, so close() would not free it.
    av_free(buffer);
    return fail();
  }
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  d.picture = av_frame_alloc();
  d.packet = av_packet_alloc();
  if (!d.picture || !d.packet) return fail();
  d.picture->format = AV_PIX_FMT_YUV420P;
  d.picture->width = settings.width;
  d.picture->height = settings.height;
  if (av_frame_get_buffer(d.picture, 0) < 0) return fail();
  if (avformat_write_header(d.format, nullptr) < 0) return fail();
  d.headerWritten = true;
  return true;
}

bool ClipRecorder::addFrame(const uint8_t* frame, int64_t timeMs) {
  if (!isOpen() || !frame) return false;
  Impl& d = *m_impl;
  // A clip whose encoder failed takes nothing more; finish() still closes what it has.
  auto fail = [&d] {
    d.failed = true;
    return false;
  };
  const int w = d.settings.width, h = d.settings.height;
  // Rounds to the nearest frame slot. At 15 frames per second, 100 ms gives (1500 + 500) / 1000 =
  // 2. A picture at 20 ms rounds to 0, and if 0 is taken the next line moves it to 1, as
  // timestamps must rise.
  int64_t pts = (timeMs * d.settings.framesPerSecond + 500) / 1000;
  if (pts <= d.lastVideoPts) pts = d.lastVideoPts + 1;
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // its own copy in that case.
  if (av_frame_make_writable(d.picture) < 0) return fail();
  // Copied row by row because linesize may be wider than the picture.
  for (int y = 0; y < h; ++y) std::memcpy(d.picture->data[0] + y * d.picture->linesize[0], frame + y * w, w);
  const uint8_t* chroma = frame + static_cast<size_t>(w) * h;
  for (int y = 0; y < h / 2; ++y) {
    const uint8_t* pairs = chroma + static_cast<size_t>(y) * w;
    uint8_t* u = d.picture->data[1] + y * d.picture->linesize[1];
    uint8_t* v = d.picture->data[2] + y * d.picture->linesize[2];
    for (int x = 0; x < w / 2; ++x) {
      // NV21 stores V before U in each pair.
      v[x] = pairs[2 * x];
      u[x] = pairs[2 * x + 1];
    }
  }
  d.picture->pts = pts;
  d.lastVideoPts = pts;
  if (avcodec_send_frame(d.video, d.picture) < 0 || !d.writeVideoPackets()) return fail();
  ++d.frames;
  int64_t videoMs = pts * 1000 / d.settings.framesPerSecond;
  if (!d.writeAudioUntil(videoMs + 1000 / d.settings.framesPerSecond)) return fail();
  return true;
}

// Also runs after a failed addFrame(): the trailer is still written, but the result is false.
bool ClipRecorder::finish() {
  if (!m_impl || !m_impl->headerWritten) return false;
  Impl& d = *m_impl;
  bool ok = !d.failed;
  if (avcodec_send_frame(d.video, nullptr) < 0 || !d.writeVideoPackets()) ok = false;
  if (av_write_trailer(d.format) < 0) ok = false;
  // Pushes what is left in the I/O buffer to the sink.
  avio_flush(d.io);
  // Makes a second finish() return false, while the Impl stays so that fileSize() and
  // videoFrames() can still be read.
  d.headerWritten = false;
  d.failed = !ok;
  return ok;
}

}  // namespace camemu
