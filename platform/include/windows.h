// The platform layer's C API in one include, as the phone's code expects it.
#pragma once

#include "platform/types.h"
#include "platform/kernel.h"
#if __has_include("platform/com.h")
#include "platform/com.h"
#endif
#if __has_include("platform/memory.h")
#include "platform/memory.h"
#endif
#if __has_include("platform/module.h")
#include "platform/module.h"
#endif
#if __has_include("platform/registry.h")
#include "platform/registry.h"
#endif
#if __has_include("platform/files.h")
#include "platform/files.h"
#endif
#if __has_include("platform/locale.h")
#include "platform/locale.h"
#endif
#if __has_include("platform/window.h")
#include "platform/window.h"
#endif
#if __has_include("platform/input.h")
#include "platform/input.h"
#endif
#if __has_include("platform/shell.h")
#include "platform/shell.h"
#endif
#if __has_include("platform/gdi.h")
#include "platform/gdi.h"
#endif
#if __has_include("platform/com.h")
#include "platform/com.h"
#endif
#if __has_include("platform/imaging.h")
#include "platform/imaging.h"
#endif
#if __has_include("platform/sound.h")
#include "platform/sound.h"
#endif
#include "platform/cameracapture.h"
#if __has_include("platform/wstring.h")
#include "platform/wstring.h"
#endif
