// Error codes of the kernel calls that the platform's base types do not list.
#pragma once

#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif

// GetThreadPriority's answer for a handle that is not a thread.
#ifndef THREAD_PRIORITY_ERROR_RETURN
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#endif
