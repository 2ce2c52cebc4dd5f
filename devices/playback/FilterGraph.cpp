/*
 * Plays one clip behind the DirectShow graph interfaces, with pictures on the playback plane and
 * sound through sndPlaySoundW. RenderFile opens the clip and starts a worker thread; the control
 * methods change state under m_mutex, raise m_generation and wake the worker, which seeks, decodes
 * and shows frames when due. Time is not counted but derived from an anchor, a clip position
 * paired with a device clock reading. Sound has its own mutex and is started and stopped after
 * m_mutex is released. Methods ending in Locked expect the caller to hold m_mutex.
 */
#include "FilterGraph.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/planes.h"
#include "platform/sound.h"

namespace playback {
namespace {

// Raised in the constructor and lowered at the end of the destructor, so it counts graphs that
// still exist.
std::atomic<long> s_liveObjects{0};

constexpr int64_t kMediaTimePerMs = 10000;  // 100-nanosecond units

// The clip's bytes through the platform's files, so device paths, the card and its removal behave as for any
// other reader. Deleting the file while it plays is allowed.
class DeviceFileSource final : public ByteSource {
 public:
  // Takes over the handle and closes it when destroyed.
  explicit DeviceFileSource(HANDLE file) : m_file(file) {}
  ~DeviceFileSource() override { CloseHandle(m_file); }
  int read(uint8_t* buffer, int size) override {
    DWORD got = 0;
    if (!ReadFile(m_file, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
    return static_cast<int>(got);
  }
  bool seek(int64_t offset) override {
    // The offset goes in as two halves, the high one through a pointer. 0xFFFFFFFF can be a valid
    // low half as well as the failure mark, so the last error decides.
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low = SetFilePointer(m_file, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
  }
  int64_t size() override {
    DWORD high = 0;
    const DWORD low = GetFileSize(m_file, &high);
    // The low half alone cannot show failure: a file of 0xFFFFFFFF bytes returns the same value
    // with no error set.
    if (low == 0xFFFFFFFFu && GetLastError() != 0) return -1;
    return (static_cast<int64_t>(high) << 32) | low;
  }

 private:
  HANDLE m_file;
};

// Written byte by byte, so the result is little-endian whatever the processor's order.
void putLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void putLe32(std::vector<uint8_t>& out, uint32_t value) {
  putLe16(out, value & 0xFFFF);
  putLe16(out, value >> 16);
}

// A RIFF/WAVE image of 16-bit samples.
void buildWav(std::vector<uint8_t>& out, const int16_t* samples, size_t count, int rate, int channels) {
  // count is the number of samples over all channels, not of sample frames.
  const uint32_t bytes = static_cast<uint32_t>(count * sizeof(int16_t));
  out.clear();
  // The header takes 44 bytes. The RIFF size below leaves out its own 8 byte start, which gives 36
  // plus the data.
  out.reserve(44 + bytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  putLe32(out, 36 + bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLe32(out, 16);
  putLe16(out, 1);
  putLe16(out, static_cast<uint32_t>(channels));
  putLe32(out, static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per sample frame: 44100 Hz stereo gives 176400 and 4.
  putLe32(out, static_cast<uint32_t>(rate * channels * 2));
  putLe16(out, static_cast<uint32_t>(channels * 2));
  putLe16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  putLe32(out, bytes);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(samples);
  out.insert(out.end(), raw, raw + bytes);
}

}  // namespace

long FilterGraph::liveObjects() { return s_liveObjects.load(); }

// Returns null when memory runs out instead of throwing.
FilterGraph* FilterGraph::create() { return new (std::nothrow) FilterGraph(); }

FilterGraph::FilterGraph() {
  ++s_liveObjects;
  // Manual reset and initially unset: it stays signalled while events are queued, and GetEvent
  // resets it on taking the last one.
  m_eventHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// The worker uses the clip and the plane, so it is joined before anything is torn down. The sound
// is stopped while m_wav still exists, because asynchronous playback reads from that buffer.
FilterGraph::~FilterGraph() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_quit = true;
    // The worker's idle wait tests only the generation, so m_quit alone would not wake it and the
    // join would hang.
    ++m_generation;
  }
  m_changed.notify_all();
  if (m_worker.joinable()) m_worker.join();
  stopSound();
  // The plane is shared through instance(), so a graph that never configured it leaves it alone.
  if (m_showedPlane) {
    platform::PlaybackPlane::instance().setVisible(false);
    platform::PlaybackPlane::instance().clear();
  }
  if (m_eventHandle) CloseHandle(m_eventHandle);
  --s_liveObjects;
}

HRESULT FilterGraph::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown is answered through one fixed base, since COM requires the same pointer each time it
  // is asked for.
  if (iid == IID_IUnknown || iid == IID_IGraphBuilder)
    *object = static_cast<IGraphBuilder*>(this);
  else if (iid == IID_IMediaControl)
    *object = static_cast<IMediaControl*>(this);
  else if (iid == IID_IMediaEvent || iid == IID_IMediaEventEx)
    *object = static_cast<IMediaEventEx*>(this);
  else if (iid == IID_IMediaSeeking)
    *object = static_cast<IMediaSeeking*>(this);
  else if (iid == IID_IBasicVideo)
    *object = static_cast<IBasicVideo*>(this);
  else if (iid == IID_IVideoWindow)
    *object = static_cast<IVideoWindow*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG FilterGraph::AddRef() { return ++m_references; }

ULONG FilterGraph::Release() {
  // The count is copied first because the object may be gone by the return.
  const ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

// ---- IGraphBuilder

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
  if (!file) return E_POINTER;
  if (playList) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_rendered) return VFW_E_WRONG_STATE;
  }
  HANDLE handle = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A last error of 0 would turn into a success code, so a file error takes its place.
    return HRESULT_FROM_WIN32(error ? error : ERROR_FILE_NOT_FOUND);
  }
  auto clip = std::make_unique<ClipSource>();
  int width, height;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    width = m_position.right - m_position.left;
    height = m_position.bottom - m_position.top;
  }
  // Must come before open, which already decodes a picture at this size.
  clip->setOutputSize(width, height);
  // The source owns the handle from here on, so the failure path has no handle to close.
  if (!clip->open(std::make_unique<DeviceFileSource>(handle))) {
    platform::journal("playback", {platform::JournalField{"action", "refused"},
                                   platform::JournalField{"reason", clip->error()}});
    return VFW_E_UNSUPPORTED_STREAM;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  m_durationMs = clip->durationMs();
  m_clip = std::move(clip);
  m_rendered = true;
  // Started last, because the worker reads m_clip before it takes the lock.
  m_worker = std::thread([this] { work(); });
  return S_OK;
}

// ---- IMediaControl

int64_t FilterGraph::positionLocked() const {
  if (m_state != State_Running || m_completed) return m_positionMs;
  const uint64_t now = platform::deviceClock().nowMs();
  const int64_t elapsed = now > m_anchorDeviceMs ? static_cast<int64_t>(now - m_anchorDeviceMs) : 0;
  return std::min(m_anchorPositionMs + elapsed, m_durationMs);
}

// Sets a new anchor at the present position, so time spent paused does not count. Running again
// after completion without a seek leaves the clip at its end, and no sound is started.
HRESULT FilterGraph::Run() {
  int64_t from;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_rendered) return VFW_E_WRONG_STATE;
    if (m_state == State_Running) return S_OK;
    m_anchorPositionMs = m_positionMs;
    m_anchorDeviceMs = platform::deviceClock().nowMs();
    m_state = State_Running;
    ++m_generation;
    from = m_completed ? -1 : m_positionMs;
    // The video window shows itself when the graph runs.
    if (m_owner && !m_visible) {
      m_visible = true;
      updatePlaneLocked();
    }
  }
  m_changed.notify_all();
  // Called after the lock is released, as building the sound image copies all remaining samples.
  if (from >= 0) startSound(from);
  return S_OK;
}

HRESULT FilterGraph::Pause() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_rendered) return VFW_E_WRONG_STATE;
    if (m_state == State_Paused) return S_OK;
    // The position must be taken before the state changes, since positionLocked follows the clock
    // only while running.
    m_positionMs = positionLocked();
    m_state = State_Paused;
    ++m_generation;
  }
  m_changed.notify_all();
  stopSound();
  return S_OK;
}

