/*
 * Plays one clip and pops itself off the state stack on the exit key or when the player signals
 * through its callbacks. open only stores the path; onFocus creates or reuses the player and
 * starts it, and onBlur undoes the registrations. Whether the clip is playing or paused is not
 * kept here but read from the key manager's corner buttons.
 */
#include "VideoPlaybackState.h"

#include <new>

#include "StateManager.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "ui/UI_Manager.h"
#include "ui/VideoPlayer.h"

namespace {

constexpr UINT kBottomPaused = 9;
constexpr UINT kBottomPlaying = 0;
constexpr UINT kTopClose = 1;

void cornerButtons(UINT* top, UINT* bottom) {
  *top = *bottom = 0;
  if (KeyManager* keys = KeyManager::instance()) keys->getCornerButtons(top, bottom);
}

void setCornerButtons(UINT top, UINT bottom) {
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(top, bottom);
}

}  // namespace

VideoPlaybackState::~VideoPlaybackState() {
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ VideoPlaybackState destruct");
  // The player is kept across a loss of focus and freed only here.
  delete m_player;
  Trace(__FILE__, __LINE__, LOG_INFO, "---- VideoPlaybackState destruct");
}

// Call it before the screen gets the focus, since onFocus hands m_path to the player. A null path
// returns 0 and leaves the earlier one in place.
uint32_t VideoPlaybackState::open(const WCHAR* path) {
  if (!path) return 0;
  m_path = path;
  return 1;
}

void VideoPlaybackState::onFocus() {
  if (!m_player) m_player = new (std::nothrow) VideoPlayer(this);
  if (m_player) {
    // Opened on every focus: losing the focus tears the clip's playback down.
    m_player->open(m_path);
    if (UI_Manager* ui = UI_Manager::instance()) ui->addWidget(m_player);
    m_player->play();
  }
  // Registered even when the player could not be allocated, so the screen still receives keys.
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
  if (EventManager* events = EventManager::instance()) m_endEvent = events->registerListener(this);
}

void VideoPlaybackState::onBlur() {
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ VideoPlaybackState::onBlur()");
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
  setCornerButtons(0, 0);
  if (m_player)
    if (UI_Manager* ui = UI_Manager::instance()) ui->removeWidget(m_player);
  // Cleared before unregistering, so a later player callback signals nothing and onEvent ignores a
  // handle still on its way.
  m_endEvent = nullptr;
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  Trace(__FILE__, __LINE__, LOG_INFO, "---- VideoPlaybackState::onBlur()");
}

UINT VideoPlaybackState::onKeyDown(UINT) {
  m_keyDown = 1;
  return 1;
}

UINT VideoPlaybackState::onKeyUp(UINT key) {
  // A release counts only after a press seen here, so letting go of a key pressed on an earlier
  // screen does nothing.
  if (!m_keyDown) return 0;
  UINT top, bottom;
  cornerButtons(&top, &bottom);
  if (key == VK_RETURN || key == kKeyMenu) {
    if (m_player && bottom == kBottomPaused)
      m_player->play();
    else if (m_player && bottom == kBottomPlaying)
      m_player->pause();
  } else if (key == kKeyExit && top == kTopClose) {
    Log(__FILE__, __LINE__, LOG_INFO, "Popping!");
    if (StateManager* states = StateManager::GetInstance()) states->PopState();
  }
  m_keyDown = 0;
  return 1;
}

UINT VideoPlaybackState::onTouchDown(int, int) {
  UINT top, bottom;
  cornerButtons(&top, &bottom);
  if (top == kTopClose && bottom == 0) return 1;  // failed: only the close button
  if (!m_player) return 1;
  // From playing (0, 0) a touch pauses and sets (1, 9); the next touch finds 9, resumes and goes
  // back to (0, 0).
  if (bottom == kBottomPaused) {
    m_player->play();
    setCornerButtons(0, 0);
  } else if (bottom == kBottomPlaying) {
    m_player->pause();
    setCornerButtons(1, 9);
  }
  return 1;
}

void VideoPlaybackState::onPlayMediaEnd() {
  Log(__FILE__, __LINE__, LOG_INFO, "VideoPlaybackState::onPlayMediaEnd");
  // Only signals; the pop waits for onEvent, so this screen is not taken off the stack from inside
  // the player's callback.
  if (m_endEvent) SetEvent(m_endEvent);
}

void VideoPlaybackState::onPopVideoPlayer() {
  Log(__FILE__, __LINE__, LOG_INFO, "VideoPlayBackState::onPopVideoPlayer");
  if (m_endEvent) SetEvent(m_endEvent);
}

void VideoPlaybackState::onEvent(HANDLE handle) {
  // The null test matters after onBlur, when m_endEvent is null and a null handle would match it.
  if (!handle || handle != m_endEvent) return;
  Log(__FILE__, __LINE__, LOG_INFO, "onEvent: Popping state!");
  if (StateManager* states = StateManager::GetInstance()) states->PopState();
}
