/*
 * Stands in for the camera and runs screens under test on the event thread with a manual clock.
 * The camera keeps the request and event handles a screen passes in, and signals them later when
 * the test ends the focus or the shot. The fixture carries calls to the event thread through
 * Runner, which blocks the test thread until the call has returned; waiting, clock steps and
 * settings access build on that. Sounds go to a locked list shared by the tests, which SetUp
 * empties.
 */
#include "PhotoTestSupport.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "internal/Device.h"
#include "settings/Settings.h"
#include "states/PhotoState.h"
#include "states/SetupState.h"
#include "states/StateManager.h"
#include "storage/DCIM.h"
#include "ui/UI_Manager.h"

namespace {
std::mutex s_soundLock;
std::vector<uint32_t> s_sounds;
void recordSound(uint32_t id) {
  std::lock_guard<std::mutex> lock(s_soundLock);
  s_sounds.push_back(id);
}
}  // namespace

// ---- FakeCamera

uint32_t FakeCamera::OpenOverlayVF(uint32_t, int32_t x, int32_t y, int32_t width, int32_t height) {
  overlays.push_back({x, y, width, height});
  // The attempt is recorded above even when the scripted answer refuses it, so overlays counts
  // tries, not open viewfinders.
  if (overlayAnswer != CAM_OK) return overlayAnswer;
  viewfinderOpen = true;
  m_viewfinderWidth = static_cast<uint32_t>(width);
  return CAM_OK;
}

void FakeCamera::CloseOverlayVF() {
  ++closeCalls;
  viewfinderOpen = false;
}

uint32_t FakeCamera::getViewfinderSize(uint32_t* width, uint32_t* height) {
  if (!viewfinderOpen) return CAM_NO_CAMERA;
  if (width) *width = m_viewfinderWidth;
  if (height) *height = 480;
  return CAM_OK;
}

uint32_t FakeCamera::startFocus(uint32_t mode, uint32_t position, HANDLE okEvent, HANDLE failEvent) {
  focusCalls.push_back({mode, position});
  // The state stays here until completeFocus. A second start before that replaces both handles, so
  // only the newest pair is signalled.
  focusState = FOCUS_FOCUSING;
  m_focusOk = okEvent;
  m_focusFailed = failEvent;
  return CAM_OK;
}

void FakeCamera::completeFocus(bool ok) {
  focusState = ok ? FOCUS_LOCKED : FOCUS_FAILED;
  SetEvent(ok ? m_focusOk : m_focusFailed);
}

uint32_t FakeCamera::capturePhoto(StillRequest* shot, HANDLE exposedEvent, HANDLE previewEvent, HANDLE doneEvent) {
  // A refused capture returns before anything is stored: shotNames does not grow and completeShot
  // has nothing to end.
  if (captureAnswer != CAM_OK) return captureAnswer;
  request = shot;
  m_shutter = exposedEvent;
  m_preview = previewEvent;
  m_done = doneEvent;
  shotNames.push_back(shot && shot->fileName ? std::u16string(shot->fileName) : std::u16string());
  busy = true;
  return CAM_OK;
}

void FakeCamera::completeShot(uint32_t result, bool withPreview) {
  if (!request) return;
  SetEvent(m_shutter);
  if (withPreview && request->previewBuffer) {
    request->previewWidth = 640;
    request->previewHeight = 480;
    request->previewLayout = cameradriver::kPreviewLayoutYuv420;
    // 4:2:0 takes one and a half bytes a pixel: 640 * 480 * 3 / 2 = 460800, which the request's
    // buffer must hold.
    std::memset(request->previewBuffer, 128, 640 * 480 * 3 / 2);
  }
  request->result = result;
  if (result == cameradriver::kStillSaved) {
    HANDLE file = CreateFileW(request->fileName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, "\xFF\xD8\xFF\xD9", 4, &written, nullptr);
      CloseHandle(file);
    }
  }
  SetEvent(m_preview);
  // Cleared before the done event is set, so whatever that event wakes finds the camera idle and
  // can start the next shot.
  busy = false;
  request = nullptr;
  SetEvent(m_done);
}

uint32_t FakeCamera::setZoom(uint32_t, uint32_t level) {
  // The top level is included: with 11 steps, 11 is accepted and 12 refused, which leaves zoom
  // unchanged.
  if (level > zoomSteps) return CAM_BAD_ARGUMENT;
  zoom = level;
  return CAM_OK;
}

uint32_t FakeCamera::getFocusZones(uint8_t* index, uint32_t* x, uint32_t* y) {
  if (!index) return CAM_BAD_ARGUMENT;
  // Without coordinate pointers the call asks for the number of zones, returned through index.
  // Otherwise index picks the zone: 1 gives x = 200, y = 200.
  if (!x || !y) {
    *index = 2;
    return CAM_OK;
  }
  *x = 100 + *index * 100;
  *y = 200;
  return CAM_OK;
}

