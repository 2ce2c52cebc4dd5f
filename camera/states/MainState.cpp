/*
 * Sits beneath the capture screens and pushes a new one each time it gets focus, choosing photo or
 * video from the stored mode or from a capture request. The corner buttons it owns are added in
 * onAdd and stay until onRemove, so they outlast the individual screens.
 */
#include "MainState.h"

#include <new>

#include "MovieState.h"
#include "PhotoState.h"
#include "StateManager.h"
#include "platform/cameracapture.h"
#include "runtime/KeyManager.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "ui/CornerButtons.h"
#include "ui/UI_Manager.h"

MainState::ScreenFactory MainState::s_screenFactory = &MainState::createCaptureScreen;

MainState::MainState() {
  m_cornerButtons = new (std::nothrow) CornerButtons();
}

MainState::~MainState() {
  delete m_cornerButtons;
}

void MainState::onAdd() {
  if (UI_Manager* ui = UI_Manager::instance()) {
    // Raised only if the UI manager accepted the widget.
    if (m_cornerButtons && ui->addWidget(m_cornerButtons)) ui->setOnTop(m_cornerButtons, true);
  }
  if (KeyManager* keys = KeyManager::instance()) keys->addInputListener(this);
}

void MainState::onRemove() {
  if (UI_Manager* ui = UI_Manager::instance())
    if (m_cornerButtons) ui->removeWidget(m_cornerButtons);
  if (KeyManager* keys = KeyManager::instance()) keys->removeInputListener(this);
}

State* MainState::createCaptureScreen(uint32_t mode) {
  // Only 1 gives the video screen; a failed allocation gives null, and onFocus then pushes
  // nothing.
  if (mode == 1) return new (std::nothrow) MovieState();
  return new (std::nothrow) PhotoState();
}

void MainState::onFocus() {
  Log(__FILE__, __LINE__, 1, "MainState focus!");
  StateManager* states = StateManager::GetInstance();
  Settings* settings = Settings_Instance();
  if (!states) return;
  uint32_t mode = 0;
  if (settings) settings->getValue(PROPERTY_MODE, &mode, PropertyScope::Session);
  // A capture request overrides the stored mode, and any nonzero Mode counts as video: a request
  // with 2 gives 1.
  if (const SHCAMERACAPTURE* request = states->getCaptureRequest()) {
    mode = request->Mode != 0 ? 1 : 0;
    if (settings) settings->setValue(PROPERTY_MODE, mode, PropertyScope::Persistent);
  }
  if (State* screen = s_screenFactory(mode == 1 ? 1 : 0)) states->PushState(screen);
}

void MainState::onInactivity() {
  if (StateManager* states = StateManager::GetInstance()) states->PopAllStates();
}
