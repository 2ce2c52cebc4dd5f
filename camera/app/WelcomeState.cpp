#include "WelcomeState.h"

#include "AppHandler.h"
#include "runtime/KeyManager.h"

void WelcomeState::onFocus() {
  if (KeyManager* keys = KeyManager::instance()) {
    keys->addInputListener(this);
    keys->setCornerButtons(1, 1);
  }
  if (g_theApp && g_theApp->window()) InvalidateRect(g_theApp->window(), nullptr, FALSE);
}

void WelcomeState::onBlur() {
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

void WelcomeState::show(const WCHAR* text) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    w16ncpyz(m_lastInput, text, 64);
  }
  if (g_theApp && g_theApp->window()) InvalidateRect(g_theApp->window(), nullptr, FALSE);
}

UINT WelcomeState::onKeyDown(UINT key) {
  WCHAR text[64];
  w16sprintf(text, 64, u"Key down 0x%02X", key);
  show(text);
  return 1;
}

UINT WelcomeState::onKeyUp(UINT key) {
  WCHAR text[64];
  w16sprintf(text, 64, u"Key up 0x%02X", key);
  show(text);
  if (key == KeyManager::kKeyTopCorner) {
    if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
  }
  return 1;
}

UINT WelcomeState::onTouchDown(int x, int y) {
  WCHAR text[64];
  w16sprintf(text, 64, u"Touch %d, %d", x, y);
  show(text);
  return 1;
}

void WelcomeState::paint(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return;
  WCHAR text[64];
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    w16cpy(text, m_lastInput);
  }
  // The two corner buttons in the right-hand column.
  HBRUSH button = CreateSolidBrush(RGB(60, 60, 60));
  RECT top = {724, 4, 796, 76};
  RECT bottom = {724, 404, 796, 476};
  FillRect(dc, &top, button);
  FillRect(dc, &bottom, button);
  DeleteObject(button);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, u"X", -1, &top, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  DrawTextW(dc, u"...", -1, &bottom, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT middle = {0, 180, 720, 300};
  DrawTextW(dc, text, -1, &middle, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ReleaseDC(window, dc);
}
