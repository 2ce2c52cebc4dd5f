// The word for "camera" in the phone's UI language: the name of the picture browser's camera entry and the
// camera folder on the phone memory.
#pragma once

#include <windows.h>

namespace shellintegration {

inline const WCHAR* localizedCameraName(LANGID language) {
  const WORD primary = language & 0x3FF;
  const WORD subLanguage = language >> 10;
  switch (primary) {
    case 0x04: return subLanguage == 2 ? u"相机" : u"相機";
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x14:
    case 0x1D: return u"Kamera";
    case 0x0A: return u"Cámara";
    case 0x0C: return u"Caméra";
    case 0x10: return u"Fotocamera";
    case 0x16: return subLanguage == 1 ? u"Câmera" : u"Câmara";
    case 0x19: return u"Камера";
    default: return u"Camera";
  }
}

}  // namespace shellintegration
