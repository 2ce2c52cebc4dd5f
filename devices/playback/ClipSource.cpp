/*
 * Turns a clip read through a ByteSource into sound held whole in memory and pictures delivered
 * one at a time. FFmpeg pulls the bytes through two callbacks on Impl, which owns the FFmpeg
 * objects. Opening makes one full pass that decodes the sound and measures the length, rewinds,
 * decodes one picture as proof that the video works, and rewinds again. After that nextFrame pulls
 * pictures in order and seekTo resets the decoder for another place. Both change the same decoder
 * state without a lock, so a ClipSource must be used by one thread at a time.
 */
#include "ClipSource.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace playback {
namespace {

// Size of the buffer handed to FFmpeg, and so the usual upper size of one read from the
// ByteSource.
constexpr int kIoBufferSize = 32 * 1024;
// A clip whose decoder rejects this many packets is broken, not just damaged in places.
constexpr int kMaxDecodeErrors = 64;
// Gaps between frames beyond this are taken as damaged timestamps.
constexpr int64_t kMaxFrameGapMs = 2000;
// Times past a day are treated as damaged: they neither lengthen the clip nor place a frame.
constexpr int64_t kMaxClipMs = 24LL * 3600 * 1000;
// Stands in for the frame length when the stream gives no usable frame rate.
constexpr int64_t kDefaultFrameMs = 66;

class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  int read(uint8_t* buffer, int size) override {
    if (size <= 0 || m_position >= m_size) return 0;
    // The minimum is taken in size_t and cannot exceed the requested int, so the cast on return
    // loses nothing.
    const size_t count = std::min(static_cast<size_t>(size), m_size - m_position);
    std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    return static_cast<int>(count);
  }
  bool seek(int64_t offset) override {
    // Moving exactly to the end is allowed, and the next read then returns 0. The sign is tested
    // first because a negative offset would turn into a huge unsigned number.
    if (offset < 0 || static_cast<uint64_t>(offset) > m_size) return false;
    m_position = static_cast<size_t>(offset);
    return true;
  }
  int64_t size() override { return static_cast<int64_t>(m_size); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};

// Converts a stream timestamp to milliseconds, for example 90000 in a 1/90000 base becomes 1000. A
// missing value or an unusable base gives AV_NOPTS_VALUE, which callers must test before doing
// arithmetic with the result.
int64_t toMs(int64_t value, AVRational base) {
  if (value == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0) return AV_NOPTS_VALUE;
  return av_rescale_q(value, base, AVRational{1, 1000});
}

}  // namespace

std::unique_ptr<ByteSource> memorySource(const uint8_t* data, size_t size) {
  return std::make_unique<MemorySource>(data, size);
}

// FFmpeg holds a raw pointer to this struct as the callback argument, so its address must stay
// fixed while io exists. ClipSource keeps it on the heap for its whole life.
struct ClipSource::Impl {
  std::unique_ptr<ByteSource> bytes;
  // Mirrors the position of bytes, since ByteSource cannot report it; relative seeks are worked
  // out from it.
  int64_t position = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  int videoIndex = -1;
  int soundIndex = -1;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Counts bad packets and unusable pictures together over the life of the clip; a seek does not
  // reset it.
  int decodeErrors = 0;
  // Set once the decoder has been told that no more packets come; it may still hold pictures to
  // hand out.
  bool flushing = false;
  bool ended = false;
  // The video stream's own start time, taken off timestamps so that the clip begins at 0.
  int64_t startMs = 0;
  // Time of the last decoded frame, or -1 when there is none since opening or seeking.
  int64_t lastFrameMs = -1;
  int64_t frameMs = kDefaultFrameMs;
  // Frames that end at or before this time are decoded but not delivered; -1 means nothing is
  // skipped.
  int64_t skipUntilMs = -1;
  int width = 0;
  int height = 0;

