// The camera driver as the emulation plays it: the behaviour behind the ten entry points.
//
// Streams: the viewfinder (frames into the video plane at 30 per second, 15 in low light), a still (the preview
// frame, then the full frame, through the frame callback), a recording (a 3GP clip in offset-addressed pieces
// through the frame callback). Focus completes after a lens delay, light changes are reported with hysteresis,
// and everything is timed on the device clock.
//
// Callbacks and events come from the driver's own thread (Threading::Own). With Threading::Caller there is no
// thread: whoever drives the emulator calls runDue() after moving the clock, which makes tests deterministic.
// No lock of the emulator is held while a callback runs.
//
// Buffers handed out (the still's preview and full frame, the recording's last frame, the encoded picture) stay
// valid until the next begin of the same kind, the next encode, or deinit. The last frame of a recording is
// rewritten after every recorded frame, as the camera may read it while the recording runs.
#pragma once

#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DriverHost.h"
#include "ExifBuilder.h"
#include "MediaCodecs.h"
#include "Nv21Image.h"
#include "PictureAdjustments.h"
#include "SceneSource.h"
#include "platform/cameradriver.h"

namespace camemu {

class CameraEmulator {
 public:
  enum class Threading { Own, Caller };

  // Below this scene light the driver reports low light; above kLightHighThreshold it reports enough light.
  static constexpr int kLightLowThreshold = 30;
  static constexpr int kLightHighThreshold = 40;
  static constexpr int kDefaultLight = 80;
  // An end or deinit waits this long (device time) for the driver's thread to come back from a callback, finish a
  // clip or stop, then goes on without it.
  static constexpr uint64_t kThreadWaitLimitMs = 10000;

  CameraEmulator(DriverHost& host, Threading threading);
  ~CameraEmulator();
  CameraEmulator(const CameraEmulator&) = delete;
  CameraEmulator& operator=(const CameraEmulator&) = delete;

  BOOL init(DWORD sensor, DWORD* reserved);
  BOOL begin(const BeginParams* params);
  BOOL end();
  BOOL deinit();
  BOOL getProperty(DWORD code, void* value);
  BOOL setProperty(DWORD code, const void* value);
  BOOL encodeJpeg(EncodeParams* params);
  BOOL setRecordParams(RecordParams* params);
  BOOL setExifInfo(const ExifInfo* info);
  BOOL flashLight(DWORD state);

  // Does what is due at the device clock's time: a frame, a still, focus completion, a light report, the end of
  // a recording. Called by the driver's thread, or by the caller with Threading::Caller.
  void runDue();
  // When runDue() next has something to do (device milliseconds).
  uint64_t nextDueMs() const;

  // For tests: the frames per second of the stream running now, and the focus lens delay for a focus value.
  int framesPerSecond() const;
  static uint64_t focusDelayMs(DWORD focusValue);

 private:
  enum class Stream { None, Viewfinder, Still, Video };
  enum class Focus { Idle, Focusing, Locked, Failed };

  void endLocked(std::unique_lock<std::mutex>& lock);
  void finishRecording(std::unique_lock<std::mutex>& lock);
  void stopThread(std::unique_lock<std::mutex>& lock);
  void threadMain();
  void wake();
  void setLamp(bool on, const char* journalState);
  void updatePictureSettings();
  void pollLight();
  void lookUpScene();
  bool pollScene();
  bool sceneOutOfFocus();
  // The part of a frame of the begin record's source that the stream shows: the begin record's crop (given
  // on a 320 x 240 grid for the viewfinder and video) narrowed by the driver zoom.
  PixelRect streamCrop(int width, int height) const;
  void renderSource(uint64_t timeMs, bool lamp);
  void runViewfinder(uint64_t now);
  // Once the viewfinder has run a while on the main sensor: draws the still's scene and lays out the two frames
  // a still swaps between, so that the first pictures do not wait for them.
  void prepareStill(uint64_t now);
  void runStill(std::unique_lock<std::mutex>& lock, uint64_t now);
  void runVideo(std::unique_lock<std::mutex>& lock, uint64_t now);
  void completeFocus();
  // Marks a callback in progress (the lock is released meanwhile) or its end.
  void enterCallback();
  void leaveCallback();
  bool sizeLimitNear(const ClipWriter& recorder) const;

