/*
 * Builds one row of actions for a single file and turns the chosen icon into a dialog, a playback
 * screen or a hand-over to another program. The dialogs share m_popupKind: it says which one was
 * opened last, and onDialogResult and onEvent read it to decide what closing that dialog means. A
 * send goes from startSend through an ApplicationLauncher to the static hand-over functions, which
 * get only the path, and its result comes back in onLaunchDone. The send timer, started with the
 * hand-over, ends in onEvent by popping the whole stack of screens.
 */
#include "SendAsState.h"

#include <cstring>

#include "EmailCommandLine.h"
#include "StateManager.h"
#include "camera/ImageUtil.h"
#include "platform/wstring.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "runtime/MemoryManager.h"
#include "settings/Settings.h"
#include "storage/ClipInfo.h"
#include "storage/DCIM.h"
#include "ui/BusyIndicator.h"
#include "ui/DialogBox.h"
#include "ui/UI_Manager.h"

namespace {

// Item id, current picture, normal picture, label text.
struct ActionRow {
  int id;
  UINT current;
  UINT normal;
  int label;
};
// Kept apart from the rows below because only clips get it, and as the first icon: a picture has
// four icons, a clip five.
constexpr ActionRow kPlay{SendAsState::ITEM_PLAY, 120, 114, 8};
constexpr ActionRow kPictureRows[] = {
    {SendAsState::ITEM_EMAIL, 122, 116, 10},
    {SendAsState::ITEM_PICTURE_MESSAGE, 121, 115, 11},
    {SendAsState::ITEM_DELETE, 117, 111, 6},
    {SendAsState::ITEM_INFORMATION, 199, 208, 7},
};

constexpr int kTextDelete = 126;
constexpr int kTextError = 128;
constexpr int kTextFailure = 129;
constexpr int kTextNotAvailable = 132;
constexpr int kTextDeletePicture = 150;
constexpr int kTextDeleteClip = 151;
constexpr int kTextUnknownError = 157;
constexpr int kTextUnavailable = 160;
constexpr int kTextTooBig = 163;
constexpr UINT kIconQuestion = 132;
constexpr UINT kIconInformation = 133;
constexpr UINT kIconError = 134;

constexpr const WCHAR* kMessagingLibrary = u"getMMSCtxMenuInfo.dll";
constexpr const WCHAR* kMailProgram = u"\\Windows\\tmail.exe";
constexpr DWORD kCreateNewConsole = 0x10;
constexpr int kMmsCommandSend = 1;

using MmsCommand = int (*)(int command, const WCHAR* path);

// Read only in the constructor, so a change affects just the screens made afterwards. Only the
// pointer is kept, so the object must outlive each screen that took it.
SendAsServices* s_defaultServices = nullptr;

// This wrapper and the two below do nothing when the manager does not exist, so their callers need
// no check of their own.
void addWidget(Widget* widget) {
  if (UI_Manager* ui = UI_Manager::instance()) ui->addWidget(widget);
}

void removeWidget(Widget* widget) {
  if (UI_Manager* ui = UI_Manager::instance()) ui->removeWidget(widget);
}

void setCornerButtons(UINT top, UINT bottom) {
  if (KeyManager* keys = KeyManager::instance()) keys->setCornerButtons(top, bottom);
}

}  // namespace

SendAsState::SendAsState(const WCHAR* path, SendResultListener* creator, bool isVideo, bool dimmed,
                         SendAsServices* services)
    : m_isVideo(isVideo ? 1 : 0),
      m_creator(creator),
      m_dimmed(dimmed ? 1 : 0),
      m_services(services ? services : s_defaultServices) {
  if (path) {
    // The screen works on its own copy, so the caller's string may go away after the constructor.
    // The extra one is the terminating zero: a path of 10 characters takes 11 * 2 = 22 bytes. With
    // a null path or a failed allocation m_path stays null.
    size_t bytes = (w16len(path) + 1) * sizeof(WCHAR);
    m_path = static_cast<WCHAR*>(MemoryManager::allocBlock(bytes));
    if (m_path) memcpy(m_path, path, bytes);
  }
  auto add = [this](const ActionRow& row) {
    m_items.push_back(SubMenuItemSpec{row.id, row.current, row.normal, 0, 0, row.label});
  };
  if (m_isVideo) add(kPlay);
  for (const ActionRow& row : kPictureRows) add(row);
  m_itemCount = static_cast<int>(m_items.size());
}

