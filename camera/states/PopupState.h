// One information dialog on top of the screen that pushed it; it removes itself after 3000 ms or when the
// dialog is closed.
#pragma once

#include "State.h"
#include "runtime/EventManager.h"
#include "ui/Widget.h"

class InfoDialog;

class PopupState : public State, public DialogListener, public EventListener {
 public:
  static constexpr DWORD kLifetimeMs = 3000;
  static constexpr int kDefaultTitle = 132;  // "Not available"
  static constexpr int kDefaultBody = 160;   // "This option is unavailable."
  static constexpr UINT kDefaultIcon = 133;

  PopupState();
  PopupState(int titleText, int bodyText, UINT iconPicture);
  ~PopupState() override;

  void onFocus() override;
  void onAdd() override;
  void onRemove() override;

  void onDialogResult(UINT buttonId, int x, int y) override;
  void onEvent(HANDLE handle) override;

  InfoDialog* dialog() const { return m_dialog; }
  int titleText() const { return m_titleText; }
  int bodyText() const { return m_bodyText; }

 private:
  void close();

  InfoDialog* m_dialog = nullptr;
  HANDLE m_timer = nullptr;
  int m_titleText;
  int m_bodyText;
  UINT m_iconPicture;
};