  DriverHost& m_host;
  const Threading m_threading;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread m_thread;
  bool m_stopThread = false;
  bool m_threadEnded = false;  // set by the driver's thread as it leaves its loop
  bool m_wakeRequested = false;
  bool m_inCallback = false;
  std::thread::id m_callbackThread;  // the thread of the callback in progress

  bool m_initialised = false;
  DWORD m_sensor = cameradriver::kSensorMain;
  Stream m_stream = Stream::None;
  BeginParams m_begin{};
  uint64_t m_streamStartMs = 0;
  uint64_t m_nextFrameMs = 0;
  uint64_t m_frameCount = 0;

  // Picture settings.
  std::optional<int32_t> m_properties[19];
  bool m_overlay = true;
  int m_zoom = 0;
  bool m_lamp = false;
  bool m_lowLight = false;
  int m_light = kDefaultLight;
  PictureAdjustments m_adjustments;

  // Focus.
  Focus m_focus = Focus::Idle;
  uint64_t m_focusDueMs = 0;
  DWORD m_focusValue = 0;
  FocusZoneReport m_zones{};

  // What the next picture carries.
  ExifFields m_exif;
  std::optional<std::vector<uint8_t>> m_gpsRecord;
  std::u16string m_stampText;
  Yuv m_stampColour{};

  // Recording.
  RecordParams* m_record = nullptr;
  DWORD m_recordFlags = 0;
  DWORD m_bitRate = 0;
  bool m_highFrameRate = false;
  DWORD m_sizeLimit = 0;
  CameraRecordCallback m_recordCallback = nullptr;
  std::unique_ptr<ClipWriter> m_recorder;
  bool m_recorderStarted = false;
  bool m_sizeLimitReached = false;
  // What the current clip has handed over, for the journal.
  std::shared_ptr<std::atomic<uint64_t>> m_clipChunks = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<std::atomic<uint64_t>> m_clipBytes = std::make_shared<std::atomic<uint64_t>>(0);
  bool m_endRequested = false;
  int m_clipWidth = 0;
  int m_clipHeight = 0;

  // The scene asked for and the codecs for it, looked up without the driver's lock (lookUpScene) whenever the
  // device's value changed, under a lock of their own.
  struct SceneLookup {
    std::string path;
    MediaCodecs* media = nullptr;
    std::string mediaError;
  };
  std::mutex m_sceneLookupMutex;
  SceneLookup m_sceneLookup;

  // Frames and buffers.
  static constexpr uint64_t kPrepareStillAfterMs = 1000;
  bool m_stillPrepared = false;
  // When the full frame holds the plain test scene (no file, no picture settings, in focus) as drawn, its time;
  // a still's next frame is then drawn over it. Pending from the hand-over until an encoding of the whole frame
  // shows that the camera left it as it was.
  std::optional<uint64_t> m_rawSceneTimeMs;
  std::optional<uint64_t> m_rawScenePendingMs;
  // The same for the preview: the time of the plain scene it shows and its size.
  struct PreviewScene {
    uint64_t timeMs;
    int width;
    int height;
  };
  std::optional<PreviewScene> m_previewScene;
  std::optional<PreviewScene> m_previewScenePending;
  std::vector<PixelRect> m_changedAreas;
  SceneSource m_scene;
  Nv21Image m_source;
  Nv21Image m_preview;
  Nv21Image m_raw;
  Nv21Image m_clipFrame;
  Nv21Image m_lastFrame;
  std::vector<uint8_t> m_jpeg;
};

}  // namespace camemu
