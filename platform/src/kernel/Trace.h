// Trace lines of the kernel area on the host's standard error.
#pragma once

namespace platform {

// "<call>: unsupported <what>": written when a call refuses an argument with ERROR_NOT_SUPPORTED.
void traceUnsupported(const char* call, const char* what);

}  // namespace platform
