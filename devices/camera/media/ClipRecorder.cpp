/*
 * Turns pictures and a generated tone into one 3GP stream, with Impl holding the encoders, the
 * muxer and the running counters. open() sets up the encoders and writes the container header,
 * addFrame() encodes one picture and then the sound due by the end of it, and finish() drains the
 * video encoder and writes the trailer. The muxer's output passes through Impl::writePacket, which
 * tracks the offset, hands the bytes to the sink and keeps a copy of the header. That copy lets
 * finish() fill in the durations and send the header again. After an encoding error addFrame()
 * refuses more pictures, but finish() can still be called once.
 */
#include "ClipRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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

// Reads big-endian, as the container stores its numbers. The casts come before the shifts because
// a plain byte would be promoted to signed int, which a shift by 24 can overflow. The caller
// checks that four bytes exist.
uint32_t readU32(const std::vector<uint8_t>& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}
void writeU32(std::vector<uint8_t>& d, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Writes the durations (seconds; the first track is the video, the second the sound) into the movie, track and
// media headers of version 0. False when the header is not as expected.
bool patchDurations(std::vector<uint8_t>& d, double videoSeconds, double audioSeconds) {
  // Boxes are visited in file order, so the movie scale is known before the tracks that need it,
  // and `track` counts the trak boxes from 0. The movie's own duration is written last, because it
  // is that of the longest track.
  uint32_t movieScale = 0;
  size_t mvhd = 0;
  int track = -1;
  size_t tkhd = 0;
  double longest = 0;
  bool patched = false;
  // Walks the boxes that hold the headers: moov, trak, mdia.
  std::vector<std::pair<size_t, size_t>> stack{{0, d.size()}};
  while (!stack.empty()) {
    auto [at, end] = stack.back();
    stack.pop_back();
    while (at + 8 <= end) {
      const uint32_t size = readU32(d, at);
      // A box must cover its own 8-byte head and end inside its parent. A size of 0 would
      // otherwise keep the walk on the same spot for ever.
      if (size < 8 || at + size > end) break;
      const std::string type(reinterpret_cast<const char*>(&d[at + 4]), 4);
      if (type == "moov" || type == "mdia") {
        // The rest of the parent is set aside and the walk narrows to the inside of this box,
        // skipping just its head. Since the stack is last in, first out, the children are finished
        // before the box's siblings.
        stack.push_back({at + size, end});
        end = at + size;
        at += 8;
        continue;
      }
      if (type == "trak") {
        ++track;
        stack.push_back({at + size, end});
        end = at + size;
        at += 8;
        continue;
      }
      // Version 0 has 32-bit times, which puts the scale at 20 and the duration at 24. Version 1
      // uses wider fields, so these offsets would hit other data. The size test keeps the last
      // access, bytes 24 to 27, inside the box.
      if (type == "mvhd" && size >= 28 && d[at + 8] == 0) {
        mvhd = at;
        movieScale = readU32(d, at + 20);
      } else if (type == "tkhd" && size >= 32 && d[at + 8] == 0) {
        tkhd = at;
      } else if (type == "mdhd" && size >= 28 && d[at + 8] == 0 && track >= 0 && track <= 1 && movieScale) {
        const double seconds = track == 0 ? videoSeconds : audioSeconds;
        const uint32_t scale = readU32(d, at + 20);
        writeU32(d, at + 24, static_cast<uint32_t>(seconds * scale + 0.5));
        // The track header counts in the movie's scale, the media header in the track's own. With
        // a movie scale of 1000, 2.5 seconds is stored here as 2500, whatever the track's scale
        // is.
        if (tkhd) writeU32(d, tkhd + 28, static_cast<uint32_t>(seconds * movieScale + 0.5));
        longest = std::max(longest, seconds);
        patched = true;
      }
      at += size;
    }
  }
  if (!patched || !mvhd) return false;
  writeU32(d, mvhd + 24, static_cast<uint32_t>(longest * movieScale + 0.5));
  return true;
}
}  // namespace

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
  uint64_t position = 0;
  uint64_t size = 0;
  // Starts at -1 so that the first picture can take timestamp 0. It counts in frames, not
  // milliseconds.
  int64_t lastVideoPts = -1;
  // Samples encoded so far, which is also the timestamp of the next sound frame.
  int64_t audioSamples = 0;
  int frames = 0;
  int audioFrames = 0;
  // Marks the clip as open, and also ends the copying into `header`. finish() clears it.
  bool headerWritten = false;
  bool failed = false;
  // The bytes of the container's header (file type and movie boxes), as first written.
  std::vector<uint8_t> header;
  // Every encoded byte given to the muxer; what it holds back for the fragment it has not written yet counts too.
  uint64_t encodedBytes = 0;

  ~Impl() { close(); }

  // Works on a half-built Impl too, since open() may give up at any step. The muxer goes before
  // the I/O context it points to. The buffer is freed through `io`, because the library may have
  // replaced the one allocated in open().
  void close() {
    if (amr) Encoder_Interface_exit(amr);
    amr = nullptr;
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&video);
    if (format) avformat_free_context(format);
    format = nullptr;
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  static int writePacket(void* opaque, uint8_t* data, int length) {
    auto* self = static_cast<Impl*>(opaque);
    if (length <= 0) return 0;
    // Until the header is done, bytes that continue the copy without a gap are kept. Later
    // fragments are not, so the copy stays small however long the clip is.
    if (!self->headerWritten && self->position == self->header.size())
      self->header.insert(self->header.end(), data, data + length);
    if (self->sink) self->sink(data, static_cast<size_t>(length), self->position);
    self->position += static_cast<uint64_t>(length);
    // A write after a seek backwards replaces old bytes, so the size only grows when the position
    // passes it.
    self->size = std::max(self->size, self->position);
    return length;
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    // The force flag may be combined with the seek mode and would keep it from matching a case
    // below.
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    switch (whence) {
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

  bool writeVideoPackets() {
    for (;;) {
      int result = avcodec_receive_packet(video, packet);
      // EAGAIN means the encoder wants another picture first. EOF comes after finish() has sent
      // the null frame. Both end the loop normally.
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      if (packet->duration <= 0) packet->duration = 1;  // one frame, so each fragment knows its end
      // The muxer may change the stream's time base when it writes the header, so the encoder's
      // frame counts are converted. The duration of 1 is set before this, while the unit is still
      // one frame.
      av_packet_rescale_ts(packet, video->time_base, videoStream->time_base);
      packet->stream_index = videoStream->index;
      // Counted before the write, which takes over the packet's data and leaves the packet blank.
      encodedBytes += static_cast<uint64_t>(packet->size);
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }

  // The microphone: a soft two-tone chime, alternating every half second.
  void toneSamples(int64_t first, short* out) const {
    // The values depend on the absolute sample number, so successive blocks join smoothly. The
    // pitch changes every 4000 samples, where both tones have completed whole cycles (220 and 330
    // in half a second), so there is no jump there either.
    for (int i = 0; i < kAudioFrame; ++i) {
      int64_t n = first + i;
      double t = static_cast<double>(n) / kAudioRate;
      double frequency = (n / (kAudioRate / 2)) % 2 ? 660.0 : 440.0;
      double envelope = 0.4 + 0.6 * std::fabs(std::sin(M_PI * t));
      out[i] = static_cast<short>(6000.0 * envelope * std::sin(2.0 * M_PI * frequency * t));
    }
  }

  bool writeAudioUntil(int64_t timeMs) {
    if (!audioStream) return true;
    const int64_t wanted = timeMs * kAudioRate / 1000;
    short samples[kAudioFrame];
    unsigned char encoded[64];
    // Only whole 20 ms frames are encoded, and the remainder waits for a later call. For 199 ms,
    // 1592 samples are wanted: starting from zero, nine frames give 1440, and a tenth would need
    // 1600.
    while (audioSamples + kAudioFrame <= wanted) {
      toneSamples(audioSamples, samples);
      int bytes = Encoder_Interface_Encode(amr, MR122, samples, encoded, 0);
      if (bytes <= 0) return false;
      if (av_new_packet(packet, bytes) < 0) return false;
      std::memcpy(packet->data, encoded, static_cast<size_t>(bytes));
      packet->pts = packet->dts = av_rescale_q(audioSamples, AVRational{1, kAudioRate}, audioStream->time_base);
      packet->duration = av_rescale_q(kAudioFrame, AVRational{1, kAudioRate}, audioStream->time_base);
      packet->stream_index = audioStream->index;
      encodedBytes += static_cast<uint64_t>(packet->size);
      int result = av_interleaved_write_frame(format, packet);
      av_packet_unref(packet);
      if (result < 0) return false;
      audioSamples += kAudioFrame;
      ++audioFrames;
    }
    return true;
  }
};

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

uint64_t ClipRecorder::estimatedTrailerSize() const {
  if (!m_impl) return 0;
  // The whole clip as it will be: the header, every encoded sample with its entry in a fragment's headers, the
  // fragments' own boxes and the index written at the end; less what the file already holds.
  const Impl& d = *m_impl;
  const uint64_t samples = static_cast<uint64_t>(d.frames + d.audioFrames);
  const uint64_t fragments = static_cast<uint64_t>(d.frames / std::max(1, d.settings.framesPerSecond) + 1);
  // For 30 pictures at 15 per second and 100 sound frames, the allowance beyond header and encoded
  // data is 16 * 130 + 256 * 3 + 2048 = 4896 bytes.
  const uint64_t whole = d.header.size() + d.encodedBytes + 16 * samples + 256 * fragments + 2048;
  // The subtraction is unsigned and would wrap to a huge number if the file were already larger
  // than the estimate.
  return whole > d.size ? whole - d.size : 0;
}

bool ClipRecorder::open(const ClipSettings& settings, ChunkSink sink) {
  // Replaces any earlier clip, finished or not. The Impl lives on the heap, so the address given
  // to the I/O callbacks below stays valid.
  m_impl = std::make_unique<Impl>();
  Impl& d = *m_impl;
  d.settings = settings;
  d.sink = std::move(sink);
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
  // One key frame per second of frames, which is where the muxer starts a new fragment. A longer
  // interval would lengthen the part lost when a clip is cut short.
  d.video->gop_size = settings.framesPerSecond;
  d.video->max_b_frames = 0;
  d.video->thread_count = 1;
  // Must be set before the encoder is opened, so that its setup data is there for the stream
  // parameters copied below.
  if (d.format->oformat->flags & AVFMT_GLOBALHEADER) d.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(d.video, codec, nullptr) < 0) return fail();
  // The video stream has to be created before the sound, because patchDurations() tells the tracks
  // apart by their order.
  d.videoStream = avformat_new_stream(d.format, nullptr);
  if (!d.videoStream) return fail();
  d.videoStream->time_base = d.video->time_base;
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
  // From here the buffer belongs to the I/O context and close() frees it. If the allocation fails
  // it is still ours.
  d.io = avio_alloc_context(buffer, static_cast<int>(kChunkSize), 1, &d, nullptr, &Impl::writePacket, &Impl::seek);
  if (!d.io) {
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
  // Fragments of about a second (one per key frame), each complete in the file once written: a clip cut short
  // keeps what reached the file up to its last whole fragment. Every packet is flushed to the sink at once.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  d.format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  const int written = avformat_write_header(d.format, &options);
  av_dict_free(&options);
  if (written < 0) return fail();
  // The flush must come before the flag is set: header bytes still buffered would otherwise miss
  // the copy in writePacket().
  avio_flush(d.io);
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
  int64_t pts = (timeMs * d.settings.framesPerSecond + 500) / 1000;
  // Timestamps must rise strictly. At 15 frames per second, 100 ms and 110 ms both round to 2, so
  // the second picture is moved to 3.
  if (pts <= d.lastVideoPts) pts = d.lastVideoPts + 1;
  // The encoder may still hold a reference to the previous picture. This gives the frame its own
  // buffer in that case, before it is overwritten.
  if (av_frame_make_writable(d.picture) < 0) return fail();
  // Copied row by row, since the encoder's rows may be padded beyond the picture's width.
  for (int y = 0; y < h; ++y) std::memcpy(d.picture->data[0] + y * d.picture->linesize[0], frame + y * w, w);
  const uint8_t* chroma = frame + static_cast<size_t>(w) * h;
  for (int y = 0; y < h / 2; ++y) {
    const uint8_t* pairs = chroma + static_cast<size_t>(y) * w;
    uint8_t* u = d.picture->data[1] + y * d.picture->linesize[1];
    uint8_t* v = d.picture->data[2] + y * d.picture->linesize[2];
    for (int x = 0; x < w / 2; ++x) {
      // NV21 stores V before U in each pair, while the encoder takes two separate planes.
      v[x] = pairs[2 * x];
      u[x] = pairs[2 * x + 1];
    }
  }
  d.picture->pts = pts;
  d.lastVideoPts = pts;
  if (avcodec_send_frame(d.video, d.picture) < 0 || !d.writeVideoPackets()) return fail();
  ++d.frames;
  int64_t videoMs = pts * 1000 / d.settings.framesPerSecond;
  // Sound is written up to the end of this picture's display time, based on the adjusted
  // timestamp, so both tracks advance together.
  if (!d.writeAudioUntil(videoMs + 1000 / d.settings.framesPerSecond)) return fail();
  return true;
}

bool ClipRecorder::finish() {
  if (!m_impl || !m_impl->headerWritten) return false;
  Impl& d = *m_impl;
  bool ok = !d.failed;
  // The null frame asks the encoder for what it still holds. An error here does not stop the
  // trailer from being written, but the result becomes false.
  if (avcodec_send_frame(d.video, nullptr) < 0 || !d.writeVideoPackets()) ok = false;
  if (av_write_trailer(d.format) < 0) ok = false;
  avio_flush(d.io);
  // The movie header was written before any frame: it now gets the clip's durations.
  if (ok && patchDurations(d.header, static_cast<double>(d.lastVideoPts + 1) / d.settings.framesPerSecond,
                           static_cast<double>(d.audioSamples) / kAudioRate) &&
      d.sink) {
    // Goes straight to the sink, so position and size stay as they are. The patched header has the
    // same length and replaces the first one exactly.
    d.sink(d.header.data(), d.header.size(), 0);
  }
  // Closes the clip to addFrame() and a second finish(). The Impl remains, so the size and frame
  // count can still be read.
  d.headerWritten = false;
  d.failed = !ok;
  return ok;
}

}  // namespace camemu