// Stopping also rewinds. The worker handles the seek request even while the graph is stopped, so
// the next Run begins with the first frame.
HRESULT FilterGraph::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_state == State_Stopped) return S_OK;
    m_state = State_Stopped;
    m_positionMs = 0;
    m_completed = false;
    m_completionCode = 0;
    m_seekRequestMs = 0;
    ++m_generation;
  }
  m_changed.notify_all();
  stopSound();
  return S_OK;
}

HRESULT FilterGraph::GetState(LONG, OAFilterState* state) {
  if (!state) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_mutex);
  *state = m_state;
  return S_OK;
}

// ---- IMediaEvent(Ex)

HRESULT FilterGraph::GetEventHandle(OAEVENT* event) {
  if (!event) return E_POINTER;
  *event = reinterpret_cast<OAEVENT>(m_eventHandle);
  return S_OK;
}

// Waits on the same condition variable as the worker, so other changes wake it too and the
// predicate is tested again. A negative timeout waits without limit; running out of time gives
// E_ABORT and zeroed results.
HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) {
  if (!code || !param1 || !param2) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_mutex);
  const uint64_t deadline = platform::deadlineAfterMs(timeoutMs < 0 ? INFINITE : static_cast<uint32_t>(timeoutMs));
  if (!platform::waitUntilMs(m_changed, lock, deadline, [&] { return !m_events.empty() || m_quit; }) ||
      m_events.empty()) {
    *code = 0;
    *param1 = *param2 = 0;
    return E_ABORT;
  }
  const Event event = m_events.front();
  m_events.pop_front();
  // The handle stays signalled until the queue is empty, so a caller waiting on it does not miss a
  // remaining event.
  if (m_events.empty() && m_eventHandle) ResetEvent(m_eventHandle);
  *code = event.code;
  *param1 = event.param1;
  *param2 = event.param2;
  return S_OK;
}

