/*
 * Keeps a saved file's frozen picture on the screen and turns keys into a way on: the send screen,
 * playback, or back to the screen below. The key listener stays registered from onAdd to onRemove,
 * while onFocus puts the widgets and corner buttons up again when the screen returns to the top.
 * Sending reports through onSendResult, which just stores the result; the next onFocus reads it
 * and may close the screen. The picture and the play button belong to this object and must leave
 * the UI manager, in onRemove, before the destructor frees them.
 */
#include "CaptureReviewState.h"

#include <new>
#include <string>

#include "StateManager.h"
#include "VideoPlaybackState.h"
#include "runtime/KeyManager.h"
#include "ui/FreezeImage.h"
#include "ui/ImageButton.h"
#include "ui/UI_Manager.h"

namespace {

CaptureReviewState::SendScreenFactory s_sendScreenFactory = nullptr;

// The top corner goes back to the camera and shows the kind of what was saved; the bottom one opens the send
// screen.
constexpr UINT kTopCornerPicture = 4;
constexpr UINT kTopCornerClip = 5;
constexpr UINT kBottomCornerSend = 3;

}  // namespace

void CaptureReviewState::setSendScreenFactory(SendScreenFactory factory) { s_sendScreenFactory = factory; }

CaptureReviewState::CaptureReviewState(FreezeImage* freezeImage, const WCHAR* path, uint32_t isVideo)
    : m_freezeImage(freezeImage ? freezeImage : new (std::nothrow) FreezeImage()), m_isVideo(isVideo) {
  // The copy lets the caller free its own name right after construction, as MovieState does.
  // Without a path or memory m_path stays null, and the play button then does nothing.
  if (path) {
    const size_t length = std::char_traits<WCHAR>::length(path);
    m_path = new (std::nothrow) WCHAR[length + 1];
    if (m_path) std::char_traits<WCHAR>::copy(m_path, path, length + 1);
  }
}

CaptureReviewState::~CaptureReviewState() {
  delete[] m_path;
  delete m_freezeImage;
  delete m_playButton;
}

void CaptureReviewState::onAdd() {
  if (m_freezeImage) m_freezeImage->setCaption(nullptr);
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
  m_keyPressed = 0;
}

void CaptureReviewState::onFocus() {
  StateManager* states = StateManager::GetInstance();
  // A stored result of 1 removes the screen at once, before its widgets and corner buttons are put
  // up again.
  if (m_sendResult == 1) {
    if (states) states->RemoveState(this);
    return;
  }
  UI_Manager* ui = UI_Manager::instance();
  if (ui && m_freezeImage) ui->addWidget(m_freezeImage);
  if (KeyManager* keys = KeyManager::instance())
    keys->setCornerButtons(m_isVideo ? kTopCornerClip : kTopCornerPicture, kBottomCornerSend);
  if (m_isVideo) {
    // Made at the first focus and kept, so a return from playback adds the same button that onBlur
    // took out.
    if (!m_playButton) m_playButton = new (std::nothrow) ImageButton(this);
    if (ui && m_playButton) ui->addWidget(m_playButton);
  }
}

void CaptureReviewState::onBlur() {
  if (m_playButton)
    if (UI_Manager* ui = UI_Manager::instance()) ui->removeWidget(m_playButton);
}

void CaptureReviewState::onRemove() {
  if (UI_Manager* ui = UI_Manager::instance()) {
    if (m_freezeImage) ui->removeWidget(m_freezeImage);
    if (m_playButton) ui->removeWidget(m_playButton);
  }
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

UINT CaptureReviewState::onKeyDown(UINT key) {
  switch (key) {
    case kKeyFullPress:
    case kKeyHalfPress:
      m_keyPressed = 1;
      return 1;
    case kKeyMenu:
    case kKeyExit:
      return 1;
    default:
      return 0;
  }
}

UINT CaptureReviewState::onKeyUp(UINT key) {
  StateManager* states = StateManager::GetInstance();
  switch (key) {
    case kKeyMenu:
      if (s_sendScreenFactory && states)
        if (State* send = s_sendScreenFactory(m_path, this, m_isVideo, 1)) states->PushState(send);
      return 0;
    case kKeyExit:
      if (states) states->RemoveState(this);
      return 0;
    case kKeyFullPress:
    case kKeyHalfPress:
      // A release whose press happened in the capture screen (the shot itself) does not close the review.
      if (!m_keyPressed) return 0;
      if (states) states->RemoveState(this);
      return 1;
    default:
      return 0;
  }
}

void CaptureReviewState::onSendResult(uint32_t result) { m_sendResult = result; }

void CaptureReviewState::onDialogResult(UINT, int, int) {
  UI_Manager* ui = UI_Manager::instance();
  // While the UI manager has a media player, a further press starts no second one.
  if (!m_path || (ui && ui->hasMediaPlayer())) return;
  VideoPlaybackState* playback = new (std::nothrow) VideoPlaybackState();
  if (!playback) return;
  // The player is pushed after the clip has opened. If opening fails or there is no state manager,
  // it still belongs to this method and is deleted below.
  if (playback->open(m_path)) {
    if (StateManager* states = StateManager::GetInstance()) {
      states->PushState(playback);
      return;
    }
  }
  delete playback;
}
