// The application object: owns the one window, creates every singleton in a fixed order, runs the second-stage
// boot, turns window messages into work for the event thread, and tears everything down in a fixed order.
#pragma once

#include <windows.h>

#include "runtime/EventManager.h"
#include "runtime/ThreadHelper.h"
#include "states/StateManager.h"
#include "ui/PaintListener.h"

class GxInputGuard;
class StartupSplash;
class SuspendHelper;

enum AppReason : DWORD { APP_REASON_NONE = 0, APP_REASON_SHUTDOWN = 1, APP_REASON_REFRESH = 2, APP_REASON_BOOTED = 3 };

class AppHandler : public ShutdownListener, public EventListener, public PaintListener {
 public:
  explicit AppHandler(DWORD mode);
  ~AppHandler() override;

  HWND CreateAppWindow(HINSTANCE instance, SHCAMERACAPTURE* request);
  HWND window() const { return m_window; }

  bool Fullscreen(HWND window, bool on, bool hideOthers);
  void RotateDefault();
  void WaitForHelpers();
  void CloseWindow();

  void onAllStatesRemoved() override;
  void onEvent(HANDLE handle) override;
  void onPaintEnabled(BOOL enabled) override;

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  using IsHigherPriorityFunction = int (*)(LPCWSTR windowClass, LPCWSTR windowTitle, DWORD reserved);
  using GetNotifyMessageFunction = UINT (*)();
  using FinishReleaseFunction = void (*)();

  LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  void signal(AppReason reason);
  void secondStageBoot(UINT message);
  bool startConcurrencyManager();
  void handleFileChange(LPARAM lParam);
  void deleteSplash();
  void suspend();
  static DWORD WINAPI bootThreadProc(LPVOID parameter);
  DWORD waitForAllHelpers();
  static void onPowerOff();
  static void unloadCameraDriver();
  static void hideWindow();

  HWND m_window = nullptr;
  HANDLE m_mediaInsertedEvent = nullptr;
  HANDLE m_mediaRemovedEvent = nullptr;
  DWORD m_mode = 0;
  HANDLE m_listenerEvent = nullptr;
  volatile DWORD m_pendingReason = APP_REASON_NONE;
  GxInputGuard* m_inputGuard = nullptr;
  HANDLE m_bootThread = nullptr;
  HINSTANCE m_instance = nullptr;
  ThreadHelper* m_helpers[3] = {};  // StartupRotate, StartupCamera, StartupDCIM
  UINT m_replayKey = 0;
  LPARAM m_replayKeyLParam = 0;
  DWORD m_keyDownsSinceWindowsKey = 0;
  DWORD m_windowsKeyDown = 0;
  HMODULE m_concurrencyLibrary = nullptr;
  IsHigherPriorityFunction gCMIsHigherPriorityAPExist = nullptr;
  GetNotifyMessageFunction gCMGetNotifyMessage = nullptr;
  FinishReleaseFunction gCMFinishRelease = nullptr;
  UINT m_concurrencyMessage = 0;
  SHCAMERACAPTURE* m_captureRequest = nullptr;
  WCHAR m_title[257] = {};
  StartupSplash* m_splash = nullptr;
  SuspendHelper* m_suspendHelper = nullptr;

  // A second boot message from another program must not start a second boot.
  bool m_bootStarted = false;
  // WM_APP_CLOSE closes the window only after the last screen has gone; from anyone else it asks for a shutdown.
  bool m_closePosted = false;
  bool m_windowClosed = false;
  bool m_changeNotifyRegistered = false;
};

extern AppHandler* g_theApp;
