// The small action screen over a picture or a clip: a single row of icons (play for clips, e-mail, picture
// message, delete, information). Sending hands the file to the phone's messaging programs on a worker thread;
// after a successful hand-over the application closes itself when the send watchdog fires. Deleting asks first
// and tells the screen that opened this one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "SendResultListener.h"
#include "State.h"
#include "app/ApplicationLauncher.h"
#include "runtime/EventManager.h"
#include "ui/SubMenu.h"
#include "ui/Widget.h"

class BusyIndicator;

// What other screens of the application provide to this one. Each may be missing (null, or a null answer):
// then play does nothing, the information page is not shown and "Not available" is shown by this screen itself.
class SendAsServices {
 public:
  // The playback screen for a clip.
  virtual State* createPlayback(const WCHAR* path) = 0;
  // The default popup screen with "Not available" / "This option is unavailable.".
  virtual State* createNotAvailablePopup() = 0;
  // The properties page of the file; its close button reports to `listener`.
  virtual Widget* createInformationPage(const WCHAR* path, bool isVideo, DialogListener* listener) = 0;

 protected:
  ~SendAsServices() = default;
};

class SendAsState : public State,
                    public EventListener,
                    public DialogListener,
                    public SubMenuListener,
                    public LaunchClient {
 public:
  enum ItemId : int { ITEM_DELETE = 0, ITEM_PLAY = 2, ITEM_EMAIL = 3, ITEM_PICTURE_MESSAGE = 5, ITEM_INFORMATION = 9 };
  enum PopupKind : DWORD {
    FREEZE_TRASH_BUTTON = 0,
    FREEZE_TOO_BIG = 5,
    FREEZE_TRASH_FAIL = 6,
    FREEZE_INFORMATION_BUTTON = 9,
    FREEZE_SEND_FAIL = 10,
    // "Not available", shown here when no popup screen is provided.
    FREEZE_NOT_AVAILABLE = 11,
    FREEZE_NONE = 0xFFFFFFFF,
  };
  static constexpr DWORD kPopupMs = 3000;
  static constexpr DWORD kSendWatchdogMs = 20000;
  static constexpr UINT kKeyExit = 0xC3;
  static constexpr UINT kKeyFullPress = 0xC1;
  static constexpr UINT kKeyHalfPress = 0xC5;
  // Pictures larger than this box are shrunk into it before they go as a picture message.
  static constexpr uint32_t kPictureMessageWidth = 640;
  static constexpr uint32_t kPictureMessageHeight = 480;

  // Without services: the ones set with setDefaultServices.
  SendAsState(const WCHAR* path, SendResultListener* creator, bool isVideo, bool dimmed,
              SendAsServices* services = nullptr);
  // For the screens that open this one: a new send screen with the default services.
  static State* create(const WCHAR* path, SendResultListener* creator, uint32_t isVideo, uint32_t dimmed);
  // What the application provides to every send screen made without services of its own (null: none).
  static void setDefaultServices(SendAsServices* services);
  ~SendAsState() override;

  void onAdd() override;
  void onFocus() override;
  void onBlur() override;
  void onRemove() override;

  UINT onKeyUp(UINT key) override;
  UINT onKeyDown(UINT key) override;

  void onOptionChosen(int itemId) override;
  void onSubMenuClosed() override {}
  void onEvent(HANDLE handle) override;
  void onDialogResult(UINT buttonId, int x, int y) override;
  void onLaunchDone(DWORD result) override;

  void CreatePopUpDialog();

  // The hand-over operations and their checks. They touch only their arguments and may run on any thread.
  static bool isMmsAvailable();
  static bool fileExists(const WCHAR* path);
  static bool sendPictureMessage(const WCHAR* path);
  static bool sendEmail(const WCHAR* subject, const WCHAR* body, const WCHAR* attachment);
  // What the worker runs for a picture message: a picture larger than the picture-message box is first shrunk
  // into it (a copy under "\Temp", removed afterwards), then sent; a picture that cannot be shrunk goes as it is.
  static BOOL pictureMessageHandOver(const WCHAR* path);
  static BOOL emailHandOver(const WCHAR* path);
  static constexpr const WCHAR* kShrinkFolder = u"\\Temp";

  // The DCIM layer's test: the last three characters, without regard to case.
  static bool hasExtension(const WCHAR* path, const WCHAR* extension);
  // The size check against the messaging client's largest message.
  bool isSmallEnough() const;

  // For tests.
  const std::vector<SubMenuItemSpec>& items() const { return m_items; }
  SubMenu* menu() const { return m_menu; }
  Widget* popup() const { return m_popup; }
  DWORD popupKind() const { return m_popupKind; }
  BusyIndicator* busyIndicator() const { return m_busy; }
  bool isSending() const { return m_launcher != nullptr; }
  HANDLE sendTimer() const { return m_sendTimer; }
  HANDLE popupTimer() const { return m_popupTimer; }
  State* player() const { return m_player; }

 private:
  void startSend(bool email);
  void showTooBig(int titleText);
  void removePopup();
  void cancelPopupTimer();

  SubMenu* m_menu = nullptr;
  int m_itemCount = 0;
  std::vector<SubMenuItemSpec> m_items;
  WCHAR* m_path = nullptr;
  DWORD m_isVideo = 0;
  Widget* m_popup = nullptr;
  BusyIndicator* m_busy = nullptr;
  DWORD m_popupKind = FREEZE_NONE;
  SendResultListener* m_creator;
  HANDLE m_popupTimer = nullptr;
  HANDLE m_sendTimer = nullptr;
  ApplicationLauncher* m_launcher = nullptr;
  DWORD m_dimmed = 0;
  State* m_player = nullptr;
  SendAsServices* m_services;
};