  // The format context goes before the I/O context it reads through. The member bytes is destroyed
  // only after this body, so the callbacks have a valid source throughout.
  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&sound);
    sws_freeContext(scaler);
    swr_free(&resampler);
    avformat_close_input(&format);
    // With custom I/O avformat_close_input leaves io to its owner. The buffer is freed through
    // io->buffer because FFmpeg may have replaced the one first allocated.
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  // FFmpeg's read callback. It must not return 0 for the end of the data, so the ByteSource's 0
  // becomes AVERROR_EOF and its negative result becomes an I/O error.
  static int readPacket(void* opaque, uint8_t* buffer, int size) {
    Impl* self = static_cast<Impl*>(opaque);
    const int count = self->bytes->read(buffer, size);
    if (count < 0) return AVERROR(EIO);
    if (count == 0) return AVERROR_EOF;
    self->position += count;
    return count;
  }

  // FFmpeg's seek callback, which also answers size queries. The position changes only after the
  // source has moved, so a failed seek leaves both in agreement.
  static int64_t seekBytes(void* opaque, int64_t offset, int whence) {
    Impl* self = static_cast<Impl*>(opaque);
    const int64_t size = self->bytes->size();
    // A size query moves nothing. An unknown size is reported as unsupported, not as a length of
    // -1.
    if (whence & AVSEEK_SIZE) return size >= 0 ? size : AVERROR(ENOSYS);
    int64_t target;
    // AVSEEK_FORCE is only a hint added to the mode, so it is masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = self->position + offset; break;
      case SEEK_END:
        if (size < 0) return AVERROR(ENOSYS);
        target = size + offset;
        break;
      default: return AVERROR(EINVAL);
    }
    if (target < 0 || !self->bytes->seek(target)) return AVERROR(EIO);
    self->position = target;
    return target;
  }

  // Opens a decoder for one stream. The caller owns the returned context, and null means the
  // stream cannot be decoded.
  AVCodecContext* openDecoder(int index) {
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    context->thread_count = 1;
    // avcodec_free_context also sets the pointer to null, so a failure here falls through to
    // returning null.
    if (avcodec_parameters_to_context(context, parameters) < 0 || avcodec_open2(context, codec, nullptr) < 0)
      avcodec_free_context(&context);
    return context;
  }

  // The frame's time from the start of the clip, made steady: a missing or damaged timestamp follows the
  // previous frame.
  int64_t steadyTime(const AVFrame* decoded) {
    const AVStream* stream = format->streams[videoIndex];
    int64_t time = toMs(decoded->best_effort_timestamp, stream->time_base);
    if (time != AV_NOPTS_VALUE) time -= startMs;
    // The guess for a frame without a usable timestamp: 0 for the first one, otherwise one frame
    // length after the last.
    const int64_t expected = lastFrameMs < 0 ? 0 : lastFrameMs + frameMs;
    if (time == AV_NOPTS_VALUE || time < 0 || time > kMaxClipMs) time = expected;
    // Time never runs backwards and never jumps more than kMaxFrameGapMs. After a frame at 100, a
    // stamp of 90 becomes 100 and one of 5000 becomes 2100. The first frame after a seek has no
    // predecessor and is not clamped.
    if (lastFrameMs >= 0) time = std::clamp(time, lastFrameMs, lastFrameMs + kMaxFrameGapMs);
    lastFrameMs = time;
    return time;
  }
};

ClipSource::ClipSource() : m_impl(std::make_unique<Impl>()) {}
ClipSource::~ClipSource() = default;

// Always returns false, so callers can record the reason and leave in one statement.
bool ClipSource::fail(const std::string& reason) {
  m_error = reason;
  m_failed = true;
  return false;
}

bool ClipSource::hasVideo() const { return m_impl->video != nullptr; }
int ClipSource::videoWidth() const { return m_impl->width; }
int ClipSource::videoHeight() const { return m_impl->height; }

