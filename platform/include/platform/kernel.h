// Kernel objects, threads, time and power: events, waits, mutexes, critical sections, threads, message queues,
// power notifications, last error and the tick count.
#pragma once

#include "platform/types.h"

// ---- Last error ----
PLATFORM_API DWORD GetLastError(void);
PLATFORM_API void SetLastError(DWORD error);

// ---- Handles ----
PLATFORM_API BOOL CloseHandle(HANDLE handle);

// ---- Events ----
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3
PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
PLATFORM_API BOOL EventModify(HANDLE event, DWORD function);
PLATFORM_API BOOL SetEvent(HANDLE event);
PLATFORM_API BOOL ResetEvent(HANDLE event);
PLATFORM_API BOOL PulseEvent(HANDLE event);

// ---- Waits ----
PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// ---- Mutexes ----
PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

// ---- Critical sections ----
// The record is opaque storage for the platform; its size allows a recursive lock of the host.
struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);

// ---- Threads ----
using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);
#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD threadId);
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);
PLATFORM_API int GetThreadPriority(HANDLE thread);
PLATFORM_API DWORD ResumeThread(HANDLE thread);
PLATFORM_API DWORD GetCurrentThreadId(void);
PLATFORM_API DWORD GetCurrentProcessId(void);
PLATFORM_API HANDLE GetCurrentThread(void);
PLATFORM_API HANDLE GetCurrentProcess(void);
PLATFORM_API void ExitThread(DWORD exitCode);

// ---- Other programs' memory ----
#ifndef ERROR_PARTIAL_COPY
#define ERROR_PARTIAL_COPY 299L
#endif
#define PROCESS_VM_READ 0x0010
// Differs from Win32: a program of the device is reachable only while it shares memory (or is this process);
// another id fails with ERROR_INVALID_PARAMETER. The access flags are not checked.
PLATFORM_API HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// Copies `size` bytes from the 32-bit address `address` of the program. Differs from Win32: only memory the
// program has shared can be read, and a range that is not wholly inside one shared block copies nothing and
// fails with ERROR_PARTIAL_COPY.
PLATFORM_API BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, DWORD size, LPDWORD bytesRead);

// ---- Debugging ----
// Differs from Win32: no debugger listens; the text (without a line break at its end) becomes a "debug" entry
// of the device's journal. A null text is ignored.
PLATFORM_API void OutputDebugStringW(LPCWSTR text);

// ---- Time ----
PLATFORM_API void Sleep(DWORD milliseconds);
PLATFORM_API DWORD GetTickCount(void);

// ---- Point-to-point message queues ----
#define MSGQUEUE_NOPRECOMMIT 0x00000001
#define MSGQUEUE_ALLOW_BROKEN 0x00000002
#define MSGQUEUE_MSGALERT 0x00000001
struct MSGQUEUEOPTIONS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMaxMessages;
  DWORD cbMaxMessage;
  BOOL bReadAccess;
};
using LPMSGQUEUEOPTIONS = MSGQUEUEOPTIONS*;
PLATFORM_API HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options);
PLATFORM_API BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout,
                               DWORD* flags);
PLATFORM_API BOOL WriteMsgQueue(HANDLE queue, LPVOID buffer, DWORD dataSize, DWORD timeout, DWORD flags);
PLATFORM_API BOOL CloseMsgQueue(HANDLE queue);

// ---- Power ----
#define POWER_STATE_ON 0x00010000
#define POWER_STATE_OFF 0x00020000
#define POWER_STATE_CRITICAL 0x00040000
#define POWER_STATE_BOOT 0x00080000
#define POWER_STATE_IDLE 0x00100000
#define POWER_STATE_SUSPEND 0x00200000
#define POWER_STATE_RESET 0x00800000
#define POWER_FORCE 0x00001000
#define PBT_TRANSITION 0x00000001
#define PBT_RESUME 0x00000002
#define PBT_POWERSTATUSCHANGE 0x00000004
#define PBT_POWERINFOCHANGE 0x00000008
#define POWER_NOTIFY_ALL 0xFFFFFFFF
struct POWER_BROADCAST {
  DWORD Message;
  DWORD Flags;
  DWORD Length;
  WCHAR SystemPowerState[1];
};
PLATFORM_API HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags);
PLATFORM_API BOOL StopPowerNotifications(HANDLE notifications);
PLATFORM_API DWORD GetSystemPowerState(LPWSTR name, DWORD nameLength, PDWORD flags);
PLATFORM_API DWORD SetSystemPowerState(LPCWSTR name, DWORD state, DWORD options);

// ---- Interlocked ----
PLATFORM_API LONG InterlockedIncrement(LONG volatile* value);
PLATFORM_API LONG InterlockedDecrement(LONG volatile* value);
PLATFORM_API LONG InterlockedExchange(LONG volatile* target, LONG value);
PLATFORM_API LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
