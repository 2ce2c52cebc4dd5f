/*
 * Writes a refusal as one stderr line; reporting the error stays with the caller.
 */
#include "kernel/Trace.h"

#include <cstdio>

namespace platform {

void traceUnsupported(const char* call, const char* what) { std::fprintf(stderr, "%s: unsupported %s\n", call, what); }

}  // namespace platform
