// The platform layer's C API in one include, as the phone's code expects it.
#pragma once

#include "platform/types.h"
#include "platform/kernel.h"
#include "platform/com.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/window.h"
#include "platform/input.h"
#include "platform/shell.h"
#include "platform/gdi.h"
#include "platform/imaging.h"
#include "platform/sound.h"
#include "platform/cameracapture.h"
#include "platform/wstring.h"
