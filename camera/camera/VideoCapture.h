// Recording one clip: the record parameters go to the driver, which encodes the clip and hands it over in chunks
// (data, size, file offset) on its callback thread; the asynchronous writer puts them into the file in offset
// order. The free space of the volume is watched after every write and the recording stopped before the volume
// fills. At the end the driver's last frame goes back to the caller and a small JPEG thumbnail ".thm" is written
// beside the clip.
//
// A clip never stands half-written under its name: it is recorded into the camera's hidden folder on the volume
// of its final name, with a note of that name beside it, and renamed into place when complete, which never
// replaces an existing file. A clip cut short by a crash is found there at the next boot (ClipRecovery).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "AsyncDataWriter.h"
#include "CameraDevice.h"
#include "VideoRequest.h"

class VideoCaptureCamera;

class VideoCapture : public DataSink {
 public:
  // Free space (KB, after what the ring still holds) below which the recording stops and the clip is kept, and
  // below which it stops as failed.
  static constexpr int64_t kSoftLimitKB = 2999;
  static constexpr int64_t kHardLimitKB = 1501;
  static constexpr DWORD kMinimumRecordingMs = 500;
  // Far above the soft limit the volume is asked again only after a quarter of the room above the limit and its
  // margin was written (between these two sizes) or this long passed; closer to it, after every write. Asking
  // the volume costs far more than writing a chunk, and what this recording writes is counted in the estimate.
  static constexpr int64_t kSpaceCheckMarginKB = 2048;
  static constexpr uint32_t kSpaceCheckMinBytes = 256 * 1024;
  static constexpr uint32_t kSpaceCheckMaxBytes = 8 * 1024 * 1024;
  static constexpr DWORD kSpaceCheckMs = 1000;
  static constexpr BYTE kThumbnailQuality = 50;
  static constexpr DWORD kThumbnailLayoutYuv420 = 2;
  static constexpr const WCHAR* kRecordingSuffix = u".part";
  static constexpr const WCHAR* kNameNoteSuffix = u".name";

  VideoCapture() = default;
  ~VideoCapture() override;

  // The caller's thread, under captureVideo's lock, after the wrapper's checks of state, arguments, viewfinder
  // and policy.
  uint32_t captureVideo(VideoCaptureCamera& camera, VideoRequest* request, HANDLE thumbnailEvent, HANDLE doneEvent);
  // The camera thread, once the driver's stream has begun.
  void recordingBegun();
  // The driver's callback thread: one chunk of the clip. False: the recording must stop.
  bool onChunk(const BYTE* data, DWORD size, DWORD offset);
  // The camera thread: ends the recording (the stop event, a driver request, or the camera being disabled).
  uint32_t stopRecording(VideoCaptureCamera& camera);
  // The caller's thread, when the camera could not begin the stream: the recording ends as failed.
  void beginFailed(VideoCaptureCamera& camera);

  // Any thread: why the recording ends. The first reason given after captureVideo is kept; the stop writes it
  // out (debug output "Recording stopped: <name>, status <status>, <bytes> bytes").
  void noteStopReason(RecordingStopReason reason);
  RecordingStopReason stopReason() const { return m_stopReason.load(); }
  // "user", "time-limit", "size-limit", "low-space", "driver-request", "suspension", "policy", "card-removed",
  // "writer-full", "error", "closing"; "none" for None.
  static const char* stopReasonName(RecordingStopReason reason);

  // DataSink: the writer's thread.
  uint32_t onData(const ChunkSlot& slot, uint32_t pendingBytes) override;

  uint32_t recordedSize() const { return m_bytesWritten.load(); }
  uint32_t recordedSeconds() const;
  // False while no recording runs.
  bool freeSpaceKB(uint32_t* kilobytes) const;
  DWORD status() const { return m_status.load(); }
  bool recording() const { return m_recording.load(); }

  // "...\MOV_0001.3gp" gives "...\MOV_0001.thm"; any name that does not end in ".3gp" gives none (false).
  static bool thumbnailName(const WCHAR* clipName, std::u16string* thumbnail);
  // Video size of a resolution index on a sensor, with the widescreen heights.
  static void videoSize(uint32_t index, uint32_t sensor, bool widescreen, uint32_t* width, uint32_t* height);

  // The camera's sink for the driver's chunks is this object; tests may write through the same calls.
  AsyncDataWriter* writer() const { return m_writer; }

 private:
  void writeThumbnail(VideoCaptureCamera& camera, uint32_t width, uint32_t height);
  void reportStop();
  void closeFile(bool keep);
  void forget();
  std::u16string volumeFolder() const;

  std::atomic<VideoRequest*> m_request{nullptr};
  std::atomic<HANDLE> m_thumbnailEvent{nullptr};
  std::atomic<HANDLE> m_doneEvent{nullptr};
  std::atomic<AsyncDataWriter*> m_writerAtomic{nullptr};
  AsyncDataWriter* m_writer = nullptr;
  VideoCaptureCamera* m_camera = nullptr;  // for the writer's stop requests while recording
  HANDLE m_file = INVALID_HANDLE_VALUE;
  std::u16string m_clipName;
  std::u16string m_recordingName;
  std::u16string m_noteName;
  std::atomic<bool> m_recording{false};
  std::atomic<DWORD> m_status{0};
  std::atomic<uint32_t> m_bytesWritten{0};
  std::atomic<uint64_t> m_freeKB{0};
  std::atomic<DWORD> m_startTick{0};
  std::atomic<bool> m_begun{false};
  std::atomic<uint32_t> m_lastSeconds{0};
  std::atomic<RecordingStopReason> m_stopReason{RecordingStopReason::None};
  DWORD m_filePosition = 0;          // the writer's own
  uint32_t m_writtenSinceCheck = 0;  // the writer's own
  DWORD m_lastCheckTick = 0;         // the writer's own
  bool m_spaceChecked = false;       // the writer's own
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  DWORD m_frameBytes = 0;
};
