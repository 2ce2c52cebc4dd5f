#include "PopupState.h"

#include <new>

#include "StateManager.h"
#include "ui/DialogBox.h"
#include "ui/UI_Manager.h"

PopupState::PopupState() : PopupState(kDefaultTitle, kDefaultBody, kDefaultIcon) {}

PopupState::PopupState(int titleText, int bodyText, UINT iconPicture)
    : m_titleText(titleText), m_bodyText(bodyText), m_iconPicture(iconPicture) {}

PopupState::~PopupState() { delete m_dialog; }

void PopupState::onAdd() {
  if (!m_dialog) m_dialog = new (std::nothrow) InfoDialog(m_titleText, m_bodyText, true, m_iconPicture, this);
}

void PopupState::onFocus() {
  if (m_dialog)
    if (UI_Manager* ui = UI_Manager::instance()) ui->addWidget(m_dialog);
  // One lifetime from the first focus: coming back to the front does not start it again.
  if (!m_timer)
    if (EventManager* events = EventManager::instance()) m_timer = events->registerTimer(this, kLifetimeMs, FALSE);
}

void PopupState::onRemove() {
  if (m_dialog)
    if (UI_Manager* ui = UI_Manager::instance()) ui->removeWidget(m_dialog);
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  m_timer = nullptr;
}

// This popup, not whatever is on top now: a screen may have been pushed over it.
void PopupState::close() {
  if (StateManager* states = StateManager::GetInstance()) states->RemoveState(this);
}

void PopupState::onDialogResult(UINT, int, int) { close(); }

void PopupState::onEvent(HANDLE handle) {
  if (handle && handle == m_timer) close();
}