// The lower bound of 1 keeps the fitting arithmetic and the pixel buffer from ever having an empty
// side.
void ClipSource::setOutputSize(int width, int height) {
  m_outWidth = std::clamp(width, 1, kMaxPictureSide);
  m_outHeight = std::clamp(height, 1, kMaxPictureSide);
}

// Each early return leaves what was built so far in Impl, whose destructor frees it. Video or
// sound alone is enough; a stream whose decoder does not open is dropped, and opening fails only
// when neither is left.
bool ClipSource::open(std::unique_ptr<ByteSource> bytes) {
  // Broken clips are expected here; the reason goes to error(), not to the console.
  av_log_set_level(AV_LOG_QUIET);
  if (!bytes) return fail("no file");
  Impl& impl = *m_impl;
  impl.bytes = std::move(bytes);
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return fail("out of memory");
  impl.io = avio_alloc_context(buffer, kIoBufferSize, 0, &impl, &Impl::readPacket, nullptr, &Impl::seekBytes);
  if (!impl.io) {
    // io never took the buffer over, so Impl's destructor would not find it.
    av_free(buffer);
    return fail("out of memory");
  }
  impl.format = avformat_alloc_context();
  if (!impl.format) return fail("out of memory");
  impl.format->pb = impl.io;
  // Marks pb as ours, so that closing the format context does not close it.
  impl.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure avformat_open_input frees the context and sets the pointer to null, so the
  // destructor does not free it twice.
  if (avformat_open_input(&impl.format, nullptr, nullptr, nullptr) < 0) return fail("not a clip");
  if (avformat_find_stream_info(impl.format, nullptr) < 0) return fail("no stream information");

  impl.videoIndex = av_find_best_stream(impl.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  impl.soundIndex = av_find_best_stream(impl.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (impl.videoIndex >= 0 && !openVideo()) impl.videoIndex = -1;
  if (impl.soundIndex >= 0) {
    impl.sound = impl.openDecoder(impl.soundIndex);
    if (!impl.sound) impl.soundIndex = -1;
  }
  if (impl.videoIndex < 0 && impl.soundIndex < 0) return fail("no stream that can be decoded");
  impl.frame = av_frame_alloc();
  impl.packet = av_packet_alloc();
  if (!impl.frame || !impl.packet) return fail("out of memory");

  // The scan uses the shared frame and packet, so both are allocated before it. It reads to the
  // end of the clip and rewinds, which the first picture depends on.
  if (!scanClip()) return fail("the clip cannot go back to its start");
  if (impl.videoIndex >= 0 && !decodeFirstFrame()) return false;
  if (impl.videoIndex < 0 && m_samples.empty()) return fail("no sound in the clip");
  // The sample count covers all channels, so it is divided by rate times channels: 96000 stereo
  // samples at 48000 Hz are 1000 ms. The sound can only lengthen what the video packets gave.
  m_durationMs = std::max(m_durationMs, m_soundRate > 0 ? static_cast<int64_t>(m_samples.size()) * 1000 /
                                                              (static_cast<int64_t>(m_soundRate) * m_soundChannels)
                                                        : 0);
  m_error.clear();
  return true;
}

// Checks the declared size before a decoder is opened, then works out the frame length and start
// time that the time calculations rely on. False leaves the clip to its sound.
bool ClipSource::openVideo() {
  Impl& impl = *m_impl;
  AVStream* stream = impl.format->streams[impl.videoIndex];
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxPictureSide ||
      parameters->height > kMaxPictureSide)
    return false;
  impl.video = impl.openDecoder(impl.videoIndex);
  if (!impl.video) return false;
  impl.width = parameters->width;
  impl.height = parameters->height;
  AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    // 25 frames a second give 40 ms, and 30000/1001 gives 33. Results outside 5 to 1000 ms are
    // ignored and the default stays.
    const int64_t ms = av_rescale(1000, rate.den, rate.num);
    if (ms >= 5 && ms <= 1000) impl.frameMs = ms;
  }
  const int64_t start = toMs(stream->start_time, stream->time_base);
  impl.startMs = start != AV_NOPTS_VALUE && start >= 0 && start < kMaxClipMs ? start : 0;
  return true;
}

