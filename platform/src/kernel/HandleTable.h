// Kernel-area additions to the handle table of internal/KernelObject.h.
#pragma once

#include <cstddef>

#include "internal/KernelObject.h"

namespace platform {

// How many open handles name `object`.
size_t openHandleCount(const KernelObject* object);
// How many handles are open in the process (for tests that look for leaks).
size_t openHandleTotal();

}  // namespace platform