// Reports the completion code but leaves the event in the queue for GetEvent. Leaving the running
// state also ends the wait and gives VFW_E_WRONG_STATE, while a timeout gives E_ABORT.
HRESULT FilterGraph::WaitForCompletion(LONG timeoutMs, LONG* code) {
  if (!code) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_mutex);
  const uint64_t deadline = platform::deadlineAfterMs(timeoutMs < 0 ? INFINITE : static_cast<uint32_t>(timeoutMs));
  platform::waitUntilMs(m_changed, lock, deadline,
                        [&] { return m_completed || m_state != State_Running || m_quit; });
  if (m_completed) {
    *code = m_completionCode;
    return S_OK;
  }
  *code = 0;
  return m_state != State_Running ? VFW_E_WRONG_STATE : E_ABORT;
}

// Events are queued with both parameters zero, so there is nothing to release.
HRESULT FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) {
  HWND target = reinterpret_cast<HWND>(window);
  if (target && !IsWindow(target)) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_mutex);
  m_notifyWindow = target;
  m_notifyMessage = static_cast<UINT>(message);
  m_notifyInstance = instance;
  // Events queued before the window was named are announced now.
  if (m_notifyWindow && !m_events.empty()) PostMessageW(m_notifyWindow, m_notifyMessage, 0, m_notifyInstance);
  return S_OK;
}

// Announces an event in three ways: the handle for waiting threads, the message for a window, and
// the condition variable for GetEvent and WaitForCompletion. The message carries only the caller's
// instance value; the event itself is fetched with GetEvent.
void FilterGraph::queueEventLocked(LONG code) {
  m_events.push_back(Event{code, 0, 0});
  if (m_eventHandle) SetEvent(m_eventHandle);
  if (m_notifyWindow) PostMessageW(m_notifyWindow, m_notifyMessage, 0, m_notifyInstance);
  m_changed.notify_all();
}

void FilterGraph::completeLocked(LONG code) {
  m_completed = true;
  m_completionCode = code;
  // At a normal end the position becomes exactly the clip's length, whatever the clock says.
  m_positionMs = code == EC_COMPLETE ? m_durationMs : positionLocked();
  platform::journal("playback", {platform::JournalField{"action", code == EC_COMPLETE ? "complete" : "error"}});
  queueEventLocked(code);
}

// ---- IMediaSeeking

HRESULT FilterGraph::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT FilterGraph::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!m_rendered) return VFW_E_WRONG_STATE;
  *duration = m_durationMs * kMediaTimePerMs;
  return S_OK;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* position) {
  if (!position) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!m_rendered) return VFW_E_WRONG_STATE;
  *position = positionLocked() * kMediaTimePerMs;
  return S_OK;
}

// Only absolute seeks of the current position are carried out; the stop position is ignored. The
// new position is visible at once, while the worker does the actual seek later from
// m_seekRequestMs.
HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) {
  if ((currentFlags & 0x3) != AM_SEEKING_AbsolutePositioning) return currentFlags == AM_SEEKING_NoPositioning ? S_OK : E_INVALIDARG;
  if (!current) return E_POINTER;
  bool running;
  int64_t target;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_rendered) return VFW_E_WRONG_STATE;
    // Division drops fractions of a millisecond, and the clamp keeps a target outside the clip at
    // its start or end.
    target = std::clamp<int64_t>(*current / kMediaTimePerMs, 0, m_durationMs);
    m_positionMs = m_anchorPositionMs = target;
    m_anchorDeviceMs = platform::deviceClock().nowMs();
    // Clearing this lets a clip that has ended play again without a Stop.
    m_completed = false;
    m_seekRequestMs = target;
    ++m_generation;
    running = m_state == State_Running;
  }
  m_changed.notify_all();
  if (running) startSound(target);
  return S_OK;
}