// One pass over the whole clip: every sound packet is decoded, and the video packets give the clip's length.
bool ClipSource::scanClip() {
  Impl& impl = *m_impl;
  AVCodecContext* sound = impl.sound;
  int inChannels = 0;
  int rate = 0;
  if (sound) {
    rate = sound->sample_rate;
    inChannels = sound->ch_layout.nb_channels;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, inChannels == 1 ? 1 : 2);
    // Sound that cannot be converted is given up without failing the scan; rate and channel count
    // then stay 0. The converter keeps the sample rate and changes only the sample format and the
    // channels, down to mono or stereo.
    if (rate <= 0 || rate > kMaxSoundRate || inChannels <= 0 || inChannels > 8 ||
        swr_alloc_set_opts2(&impl.resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &sound->ch_layout,
                            sound->sample_fmt, rate, 0, nullptr) < 0 ||
        swr_init(impl.resampler) < 0) {
      sound = nullptr;
    } else {
      m_soundChannels = inChannels == 1 ? 1 : 2;
      m_soundRate = rate;
    }
  }
  // Counted in samples over all channels: 48000 Hz stereo allows 48000 * 2 * 600 = 57600000.
  // Without usable sound the channel count is 0, and so is the cap.
  const size_t cap = static_cast<size_t>(rate) * static_cast<size_t>(m_soundChannels) * kMaxSoundSeconds;
  const AVStream* videoStream = impl.videoIndex >= 0 ? impl.format->streams[impl.videoIndex] : nullptr;
  int errors = 0;
  // Takes out the frames the decoder has ready. Past the cap they are still received and dropped,
  // so that the decoder keeps accepting packets.
  auto drain = [&]() {
    while (avcodec_receive_frame(sound, impl.frame) >= 0) {
      // The converter was set up for one layout and rate, so a frame that departs from them is
      // skipped.
      if (impl.frame->ch_layout.nb_channels != inChannels || impl.frame->sample_rate != rate) {
        av_frame_unref(impl.frame);
        continue;
      }
      // An upper estimate. The vector grows by it first and is cut back to the count really
      // converted, which also undoes the growth when the conversion fails.
      const int room = swr_get_out_samples(impl.resampler, impl.frame->nb_samples);
      if (room > 0 && m_samples.size() < cap) {
        const size_t before = m_samples.size();
        m_samples.resize(before + static_cast<size_t>(room) * m_soundChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(m_samples.data() + before);
        const int got = swr_convert(impl.resampler, &out, room,
                                    const_cast<const uint8_t**>(impl.frame->extended_data), impl.frame->nb_samples);
        m_samples.resize(before + static_cast<size_t>(std::max(got, 0)) * m_soundChannels);
      }
      av_frame_unref(impl.frame);
    }
  };
  while (av_read_frame(impl.format, impl.packet) >= 0) {
    if (sound && impl.packet->stream_index == impl.soundIndex) {
      // Giving up on the decoder ends sound decoding but keeps the samples gathered so far.
      if (avcodec_send_packet(sound, impl.packet) < 0 && ++errors > kMaxDecodeErrors) sound = nullptr;
      if (sound) drain();
    } else if (videoStream && impl.packet->stream_index == impl.videoIndex) {
      int64_t end = toMs(impl.packet->pts, videoStream->time_base);
      if (end != AV_NOPTS_VALUE) {
        end -= impl.startMs;
        const int64_t length = toMs(impl.packet->duration, videoStream->time_base);
        // The end of a packet is its time plus its length: 4960 with a length of 40 gives 5000. A
        // length that is missing or over a second is replaced by the frame length.
        end += length != AV_NOPTS_VALUE && length > 0 && length <= 1000 ? length : impl.frameMs;
        if (end > 0 && end <= kMaxClipMs) m_durationMs = std::max(m_durationMs, end);
      }
    }
    av_packet_unref(impl.packet);
  }
  if (sound) {
    // A null packet makes the decoder release the frames it still holds back.
    avcodec_send_packet(sound, nullptr);
    drain();
  }
  // The last block may overshoot the cap. The cut falls on a multiple of the channel count, so no
  // sample frame is split.
  if (m_samples.size() > cap) m_samples.resize(cap - cap % m_soundChannels);
  if (m_samples.empty()) m_soundRate = m_soundChannels = 0;
  // Back to the start for the pictures.
  return impl.videoIndex < 0 || av_seek_frame(impl.format, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0 ||
         avformat_seek_file(impl.format, -1, INT64_MIN, 0, 0, 0) >= 0;
}

// Proves that the video yields at least one picture, then rewinds so that the first nextFrame
// after opening delivers that picture again.
bool ClipSource::decodeFirstFrame() {
  std::vector<uint32_t> scratch;
  VideoFrame first;
  if (!nextFrame(scratch, first)) return fail(m_failed ? m_error : "no picture in the clip");
  // The clip's length covers at least the frames seen.
  m_durationMs = std::max(m_durationMs, first.timeMs + first.durationMs);
  return seekTo(0) || fail("the clip cannot go back to its start");
}

bool ClipSource::seekTo(int64_t timeMs) {
  Impl& impl = *m_impl;
  if (!impl.video) return false;
  const AVStream* stream = impl.format->streams[impl.videoIndex];
  // Adds back the start offset that steadyTime takes off, then converts to the stream's units.
  const int64_t target = av_rescale_q(std::max<int64_t>(timeMs, 0) + impl.startMs, AVRational{1, 1000}, stream->time_base);
  if (av_seek_frame(impl.format, impl.videoIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(impl.format, impl.videoIndex, INT64_MIN, target, target, 0) < 0)
    return false;
  // Without the flush the decoder would go on with pictures from the old place. It also lets a
  // decoder that was drained at the end accept packets again.
  avcodec_flush_buffers(impl.video);
  impl.flushing = false;
  impl.ended = false;
  impl.lastFrameMs = -1;
  // The seek lands on an earlier point the decoder can start from, so nextFrame has to discard
  // pictures up to the wanted time.
  impl.skipUntilMs = timeMs > 0 ? timeMs : -1;
  m_failed = false;
  return true;
}

// Asks the decoder for a picture first and feeds it one packet only when it has none, since one
// packet may yield no picture or several. The bounded error count ends the loop on a clip that
// keeps failing.
bool ClipSource::nextFrame(std::vector<uint32_t>& pixels, VideoFrame& out) {
  Impl& impl = *m_impl;
  if (!impl.video || impl.ended || m_failed) return false;
  for (;;) {
    const int received = avcodec_receive_frame(impl.video, impl.frame);
    if (received >= 0) {
      AVFrame* decoded = impl.frame;
      const int64_t time = impl.steadyTime(decoded);
      const bool usable = decoded->width > 0 && decoded->height > 0 && decoded->width <= kMaxPictureSide &&
                          decoded->height <= kMaxPictureSide && decoded->format >= 0 &&
                          sws_isSupportedInput(static_cast<AVPixelFormat>(decoded->format));
      // After a seek to 1000 with 40 ms frames, the frame at 960 ends at 1000 and is dropped,
      // while one at 980 is still showing then and is kept. Dropped frames have already passed
      // through steadyTime, so the time sequence stays unbroken.
      if (!usable || (impl.skipUntilMs >= 0 && time + impl.frameMs <= impl.skipUntilMs)) {
        av_frame_unref(decoded);
        if (!usable && ++impl.decodeErrors > kMaxDecodeErrors) return fail("pictures that cannot be shown");
        continue;
      }
      impl.skipUntilMs = -1;
      // Fit the picture into the output keeping its shape.
      int fitWidth = m_outWidth;
      // Fits to the width first, then to the height if that is too tall. In 800x480, a 1920x1080
      // picture becomes 800x450, while 640x480 would need a height of 600 and so becomes 640x480.
      // The products are 64-bit to avoid overflow.
      int fitHeight = static_cast<int>(static_cast<int64_t>(decoded->height) * m_outWidth / decoded->width);
      if (fitHeight > m_outHeight) {
        fitHeight = m_outHeight;
        fitWidth = static_cast<int>(static_cast<int64_t>(decoded->width) * m_outHeight / decoded->height);
      }
      fitWidth = std::max(fitWidth, 1);
      fitHeight = std::max(fitHeight, 1);
      // Reuses the scaler while sizes and format stay the same and replaces it when they change,
      // so the old pointer must not be kept elsewhere.
      impl.scaler = sws_getCachedContext(impl.scaler, decoded->width, decoded->height,
                                         static_cast<AVPixelFormat>(decoded->format), fitWidth, fitHeight,
                                         AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!impl.scaler) {
        av_frame_unref(decoded);
        return fail("pictures that cannot be converted");
      }
      // Opaque black over the whole output; what the picture does not cover remains as the bars.
      pixels.assign(static_cast<size_t>(m_outWidth) * static_cast<size_t>(m_outHeight), 0xFF000000u);
      const int left = (m_outWidth - fitWidth) / 2;
      const int top = (m_outHeight - fitHeight) / 2;
      // Scaling starts at the picture's top left corner inside the output, while the stride is
      // that of a full output row. For 800x450 in 800x480 that is row 15, column 0.
      uint8_t* target[4] = {reinterpret_cast<uint8_t*>(pixels.data() + static_cast<size_t>(top) * m_outWidth + left),
                            nullptr, nullptr, nullptr};
      int targetStride[4] = {m_outWidth * 4, 0, 0, 0};
      sws_scale(impl.scaler, decoded->data, decoded->linesize, 0, decoded->height, target, targetStride);
      // BGRA in memory is the 0xAARRGGBB word; make sure the alpha is opaque.
      for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
      out.timeMs = time;
      out.durationMs = impl.frameMs;
      av_frame_unref(decoded);
      return true;
    }
    if (received == AVERROR_EOF) {
      impl.ended = true;
      return false;
    }
    if (received != AVERROR(EAGAIN)) {
      if (++impl.decodeErrors > kMaxDecodeErrors) return fail("pictures that cannot be decoded");
      continue;
    }
    // The decoder has nothing left although it was told that the packets are over, so the stream
    // has ended.
    if (impl.flushing) {
      impl.ended = true;
      return false;
    }
    // The decoder wants more: the next packet of the video stream.
    for (;;) {
      const int read = av_read_frame(impl.format, impl.packet);
      if (read < 0) {
        // A read failure may be the plain end or a broken source; the error kept in pb tells them
        // apart. Only a broken source fails the clip, anything else drains the decoder.
        if (read != AVERROR_EOF && impl.format->pb && impl.format->pb->error < 0 && impl.format->pb->error != AVERROR_EOF)
          return fail("the clip could not be read");
        impl.flushing = true;
        avcodec_send_packet(impl.video, nullptr);
        break;
      }
      if (impl.packet->stream_index != impl.videoIndex) {
        av_packet_unref(impl.packet);
        continue;
      }
      const int sent = avcodec_send_packet(impl.video, impl.packet);
      av_packet_unref(impl.packet);
      // A single rejected packet is passed over, so playback continues with the next one until the
      // error limit is reached.
      if (sent < 0 && sent != AVERROR(EAGAIN) && ++impl.decodeErrors > kMaxDecodeErrors)
        return fail("pictures that cannot be decoded");
      break;
    }
  }
}

}  // namespace playback
