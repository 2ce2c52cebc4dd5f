#include "BrowseState.h"

#include <new>

#include "MovieState.h"
#include "PhotoState.h"
#include "StateManager.h"
#include "VideoPlaybackState.h"
#include "camera/CameraManager.h"
#include "runtime/KeyManager.h"
#include "settings/Settings.h"
#include "storage/DCIM.h"
#include "ui/BusyIndicator.h"
#include "ui/UI_Manager.h"

namespace {

// Both factories are shared by all instances and may be null: without a send factory the menu key
// opens nothing, and without a decoder factory the buffer is given a null decoder.
BrowseState::SendScreenFactory s_sendScreenFactory = nullptr;
BrowseState::DecoderFactory s_decoderFactory = nullptr;

constexpr UINT kPositionAlbum = 0;
constexpr UINT kPositionPhoto = 1;
constexpr UINT kPositionVideo = 2;

bool fileExists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void BrowseState::setSendScreenFactory(SendScreenFactory factory) { s_sendScreenFactory = factory; }
void BrowseState::setDecoderFactory(DecoderFactory factory) { s_decoderFactory = factory; }

// The widgets are made before buildBuffer because the buffer receives this object as its listener,
// and the callbacks use those widgets.
BrowseState::BrowseState(CameraDevice* camera) : m_camera(camera) {
  if (DCIM* dcim = DCIM::instance()) dcim->addStorageListener(this);
  m_busy = new (std::nothrow) BusyIndicator(BusyIndicator::Blocking::No);
  m_review = new (std::nothrow) ReviewWidget(this);
  m_modeSelector = new (std::nothrow) ModeSelector(this);
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(0, 0);
  buildBuffer();
}

BrowseState::~BrowseState() {
  if (DCIM* dcim = DCIM::instance()) dcim->removeStorageListener(this);
  // The widget goes first, as it may still draw the bitmap of the slot released next. After
  // leave() m_buffer is already null and its delete does nothing.
  delete m_review;
  m_currentItem.reset();
  delete m_buffer;
  delete m_modeSelector;
  delete m_busy;
}

void BrowseState::dropPicture() {
  // The widget draws the slot's bitmap: it lets go of it before the slot may go.
  if (m_review && m_currentItem)
    m_review->setContent(nullptr, nullptr, nullptr, m_requestNumber, m_count, true, false, 0, false);
  m_currentItem.reset();
}

// Starts over with a new buffer. The count stays 0 until the buffer reports back, which keeps
// previous and next from asking for anything meanwhile.
void BrowseState::buildBuffer() {
  dropPicture();
  m_requestNumber = 0;
  m_count = 0;
  delete m_buffer;
  m_buffer = new (std::nothrow) ObjectBuffer(this, s_decoderFactory ? s_decoderFactory() : nullptr);
  if (UI_Manager* ui = UI_Manager::instance())
    if (m_review) ui->invalidate(m_review->rect());
}

// The mode selector is not added here; listArrived adds it when it takes down the busy indicator.
void BrowseState::onAdd() {
  if (UI_Manager* ui = UI_Manager::instance()) {
    if (m_review) ui->addWidget(m_review);
  }
  showBusy();
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

// Having the focus means that no pushed screen is on top any more, so the pointers to them are
// dropped before anything could use them to remove a state.
void BrowseState::onFocus() {
  m_sendState = nullptr;
  CameraDevice* camera = m_camera ? m_camera : CameraManager::Instance();
  if (camera && camera->isViewfinderOpen()) camera->CloseOverlayVF();
  m_playState = nullptr;
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(0, 0);
  if (m_firstFocus) {
    m_firstFocus = 0;
    m_leaving = 0;
  }
  if (!m_leaving) {
    onReviewControlsShown(false);
    m_blurred = 0;
    // onReviewControlsShown has already tried this, but updateCornerButtons does nothing while
    // m_blurred is set, so it is called again once the flag is cleared.
    updateCornerButtons();
  }
}

void BrowseState::onBlur() {
  m_blurred = 1;
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(0, 0);
}

void BrowseState::onRemove() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
  if (UI_Manager* ui = UI_Manager::instance()) {
    if (m_review) ui->removeWidget(m_review);
    if (m_modeSelector) ui->removeWidget(m_modeSelector);
    if (m_busy) ui->removeWidget(m_busy);
  }
  // With the flags reset, showBusy and listArrived can add their widgets again.
  m_selectorShown = 0;
  m_busyShown = 0;
}

// m_busyShown keeps the indicator from being added twice. It also tells updateCornerButtons to
// withhold the send button and listArrived that the screen is still waiting.
void BrowseState::showBusy() {
  if (m_busyShown || !m_busy) return;
  if (UI_Manager* ui = UI_Manager::instance()) ui->addWidget(m_busy);
  m_busyShown = 1;
}

void BrowseState::hideBusy() {
  if (!m_busyShown) return;
  if (UI_Manager* ui = UI_Manager::instance()) ui->removeWidget(m_busy);
  m_busyShown = 0;
}

void BrowseState::updateCornerButtons() {
  if (m_sendState || m_blurred) return;
  KeyManager* keys = KeyManager::instance();
  if (!keys) return;
  if (m_count <= 0 || m_busyShown)
    keys->setCornerButtons(kTopCornerClose, 0);
  else
    keys->setCornerButtons(kTopCornerClose, kBottomCornerSend);
}

void BrowseState::showCurrent() {
  if (!m_review) return;
  const ObjectSlot* item = m_currentItem.get();
  // A picture needs a bitmap and a known size that is not zero, so one recorded as 1600 by 0 gets
  // the placeholder. A clip needs only a path to an existing file, and may lack both thumbnail and
  // info.
  const bool displayable = item && item->path[0] && (item->bitmap || !item->picture) && fileExists(item->path) &&
                           (!item->picture || (item->info && item->info->Width && item->info->Height));
  if (displayable) {
    ReviewMediaSize size;
    if (item->info) {
      size.width = item->info->Width;
      size.height = item->info->Height;
    }
    // A clip shows its thumbnail under the play symbol.
    m_review->setContent(item->path, item->bitmap, &size, item->index, m_count, item->picture != 0,
                         item->picture == 0, item->phoneMemory, item->picture == 0);
  } else {
    // A file that is gone or cannot be decoded: the placeholder, and browsing goes on.
    m_review->setContent(item ? item->path : nullptr, nullptr, nullptr, item ? item->index : m_requestNumber,
                         m_count, !item || item->picture != 0, item && item->picture == 0, 0, true);
  }
}

void BrowseState::showEmpty() {
  if (m_review) m_review->setContent(nullptr, nullptr, nullptr, 0, 0, true, false, 0, false);
}

// The indicator is hidden before the corner buttons are updated, or the send button would be left
// out. If the buffer has no current slot, m_requestNumber keeps the requested number and the
// placeholder shows it.
void BrowseState::onImageReady() {
  if (m_leaving || !m_buffer) return;
  hideBusy();
  // The slot shown until now stays alive until the widget has the new one.
  std::shared_ptr<const ObjectSlot> shown = m_currentItem;
  m_currentItem = m_buffer->current();
  m_count = m_buffer->count();
  if (m_currentItem) m_requestNumber = m_currentItem->index;
  updateCornerButtons();
  showCurrent();
}

void BrowseState::listArrived(bool empty) {
  if (m_leaving || !m_buffer) return;
  if (m_busyShown) {
    hideBusy();
    if (m_modeSelector && !m_selectorShown) {
      if (UI_Manager* ui = UI_Manager::instance()) ui->addWidget(m_modeSelector);
      m_selectorShown = 1;
    }
    if (m_modeSelector) m_modeSelector->setPosition(kPositionAlbum);
    if (m_review) m_review->setPictureHidden(false);
  }
  // An empty report counts as 0 whatever the buffer says.
  m_count = empty ? 0 : m_buffer->count();
  // Holds the old slot until the widget has been given new content in either branch below.
  std::shared_ptr<const ObjectSlot> shown = m_currentItem;
  if (m_count >= 1) {
    m_currentItem = m_buffer->current();
    if (m_currentItem) m_requestNumber = m_currentItem->index;
    showCurrent();
  } else {
    m_requestNumber = 0;
    showEmpty();
    m_currentItem.reset();
  }
  updateCornerButtons();
}

void BrowseState::onListReady() { listArrived(false); }
void BrowseState::onBufferEmpty() { listArrived(true); }

// The selector and the corner buttons give way while the review controls are shown. The menu key
// uses the same path before it opens the send screen, and onFocus restores them.
void BrowseState::onReviewControlsShown(bool shown) {
  if (shown) {
    if (m_modeSelector) m_modeSelector->makeInactive();
    if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(0, 0);
  } else {
    if (m_modeSelector) m_modeSelector->setPosition(kPositionAlbum);
    updateCornerButtons();
  }
}

// m_currentItem stays the old slot until onImageReady replaces it; only the widget is emptied
// here.
void BrowseState::onReviewPrevious() {
  if (!m_buffer || m_count <= 0) return;
  m_requestNumber = m_buffer->requestPrevImage();
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(kTopCornerClose, 0);
  // The new number shows at once; the picture follows when the buffer has it.
  if (m_review) m_review->setContent(nullptr, nullptr, nullptr, m_requestNumber, m_count, true, false, 0, false);
  showBusy();
}

void BrowseState::onReviewNext() {
  if (!m_buffer || m_count <= 0) return;
  m_requestNumber = m_buffer->requestNextImage();
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(kTopCornerClose, 0);
  if (m_review) m_review->setContent(nullptr, nullptr, nullptr, m_requestNumber, m_count, true, false, 0, false);
  showBusy();
}

// Only clips can be played, and not while a media player already exists. The new screen is deleted
// here if it cannot be opened; once pushed, m_playState serves only to remove it when the storage
// changes.
void BrowseState::onReviewPlay(int) {
  const ObjectSlot* item = m_currentItem.get();
  if (!item || item->picture || !item->path[0]) return;
  UI_Manager* ui = UI_Manager::instance();
  if (ui && ui->hasMediaPlayer()) return;
  VideoPlaybackState* playback = new (std::nothrow) VideoPlaybackState();
  if (!playback) return;
  StateManager* states = StateManager::GetInstance();
  // The slot stays alive while it is held here, and the playback screen closes before it is let go.
  if (states && playback->open(item->path)) {
    m_playState = playback;
    states->PushState(playback);
    return;
  }
  delete playback;
}

void BrowseState::onFileDeleted(const WCHAR*) {
  if (!m_buffer) return;
  const ObjectSlot* item = m_currentItem.get();
  // The send screen deletes the file itself: a second deletion would fail and empty the list, so a file that is
  // gone already is dropped by reading the list again.
  if (!item || !item->path[0] || !fileExists(item->path)) {
    buildBuffer();
    showBusy();
    updateCornerButtons();
    return;
  }
  // The widget lets go of the bitmap before the slot is released, and the slot is released before
  // the buffer is asked to delete the file.
  if (m_review) m_review->setContent(nullptr, nullptr, nullptr, m_requestNumber, m_count, true, false, 0, false);
  m_currentItem.reset();
  showBusy();
  m_buffer->requestDeleteCrntImage();
}

void BrowseState::onStorageChanged(BOOL) {
  if (m_leaving) return;
  // An open playback or send screen may name a file that is gone.
  closeScreensAbove();
  buildBuffer();
  showBusy();
  updateCornerButtons();
}

// The album position is this screen itself, so it needs no change.
void BrowseState::onModePositionRequested(UINT position) {
  if (m_leaving) return;
  if (position == kPositionPhoto || position == kPositionVideo) choose(position);
}

// Shuts the screen down ahead of its replacement. m_leaving is set before the picture and the
// buffer go, so callbacks that still arrive return at once. The busy indicator stays up until
// onRemove.
void BrowseState::leave() {
  if (m_review) m_review->setPictureHidden(true);
  if (KeyManager* keys = KeyManager::instance()) {
    keys->setCornerButtons(0, 0);
    keys->removeInputListener(this);
  }
  if (DCIM* dcim = DCIM::instance()) dcim->removeStorageListener(this);
  m_leaving = 1;
  if (UI_Manager* ui = UI_Manager::instance()) {
    if (m_modeSelector && m_selectorShown) ui->removeWidget(m_modeSelector);
    m_selectorShown = 0;
  }
  showBusy();
  dropPicture();
  delete m_buffer;
  m_buffer = nullptr;
}

// The next screen is created before leave() is called, because leave() cannot be undone: if memory
// runs out, browsing simply goes on.
void BrowseState::choose(UINT position) {
  StateManager* states = StateManager::GetInstance();
  if (!states) return;
  State* next = position == kPositionVideo ? static_cast<State*>(new (std::nothrow) MovieState(m_camera))
                                           : static_cast<State*>(new (std::nothrow) PhotoState(m_camera));
  if (!next) return;
  leave();
  states->ReplaceState(this, next);
}

// While a screen is above the album (send, playback) its keys are that screen's: the album hears them first
// only because its listener was added first, and its own exit key would close the application. The camera key
// released still returns to the camera, but only after the album has closed the screens it opened, so that none
// is left naming the album's item or reporting to the album.
UINT BrowseState::onKeyDown(UINT key) {
  if (m_blurred) return 0;
  if (key == kKeyMenu || key == kKeyExit) return 1;
  if (m_leaving) return 0;
  if (m_modeSelector && m_selectorShown && m_modeSelector->onKeyDown(key)) return 1;
  return m_review ? m_review->onKeyDown(key) : 0;
}

bool BrowseState::closeScreensAbove() {
  StateManager* states = StateManager::GetInstance();
  if (!states) return false;
  if (m_playState) states->RemoveState(m_playState);
  if (m_sendState) states->RemoveState(m_sendState);
  m_playState = nullptr;
  m_sendState = nullptr;
  return states->GetTopState() == this;
}

UINT BrowseState::onKeyUp(UINT key) {
  const bool cameraKey = key == kKeyFullPress || key == kKeyHalfPress;
  if (m_blurred && (!cameraKey || m_leaving || !closeScreensAbove())) return 0;
  StateManager* states = StateManager::GetInstance();
  switch (key) {
    case kKeyFullPress:
    case kKeyHalfPress: {
      if (m_leaving) return 1;
      uint32_t mode = 0;
      if (Settings* settings = Settings_Instance()) settings->getValue(PROPERTY_MODE, &mode, PropertyScope::Session);
      choose(mode == 1 ? kPositionVideo : kPositionPhoto);
      return 1;
    }
    case kKeyMenu: {
      const ObjectSlot* item = m_currentItem.get();
      if (m_leaving || !item || !item->path[0] || !s_sendScreenFactory || !states) return 1;
      onReviewControlsShown(true);
      if (State* send = s_sendScreenFactory(item->path, this, item->picture ? 0 : 1, 0)) {
        m_sendState = send;
        states->PushState(send);
      }
      return 1;
    }
    case kKeyExit:
      if (states) states->PopAllStates();
      return 1;
    default:
      if (m_leaving) return 0;
      if (m_modeSelector && m_selectorShown && m_modeSelector->onKeyUp(key)) return 1;
      return m_review ? m_review->onKeyUp(key) : 0;
  }
}

UINT BrowseState::onTouchDown(int x, int y) {
  if (m_blurred || m_leaving) return 0;
  if (m_modeSelector && m_selectorShown && m_modeSelector->onTouchDown(x, y)) return 1;
  return m_review ? m_review->onTouchDown(x, y) : 0;
}

// Same order as for keys: the selector has the first chance at a touch, then the review widget.
UINT BrowseState::onTouchUp(int x, int y) {
  if (m_blurred || m_leaving) return 0;
  if (m_modeSelector && m_selectorShown && m_modeSelector->onTouchUp(x, y)) return 1;
  return m_review ? m_review->onTouchUp(x, y) : 0;
}