// ---- IBasicVideo

HRESULT FilterGraph::GetVideoSize(LONG* width, LONG* height) {
  if (!width || !height) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_mutex);
  *width = *height = 0;
  // The size is that of the clip, not of the window. Sound-only clips have none and report zeros
  // with the error.
  if (!m_clip || !m_clip->hasVideo()) return VFW_E_NOT_FOUND;
  *width = m_clip->videoWidth();
  *height = m_clip->videoHeight();
  return S_OK;
}

// ---- IVideoWindow

HRESULT FilterGraph::put_WindowStyle(LONG style) {
  return (static_cast<DWORD>(style) & ~static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) == 0
             ? S_OK
             : E_INVALIDARG;
}

HRESULT FilterGraph::put_Owner(OAHWND owner) {
  HWND window = reinterpret_cast<HWND>(owner);
  if (window && !IsWindow(window)) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_mutex);
  m_owner = window;
  // Without an owner there is no window to place the picture in, so it is hidden as well.
  if (!m_owner) m_visible = false;
  updatePlaneLocked();
  return S_OK;
}

HRESULT FilterGraph::put_MessageDrain(OAHWND drain) {
  HWND window = reinterpret_cast<HWND>(drain);
  std::lock_guard<std::mutex> guard(m_mutex);
  // Nothing is stored: only null or the present owner is accepted, so the owner has to be set
  // first.
  return !window || window == m_owner ? S_OK : E_INVALIDARG;
}

HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  // Bounding the size first keeps it within what ClipSource accepts as an output size.
  if (width <= 0 || height <= 0 || width > ClipSource::kMaxPictureSide || height > ClipSource::kMaxPictureSide)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_mutex);
  m_position = RECT{left, top, left + width, top + height};
  updatePlaneLocked();
  ++m_generation;
  return S_OK;
}

HRESULT FilterGraph::put_Visible(LONG visible) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (visible && !m_owner) return VFW_E_WRONG_STATE;
  m_visible = visible != OAFALSE;
  updatePlaneLocked();
  return S_OK;
}

HRESULT FilterGraph::get_Visible(LONG* visible) {
  if (!visible) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_mutex);
  *visible = m_visible ? OATRUE : OAFALSE;
  return S_OK;
}

// Places the plane at the window rectangle, which is relative to the owner's client area: left 10
// with the client area starting at 100 gives 110. Hiding must still reach a plane shown earlier,
// so the early return applies only if this graph never configured it.
void FilterGraph::updatePlaneLocked() {
  if (!m_visible && !m_showedPlane) return;
  POINT origin{0, 0};
  if (m_owner) ClientToScreen(m_owner, &origin);
  RECT screen{m_position.left + origin.x, m_position.top + origin.y, m_position.right + origin.x,
              m_position.bottom + origin.y};
  platform::PlaybackPlane::instance().configure(screen, m_visible);
  m_showedPlane = true;
}

// ---- sound

void FilterGraph::startSound(int64_t fromMs) {
  std::lock_guard<std::mutex> guard(m_soundMutex);
  const ClipSource* clip = m_clip.get();
  if (!clip || !clip->hasSound()) return;
  const int channels = clip->soundChannels();
  const size_t frames = clip->samples().size() / static_cast<size_t>(channels);
  // Counted in sample frames, one sample for each channel: 1500 ms at 44100 Hz is frame 66150. The
  // limit keeps a position past the sound at its end.
  const size_t first = std::min(frames, static_cast<size_t>(fromMs) * static_cast<size_t>(clip->soundRate()) / 1000);
  if (first >= frames) return;
  // Ours may still play from the buffer about to be rebuilt.
  const uint64_t now = platform::deviceClock().nowMs();
  // The null call stops whatever this process plays that way, so it is made only while our own
  // sound should still be running.
  if (now < m_soundEndDeviceMs) sndPlaySoundW(nullptr, 0);
  buildWav(m_wav, clip->samples().data() + first * channels, (frames - first) * channels, clip->soundRate(), channels);
  // With SND_ASYNC and SND_MEMORY playback goes on after the call and reads from m_wav, so the
  // buffer must not change or go away until the sound has ended or been stopped.
  if (sndPlaySoundW(reinterpret_cast<LPCWSTR>(m_wav.data()), SND_MEMORY | SND_ASYNC | SND_NODEFAULT))
    m_soundEndDeviceMs = now + (frames - first) * 1000 / static_cast<size_t>(clip->soundRate()) + 1;
  else
    m_soundEndDeviceMs = 0;
}

