/*
 * Runs one clip on the shared media player and tracks it in m_playState. open has to come before
 * play, which fails without a player; play and pause then switch between Playing and Paused.
 * Failed is final, since no method here leaves it, and it is the only state in which paint draws.
 * Leaving the screen keeps the player reference and the clip position for a later open; the
 * destructor gives the reference back.
 */
#include "VideoPlayer.h"

#include "Drawing.h"
#include "UI_Manager.h"
#include "UiResources.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"

namespace {
VideoPlayer::CameraStopper s_cameraStopper = nullptr;
}  // namespace

void VideoPlayer::setCameraStopper(CameraStopper stopper) { s_cameraStopper = stopper; }

VideoPlayer::VideoPlayer(PlayerListener* owner)
    : m_owner(owner), m_errorPicture(UiResources::getImage(kErrorPicture)) {}

VideoPlayer::~VideoPlayer() {
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ VideoPlayer destruct");
  if (m_player)
    if (UI_Manager* ui = UI_Manager::instance()) ui->freeMediaPlayerObj(m_player);
  m_player = nullptr;
  releaseErrorPicture();
  setInactivityTimer(true);
  Trace(__FILE__, __LINE__, LOG_INFO, "---- VideoPlayer destruct");
}

void VideoPlayer::releaseErrorPicture() {
  if (m_errorPicture) UiResources::releaseImage(kErrorPicture);
  m_errorPicture = nullptr;
}

void VideoPlayer::setCornerButtons(UINT top, UINT bottom) {
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(top, bottom);
}

void VideoPlayer::setInactivityTimer(bool run) {
  if (KeyManager* keys = KeyManager::instance()) keys->setInactivityTimer(run ? TRUE : FALSE);
}

// Hides the video so that it does not cover the error picture. Repainting is left to the callers.
void VideoPlayer::fail() {
  m_playState = Failed;
  setCornerButtons(1, 0);
  if (m_player) m_player->setVideoVisible(0);
}

bool VideoPlayer::open(const WCHAR* path) {
  if (!path) return false;
  m_path = path;
  // One reference per widget: a second open (the screen came back to the front) reuses it.
  if (!m_player)
    if (UI_Manager* ui = UI_Manager::instance()) m_player = ui->getMediaPlayerObj();
  bool opened = false;
  if (m_player) {
    // The camera stops before the file is opened, because the clip needs the display and decoder
    // it holds. The listener is set first too, so that it is in place while the file opens.
    if (s_cameraStopper) s_cameraStopper();
    m_player->setPlayerListener(this);
    opened = m_player->openMediaFile(path);
    if (opened && m_resumeAt > 0) m_player->setPosition(m_resumeAt);
  }
  if (!opened) fail();
  return opened;
}

void VideoPlayer::play() {
  if (m_playState == Failed) return;
  if (!m_player || !m_player->play()) {
    fail();
    if (UI_Manager* ui = UI_Manager::instance()) ui->invalidate(m_invalidRect);
    return;
  }
  m_playState = Playing;
  setInactivityTimer(false);
  setCornerButtons(0, 0);
}

void VideoPlayer::pause() {
  // Placed before the state test, so the timer runs again even when the clip has failed.
  setInactivityTimer(true);
  if (m_playState == Failed) return;
  m_playState = Paused;
  if (m_player) m_player->pause();
  setCornerButtons(1, 9);
}

void VideoPlayer::onAdd() { m_visible = 1; }

void VideoPlayer::onRemove() {
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ VideoPlayer::onRemove");
  m_visible = 0;
  releaseErrorPicture();
  if (m_player) {
    // The position is read before the player's window is removed. Clearing the listener then keeps
    // notifications from a widget that is off the screen.
    m_resumeAt = m_player->position();
    m_player->removeMediaPlayerWindow();
    m_player->setPlayerListener(nullptr);
  }
  setInactivityTimer(true);
  Trace(__FILE__, __LINE__, LOG_INFO, "---- VideoPlayer::onRemove");
}

void VideoPlayer::paint(const PAINTSTRUCT& paint) {
  if (!m_visible || m_playState != Failed) return;
  SetBkMode(paint.hdc, OPAQUE);
  // The picture is given back when the widget leaves the screen; it comes again if the widget returns.
  if (!m_errorPicture) m_errorPicture = UiResources::getImage(kErrorPicture);
  Drawing::drawImage(paint.hdc, m_errorPicture, kErrorX, kErrorY);
}

void VideoPlayer::onPlayMediaEnd() {
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ VideoPlayer::onPlayMediaEnd");
  if (m_owner) m_owner->onPlayMediaEnd();
  Trace(__FILE__, __LINE__, LOG_INFO, "---- VideoPlayer::onPlayMediaEnd");
}

void VideoPlayer::onPlayError() {
  // setCornerButtons tells every input listener that the corner buttons changed.
  fail();
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
  setInactivityTimer(true);
}

void VideoPlayer::onPopVideoPlayer() {
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ VideoPlayer::onPopVideoPlayer");
  if (m_owner) m_owner->onPopVideoPlayer();
  Trace(__FILE__, __LINE__, LOG_INFO, "---- VideoPlayer::onPopVideoPlayer");
}