State* SendAsState::create(const WCHAR* path, SendResultListener* creator, uint32_t isVideo, uint32_t dimmed) {
  return new SendAsState(path, creator, isVideo != 0, dimmed != 0);
}

void SendAsState::setDefaultServices(SendAsServices* services) { s_defaultServices = services; }

SendAsState::~SendAsState() {
  // onRemove takes all three widgets out of the interface but frees only the menu, so the popup
  // and the busy indicator live until here. Deletion therefore has to come after onRemove.
  delete m_popup;
  delete m_busy;
  delete m_menu;
  if (m_path) MemoryManager::freeBlock(m_path);
}

void SendAsState::onAdd() {
  m_menu = new SubMenu(this);
  m_menu->setItems(m_items.data(), m_items.size(), SubMenu::LAYOUT_ROW, m_dimmed != 0);
  m_menu->setFocus(0);
  addWidget(m_menu);
}

void SendAsState::onFocus() {
  // Focus on this screen is taken to mean that playback has ended. Without this, onRemove would
  // later ask for the removal of a player that has already gone.
  m_player = nullptr;
  setCornerButtons(1, 0);
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void SendAsState::onBlur() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void SendAsState::onRemove() {
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  m_popupTimer = nullptr;
  m_sendTimer = nullptr;
  // Still set when this screen is removed while the playback screen lies over it; the player then
  // goes too.
  if (m_player) {
    if (StateManager* states = StateManager::GetInstance()) states->RemoveState(m_player);
    m_player = nullptr;
  }
  if (m_menu) {
    removeWidget(m_menu);
    delete m_menu;
    m_menu = nullptr;
  }
  if (m_popup) removeWidget(m_popup);
  if (m_busy) removeWidget(m_busy);
  // A hand-over still running is left to finish on its own: the screen goes now, even when the other program
  // never answers (the send watchdog ends the application through this very removal).
  if (m_launcher) {
    ApplicationLauncher::abandon(m_launcher);
    m_launcher = nullptr;
  }
}

UINT SendAsState::onKeyUp(UINT key) {
  StateManager* states = StateManager::GetInstance();
  if (key == kKeyExit) {
    // The properties page closes by the same corner: it goes first, and the menu comes back.
    if (m_popup && m_popupKind == FREEZE_INFORMATION_BUTTON) return 0;
    if (states) states->RemoveState(this);
    return 1;
  }
  // The camera key closes the screen even with the properties page open; the exception above holds
  // for the exit key alone.
  if (key == kKeyFullPress || key == kKeyHalfPress) {
    if (states) states->RemoveState(this);
    return 0;
  }
  return 0;
}

UINT SendAsState::onKeyDown(UINT key) { return key == kKeyExit ? 1 : 0; }

bool SendAsState::hasExtension(const WCHAR* path, const WCHAR* extension) {
  if (!path || !extension) return false;
  size_t length = w16len(path);
  // The dot is not compared, and only a three-character extension can match. For "A.JPG" the
  // length is 5, so the comparison starts at index 2 and sees "JPG".
  return length >= 3 && w16icmp(path + length - 3, extension) == 0;
}

bool SendAsState::isSmallEnough() const {
  Settings* settings = Settings_Instance();
  // The limit is rounded down to whole kilobytes: 307200 gives 300, so a file of 300 KB passes and
  // one of 301 KB does not. A limit below 1024 gives 0, which counts as no limit, just like
  // missing settings.
  uint32_t maxKB = settings ? settings->getMmsClientLimit(1) / 1024 : 0;
  DCIM* dcim = DCIM::instance();
  DcimFileInfo info;
  // When the limit or the file's size is unknown the answer is yes: the file is sent rather than
  // refused on a guess.
  if (!dcim || !dcim->getFileInfo(m_path, &info) || maxKB == 0) return true;
  return static_cast<int32_t>(info.sizeKB) <= static_cast<int32_t>(maxKB);
}

void SendAsState::onOptionChosen(int itemId) {
  StateManager* states = StateManager::GetInstance();
  switch (itemId) {
    case ITEM_DELETE:
      m_popupKind = FREEZE_TRASH_BUTTON;
      CreatePopUpDialog();
      return;
    case ITEM_PLAY: {
      UI_Manager* ui = UI_Manager::instance();
      // A second player is not started while the interface already has a media player.
      if ((ui && ui->hasMediaPlayer()) || !m_services) return;
      State* player = m_services->createPlayback(m_path);
      if (!player) return;
      // Remembered so that onRemove can take the player away; onFocus forgets it again.
      m_player = player;
      if (states) states->PushState(player);
      return;
    }
    case ITEM_EMAIL:
      if (hasExtension(m_path, u"jpg") || hasExtension(m_path, u"3gp")) startSend(true);
      return;
    case ITEM_PICTURE_MESSAGE: {
      if (!isMmsAvailable()) {
        State* popup = m_services ? m_services->createNotAvailablePopup() : nullptr;
        if (popup && states) {
          states->PushState(popup);
          return;
        }
        // The popup belongs to this method until it is pushed, so one that could not be pushed is
        // freed here and the screen's own dialog takes its place.
        delete popup;
        m_popupKind = FREEZE_NOT_AVAILABLE;
        CreatePopUpDialog();
        return;
      }
      // A picture gets no size check, because pictureMessageHandOver shrinks a large one on the
      // way. A clip is sent as it is and has to fit already.
      if (hasExtension(m_path, u"jpg")) {
        startSend(false);
        return;
      }
      if (!hasExtension(m_path, u"3gp")) return;
      Settings* settings = Settings_Instance();
      uint32_t limit = 0;
      if (settings) settings->getValue(PROPERTY_MAX_MMS_LENGTH, &limit, PropertyScope::Persistent);
      // Zero, which is also what remains without a settings object, means that there is no limit
      // on length and only the size counts.
      if (limit == 0) {
        if (isSmallEnough()) {
          startSend(false);
        } else {
          showTooBig(kTextError);
        }
        return;
      }
      // A clip whose information cannot be read passes the length check.
      uint32_t seconds = 0;
      bool known = readClipInfo(m_path, nullptr, nullptr, &seconds) != FALSE;
      // Both limits must hold. With a limit of 30, a clip of 30 seconds goes on to the size check,
      // while one of 31 is refused without it.
      if ((!known || seconds <= limit) && isSmallEnough()) {
        startSend(false);
      } else {
        showTooBig(kTextFailure);
      }
      return;
    }
    case ITEM_INFORMATION:
      m_popupKind = FREEZE_INFORMATION_BUTTON;
      CreatePopUpDialog();
      return;
    // An id that none of the cases handles closes the screen.
    default:
      if (states) states->RemoveState(this);
      return;
  }
}

void SendAsState::showTooBig(int titleText) {
  removePopup();
  m_popup = new InfoDialog(titleText, kTextTooBig, true, kIconError, this);
  addWidget(m_popup);
  m_popupKind = FREEZE_TOO_BIG;
  // A timer left from an earlier popup would close this one too early, so it is cancelled before
  // the new one starts.
  cancelPopupTimer();
  if (EventManager* events = EventManager::instance()) m_popupTimer = events->registerTimer(this, kPopupMs, FALSE);
}

// Replaces the menu with the busy indicator and starts the hand-over. The operations are static
// functions that need nothing from the screen, which is why onRemove can abandon a running
// launcher.
void SendAsState::startSend(bool email) {
  if (m_launcher) return;  // one hand-over at a time
  if (m_menu) removeWidget(m_menu);
  setCornerButtons(0, 0);
  // Made once and kept: onLaunchDone only takes the indicator off the interface, so a second
  // attempt uses the same object.
  if (!m_busy) m_busy = new BusyIndicator(BusyIndicator::Blocking::Yes);
  addWidget(m_busy);
  // Painted at once, so that the indicator is drawn before the hand-over begins.
  if (UI_Manager* ui = UI_Manager::instance()) ui->paint();
  m_launcher = new ApplicationLauncher(this, HandOverOperations{&SendAsState::pictureMessageHandOver,
                                                                &SendAsState::emailHandOver});
  bool started = email ? m_launcher->launchMail(m_path, this) : m_launcher->launchMms(m_path, this);
  EventManager* events = EventManager::instance();
  // There is one watchdog at a time: a repeated send drops the older timer and counts its 20000 ms
  // from the start.
  if (events && m_sendTimer) events->cancelTimer(this, m_sendTimer);
  m_sendTimer = events ? events->registerTimer(this, kSendWatchdogMs, FALSE) : nullptr;
  // A job the launcher refused (no path, no memory) fails as a hand-over that failed.
  if (!started) onLaunchDone(0);
}

void SendAsState::onLaunchDone(DWORD result) {
  if (m_launcher) {
    // The launcher is cut off from this screen before it is deleted. Clearing m_launcher also lets
    // startSend accept the next send.
    m_launcher->clearClient();
    delete m_launcher;
    m_launcher = nullptr;
  }
  Log(__FILE__, __LINE__, LOG_INFO, "[SendAsState] hand-over result %u\n", static_cast<unsigned>(result));
  // After a success the menu stays hidden and the busy indicator stays up until the watchdog fires
  // in onEvent.
  if (result != 0) return;
  // From here the changes made by startSend are undone: indicator off, menu back, corner buttons
  // as onFocus sets them.
  if (m_busy) removeWidget(m_busy);
  if (m_menu) addWidget(m_menu);
  setCornerButtons(1, 0);
  removePopup();
  m_popup = new OkDialog(kTextFailure, kTextUnknownError, kIconError, this);
  m_popupKind = FREEZE_SEND_FAIL;
  addWidget(m_popup);
  if (UI_Manager* ui = UI_Manager::instance()) ui->invalidateAll();
}

void SendAsState::onEvent(HANDLE handle) {
  if (!handle) return;
  if (handle == m_popupTimer) {
    m_popupTimer = nullptr;
    removePopup();
    // removePopup leaves m_popupKind alone, so it still names the dialog that has just gone. After
    // a failed deletion the end of the dialog is also the end of the screen; other timed popups
    // return to the menu.
    if (m_popupKind == FREEZE_TRASH_FAIL) {
      if (m_creator) m_creator->onSendResult(1);
      if (StateManager* states = StateManager::GetInstance()) states->RemoveState(this);
    }
    return;
  }
  if (handle == m_sendTimer) {
    m_sendTimer = nullptr;
    Trace(__FILE__, __LINE__, LOG_INFO, "[SendAsState] -- Timer Expired.... Killing Application");
    if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
  }
}

void SendAsState::removePopup() {
  if (!m_popup) return;
  removeWidget(m_popup);
  delete m_popup;
  m_popup = nullptr;
}

void SendAsState::cancelPopupTimer() {
  if (!m_popupTimer) return;
  if (EventManager* events = EventManager::instance()) events->cancelTimer(this, m_popupTimer);
  m_popupTimer = nullptr;
}

void SendAsState::onDialogResult(UINT buttonId, int, int) {
  // The old dialog goes first because a case below may open a new one, and CreatePopUpDialog warns
  // when it finds a popup still in place. The switch needs only m_popupKind, which outlives the
  // dialog.
  removePopup();
  StateManager* states = StateManager::GetInstance();
  switch (m_popupKind) {
    case FREEZE_TRASH_BUTTON: {
      if (buttonId != DIALOG_YES) return;
      DCIM* dcim = DCIM::instance();
      if (!dcim || !dcim->deleteMediaFile(m_path)) {
        // A failed deletion turns the question into a timed error dialog; the creator hears of it
        // only when that dialog ends, by its button or its timer.
        m_popupKind = FREEZE_TRASH_FAIL;
        CreatePopUpDialog();
        return;
      }
      if (m_creator) {
        // The creator is told before the screen is removed, while m_path is still there to name
        // the file.
        m_creator->onFileDeleted(m_path);
        m_creator->onSendResult(1);
      }
      if (states) states->RemoveState(this);
      return;
    }
    // The same ending as in onEvent for a dialog that timed out. The timer is cancelled so that
    // the creator is not told twice.
    case FREEZE_TRASH_FAIL:
      cancelPopupTimer();
      if (m_creator) m_creator->onSendResult(1);
      if (states) states->RemoveState(this);
      return;
    case FREEZE_INFORMATION_BUTTON:
      if (m_menu) m_menu->setAcceptingInput(true);
      return;
    case FREEZE_TOO_BIG:
    case FREEZE_NOT_AVAILABLE:
      // Closed by its button before its time: the timer must not close whatever popup comes next.
      cancelPopupTimer();
      return;
    default:
      return;
  }
}

// Shows the dialog named by m_popupKind, which the caller must set first. Only the error and "not
// available" dialogs get a timer here; the delete question and the properties page wait for the
// user.
void SendAsState::CreatePopUpDialog() {
  if (m_popup) {
    Trace(__FILE__, __LINE__, LOG_WARNING,
          "Warning! Popup being replaced without having a clean pointer to start with!");
    removePopup();
  }
  EventManager* events = EventManager::instance();
  switch (m_popupKind) {
    case FREEZE_TRASH_BUTTON:
      m_popup = new YesNoDialog(kTextDelete, m_isVideo ? kTextDeleteClip : kTextDeletePicture, kIconQuestion, this);
      Trace(__FILE__, __LINE__, LOG_INFO, "[Popup] FREEZE_TRASH_BUTTON");
      break;
    case FREEZE_TRASH_FAIL:
      m_popup = new InfoDialog(kTextError, kTextUnknownError, true, kIconError, this);
      cancelPopupTimer();
      if (events) m_popupTimer = events->registerTimer(this, kPopupMs, FALSE);
      Trace(__FILE__, __LINE__, LOG_INFO, "[Popup] FREEZE_TRASH_FAIL");
      break;
    case FREEZE_NOT_AVAILABLE:
      m_popup = new InfoDialog(kTextNotAvailable, kTextUnavailable, true, kIconInformation, this);
      cancelPopupTimer();
      if (events) m_popupTimer = events->registerTimer(this, kPopupMs, FALSE);
      break;
    case FREEZE_INFORMATION_BUTTON: {
      DCIM* dcim = DCIM::instance();
      DcimFileInfo info;
      // Returning here, or below without a page, leaves m_popupKind on the information value with
      // no popup. That is why onKeyUp tests m_popup as well as the kind.
      if (!dcim || !dcim->getFileInfo(m_path, &info) || info.kind > DCIM_KIND_CLIP) return;
      m_popup = m_services ? m_services->createInformationPage(m_path, m_isVideo != 0, this) : nullptr;
      if (!m_popup) return;
      // The menu is silenced only once the page exists; otherwise nothing would come to wake it
      // again, as onDialogResult does that when the page closes.
      if (m_menu) m_menu->setAcceptingInput(false);
      Trace(__FILE__, __LINE__, LOG_INFO, "[Popup] FREEZE_INFORMATION_BUTTON");
      break;
    }
    default:
      Trace(__FILE__, __LINE__, LOG_WARNING, "!! UNKNOWN POP UP !!");
      return;
  }
  addWidget(m_popup);
}

// ---- hand-overs (any thread)

bool SendAsState::isMmsAvailable() {
  // The messaging client counts as available when its library can be loaded. It is released at
  // once, and sendPictureMessage loads it again for itself.
  HMODULE library = LoadLibraryW(kMessagingLibrary);
  if (!library) return false;
  FreeLibrary(library);
  return true;
}

bool SendAsState::fileExists(const WCHAR* path) {
  if (!path) return false;
  // Tests that the file can be opened for reading, not just that it exists. Sharing allows other
  // readers only, so a file that another program holds open for writing counts as missing.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool SendAsState::sendPictureMessage(const WCHAR* path) {
  if (!path || !fileExists(path)) return false;
  DWORD start = GetTickCount();
  bool sent = false;
  if (HMODULE library = LoadLibraryW(kMessagingLibrary)) {
    auto command = reinterpret_cast<MmsCommand>(GetProcAddressW(library, u"doMMSCtxMenuCommand"));
    // The command reports success with 0. A library without this function leaves sent false, and
    // the library stays loaded until the call has returned.
    if (command) sent = command(kMmsCommandSend, path) == 0;
    FreeLibrary(library);
  }
  Log(__FILE__, __LINE__, LOG_INFO, "%s took %d ms\n", "SendAs MMS", static_cast<int>(GetTickCount() - start));
  return sent;
}

bool SendAsState::sendEmail(const WCHAR* subject, const WCHAR* body, const WCHAR* attachment) {
  if (!attachment || !fileExists(attachment)) return false;
  std::u16string line = buildEmailCommandLine(subject, body, attachment);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // constant. Success means that the mail program has started, not that a message was sent.
  if (!CreateProcessW(kMailProgram, line.data(), nullptr, nullptr, FALSE, kCreateNewConsole, nullptr, nullptr, nullptr,
                      &process)) {
    Log(__FILE__, __LINE__, LOG_ERROR, "[SendAsState] e-mail program not started (%u)\n",
        static_cast<unsigned>(GetLastError()));
    return false;
  }
  // Closing the handles does not end the mail program; it only gives up this process's hold on it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

BOOL SendAsState::pictureMessageHandOver(const WCHAR* path) {
  if (!path || !fileExists(path)) return FALSE;
  if (!hasExtension(path, u"jpg")) return sendPictureMessage(path) ? TRUE : FALSE;
  // The shrunk copy keeps the picture's own name, so the message shows it.
  const WCHAR* slash = w16rchr(path, u'\\');
  // "\DCIM\A.jpg" becomes "\Temp\A.jpg"; a path without a backslash is appended whole.
  std::u16string shrunk = std::u16string(kShrinkFolder) + u"\\" + (slash ? slash + 1 : path);
  bool useShrunk = false;
  {
    ImageUtil images;
    uint32_t width = 0;
    uint32_t height = 0;
    // One side over the box is enough: 800 x 400 is shrunk, while exactly 640 x 480 goes
    // unchanged. A picture whose size cannot be read also goes unchanged.
    if (images.getImageSize(path, &width, &height) &&
        (width > kPictureMessageWidth || height > kPictureMessageHeight)) {
      CreateDirectoryW(kShrinkFolder, nullptr);
      useShrunk = images.resizeToJpeg(path, shrunk.c_str(), kPictureMessageWidth, kPictureMessageHeight, true);
      if (!useShrunk) {
        // Clears away whatever a failed resize may have left behind; the original is then sent.
        DeleteFileW(shrunk.c_str());
        Trace(__FILE__, __LINE__, LOG_WARNING, "[SendAsState] picture not shrunk, sent as it is");
      }
    }
  }
  bool sent = sendPictureMessage(useShrunk ? shrunk.c_str() : path);
  // The copy is deleted whether or not the send worked, and only after the messaging call has
  // returned. The original is never deleted here.
  if (useShrunk) DeleteFileW(shrunk.c_str());
  return sent ? TRUE : FALSE;
}

// E-mail gets the file at its full size, with no subject or body.
BOOL SendAsState::emailHandOver(const WCHAR* path) { return sendEmail(nullptr, nullptr, path) ? TRUE : FALSE; }