void FilterGraph::stopSound() {
  std::lock_guard<std::mutex> guard(m_soundMutex);
  if (platform::deviceClock().nowMs() < m_soundEndDeviceMs) sndPlaySoundW(nullptr, 0);
  m_soundEndDeviceMs = 0;
}

// ---- the worker: pictures on time

void FilterGraph::work() {
  std::vector<uint32_t> pending;
  VideoFrame pendingFrame;
  bool havePending = false;
  bool videoEnded = !m_clip->hasVideo();
  int64_t lastEndMs = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_quit) {
    if (m_seekRequestMs >= 0) {
      const int64_t target = m_seekRequestMs;
      // Cleared before unlocking, so a seek requested during this one is seen on the next pass and
      // not lost.
      m_seekRequestMs = -1;
      havePending = false;
      lock.unlock();
      // If the clip cannot seek, its pictures are over and only the sound's length still counts.
      videoEnded = !m_clip->hasVideo() || !m_clip->seekTo(target);
      lastEndMs = target;
      lock.lock();
      continue;
    }
    if (m_state != State_Running || m_completed) {
      // Sleeps until a control method changes something; remembering the generation makes spurious
      // wakeups harmless.
      const uint64_t seen = m_generation;
      m_changed.wait(lock, [&] { return m_generation != seen; });
      continue;
    }
    if (!havePending && !videoEnded) {
      // Read again before each decode, so a moved or resized window takes effect with the next
      // decoded frame. A frame already pending keeps its size.
      const int outWidth = m_position.right - m_position.left;
      const int outHeight = m_position.bottom - m_position.top;
      const uint64_t seen = m_generation;
      // Decoding may take long, and the control methods must be able to get in meanwhile.
      lock.unlock();
      m_clip->setOutputSize(outWidth, outHeight);
      havePending = m_clip->nextFrame(pending, pendingFrame);
      const bool failed = !havePending && m_clip->failed();
      lock.lock();
      if (!havePending) videoEnded = true;
      if (failed) {
        completeLocked(EC_ERRORABORT);
        continue;
      }
      // A seek or stop meanwhile makes this frame stale.
      if (m_seekRequestMs >= 0 && m_generation != seen) havePending = false;
      continue;
    }
    // Sound and pictures end together: the clip is over when both have.
    const int64_t soundEnd =
        m_clip->hasSound() ? static_cast<int64_t>(m_clip->samples().size() / m_clip->soundChannels()) * 1000 /
                                 m_clip->soundRate()
                           : 0;
    // Without a pending frame this is the end of the clip: the later of the last frame's end and
    // the sound's end.
    const int64_t dueMs = havePending ? pendingFrame.timeMs : std::max(lastEndMs, soundEnd);
    // Clip time is turned into device time through the anchor: with position 2000 anchored at
    // 50000, a frame for 2400 is due at 50400. A frame from before the anchor is due at once, not
    // in the past.
    const uint64_t dueDevice = m_anchorDeviceMs + static_cast<uint64_t>(std::max<int64_t>(dueMs - m_anchorPositionMs, 0));
    if (platform::deviceClock().nowMs() < dueDevice) {
      const uint64_t seen = m_generation;
      // A pause, seek or stop changes the generation and ends the wait early; the frame stays
      // pending and its due time is worked out again.
      platform::waitUntilMs(m_changed, lock, dueDevice, [&] { return m_generation != seen || m_quit; });
      continue;
    }
    if (havePending) {
      havePending = false;
      // Kept for the end of the clip, so the last picture stays up for its full length before
      // completion is reported.
      lastEndMs = pendingFrame.timeMs + pendingFrame.durationMs;
      lock.unlock();
      // The size comes from the clip, not from m_position, because the window may have changed
      // since this frame was decoded.
      platform::PlaybackPlane::instance().putFrameARGB(pending.data(), m_clip->outputWidth(), m_clip->outputHeight());
      lock.lock();
    } else {
      completeLocked(EC_COMPLETE);
    }
  }
}

}  // namespace playback
