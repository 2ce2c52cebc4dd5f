/*
 * Takes over GX input and the input method on construction; the destructor puts back just what
 * could be read beforehand.
 */
#include "GxInputGuard.h"

namespace {
// The input method the camera selects while it runs.
constexpr CLSID kCameraInputMethod = {0xDDF406F5, 0x07AF, 0x488B, {0xBC, 0x5E, 0xA4, 0x73, 0xF5, 0x16, 0xEC, 0x3F}};
}  // namespace

GxInputGuard::GxInputGuard() {
  GXOpenInput();
  m_inputMethodSaved = SipGetCurrentIM(&m_savedInputMethod) != FALSE;
  // SipGetInfo expects the structure's size to be filled in first.
  m_savedPanel.cbSize = sizeof(SIPINFO);
  m_panelSaved = SipGetInfo(&m_savedPanel) != FALSE;
  CLSID camera = kCameraInputMethod;
  SipSetCurrentIM(&camera);
}

GxInputGuard::~GxInputGuard() {
  if (m_inputMethodSaved) SipSetCurrentIM(&m_savedInputMethod);
  if (m_panelSaved) SipSetInfo(&m_savedPanel);
  GXCloseInput();
}