uint32_t FakeCamera::photoResolutionForSize(uint32_t, uint32_t, uint32_t* index, uint32_t* a, uint32_t* b) {
  if (index) *index = 4;
  if (a) *a = 0;
  if (b) *b = 0;
  return CAM_OK;
}

// ---- PhotoFixture

class PhotoFixture::Runner : public EventListener {
 public:
  Runner() { m_event = EventManager::instance()->registerListener(this); }
  ~Runner() override { EventManager::instance()->unregisterAll(this); }
  // Holds one call at a time and polls until onEvent has run it. Called from the event thread
  // itself it would wait forever, as that thread has to run onEvent.
  void run(const std::function<void()>& call) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_call = call;
      m_done = false;
    }
    SetEvent(m_event);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_done) return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void onEvent(HANDLE) override {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Copied out and run without the lock, so the waiting thread can go on polling. m_done turns
      // true only after the call returns, which lets callers capture their locals by reference.
      call = m_call;
    }
    if (call) call();
    std::lock_guard<std::mutex> lock(m_lock);
    m_call = nullptr;
    m_done = true;
  }

 private:
  std::mutex m_lock;
  std::function<void()> m_call;
  bool m_done = true;
  HANDLE m_event = nullptr;
};

void PhotoFixture::SetUp() {
  platform::setDeviceClock(&m_clock);
  EventManager::create();
  ASSERT_NE(EventManager::instance(), nullptr);
  UiFixture::SetUp();
  // The runner registers itself on construction, so the event manager must exist by now and must
  // outlive it in TearDown.
  m_runner = new Runner();
  {
    std::lock_guard<std::mutex> lock(s_soundLock);
    s_sounds.clear();
  }
  PhotoState::setSoundPlayer(&recordSound);
  SetupState::setSoundPlayer(&recordSound);
  std::error_code ignored;
  std::filesystem::remove_all(platform::deviceRoot() / "root" / "My Documents" / "My Pictures", ignored);
  onEventThread([] {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera");
    Settings_Create();
    DCIM::create();
    StateManager::CreateInstance();
    UI_Manager::instance()->enablePaint(true);
  });
  ASSERT_NE(Settings_Instance(), nullptr);
  ASSERT_NE(DCIM::instance(), nullptr);
}

void PhotoFixture::clearStates() {
  onEventThread([] {
    if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
  });
  // Popped screens may still await deletion; the wait lets that finish before the caller frees
  // what they use.
  eventually([] { return !StateManager::GetInstance() || !StateManager::GetInstance()->deletionPending(); });
}

// The screens go first, while storage, settings and camera still exist. Nothing can be sent to the
// event thread once the runner is deleted.
void PhotoFixture::TearDown() {
  clearStates();
  onEventThread([] {
    DCIM::destroy();
    Settings_Destroy();
  });
  StateManager::DestroyInstance();
  PhotoState::setSoundPlayer(nullptr);
  SetupState::setSoundPlayer(nullptr);
  PhotoState::setViewfinderFactory(nullptr);
  delete m_runner;
  m_runner = nullptr;
  UiFixture::TearDown();
  EventManager::destroy();
  platform::setDeviceClock(nullptr);
}

void PhotoFixture::onEventThread(const std::function<void()>& call) {
  m_runner->run(call);
}

bool PhotoFixture::eventually(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (query<bool>(done)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return query<bool>(done);
}

void PhotoFixture::advance(uint64_t ms, uint64_t step) {
  for (uint64_t moved = 0; moved < ms; moved += step) {
    // The last step is cut to what is left: advance(250) moves 100, 100 and 50. The step must be
    // above 0 or the loop does not end.
    m_clock.advance(step < ms - moved ? step : ms - moved);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    onEventThread([] {});
  }
}

void PhotoFixture::setSetting(uint32_t id, uint32_t value) {
  onEventThread([&] { Settings_Instance()->setValue(id, value, PropertyScope::SessionAndPersistent); });
}

uint32_t PhotoFixture::settingValue(uint32_t id) {
  return query<uint32_t>([&] {
    uint32_t value = 0;
    Settings_Instance()->getValue(id, &value, PropertyScope::Session);
    return value;
  });
}

std::vector<uint32_t> PhotoFixture::sounds() {
  std::lock_guard<std::mutex> lock(s_soundLock);
  return s_sounds;
}

int PhotoFixture::soundCount(uint32_t id) {
  int count = 0;
  for (uint32_t sound : sounds()) count += sound == id ? 1 : 0;
  return count;
}
