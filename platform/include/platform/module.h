// Modules: loading shared libraries by name, their entry point, exports and string tables.
//
// A module named "Name" (or "Name.dll") is the shared library libName.so in one of the device's module folders,
// searched in this order:
//   1. <device>/root/Windows                      modules installed on the device
//   2. <image>/Windows                            the phone's own modules
//   3. <image>/Program Files/TaveloCamera         the camera's installed tree
// where <image> is $TAVELO_IMAGE_ROOT, or the folder above the one holding libplatform.so. A full device path
// ("\Program Files\TaveloCamera\Pixhook.dll") names that folder's libPixhook.so. The device value
// "modules.hidden" (names separated by commas, case-insensitive, with or without ".dll") hides modules, as if
// they were not installed.
//
// Entry point: a module that exports
//   extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
// gets DLL_PROCESS_ATTACH when it is first loaded into the process (FALSE refuses the load), DLL_THREAD_ATTACH
// and DLL_THREAD_DETACH on every thread the platform starts while it is loaded, and DLL_PROCESS_DETACH when the
// last reference goes. All entry-point calls of the process are serialised by one loader lock.
// Differs from Win32: a thread gets DLL_THREAD_DETACH only from the modules that gave it DLL_THREAD_ATTACH (a
// thread that began before the load is not reported at its end), so a module's thread counts always balance.
//
// String tables. A language library is a data file, opened with LoadLibraryExW(path, NULL,
// LOAD_LIBRARY_AS_DATAFILE) and never executed. A code module carries its own table by exporting
//   extern "C" const unsigned char PlatformStringTable[];
//   extern "C" const unsigned int PlatformStringTableSize;
// Both hold the same image, all numbers little-endian:
//   offset 0   4 bytes   magic "STRT"
//   offset 4   u32       version, 1
//   offset 8   u32       count of entries
//   offset 12  count x { u32 id, u32 offset of the text from the start of the image, u32 length in UTF-16 units }
//              sorted by id, each id once
//   then       the texts, UTF-16LE, without terminators
// A table whose count, offsets or lengths do not fit the image, whose ids are not ascending, or whose magic or
// version is wrong is refused as a whole. The tool `strtab` builds tables from text sources.
#pragma once

#include "platform/types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

using FARPROC = void (*)();
using PDLLMAIN = BOOL (*)(HINSTANCE module, DWORD reason, LPVOID reserved);

// Loads a module by name or full device path; a module already loaded gets one more reference.
// Differs from Win32: only the module folders above are searched (no current or application directory).
// When DllMain refuses the process attach, it is called with DLL_PROCESS_DETACH, the module is unloaded and the
// answer is null with ERROR_DLL_INIT_FAILED. Not found: ERROR_MOD_NOT_FOUND; not a loadable library:
// ERROR_BAD_EXE_FORMAT.
PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name);

// flags 0 is LoadLibraryW. LOAD_LIBRARY_AS_DATAFILE opens a string-table file (any file name, looked up as a full
// device path or by name in the module folders) that only LoadStringW and FreeLibrary accept; a malformed table
// answers null with ERROR_BAD_EXE_FORMAT.
// Differs from Win32: file must be null; other flags answer ERROR_NOT_SUPPORTED.
PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);

// Drops one reference; the last one calls DllMain(DLL_PROCESS_DETACH) and unloads the module.
// The process's own module is never unloaded (TRUE, nothing happens).
// Differs from Win32: the module's code and static data stay mapped after the last reference (the module is gone
// for GetModuleHandleW, GetProcAddress and the entry-point calls); loading it again calls DllMain with
// DLL_PROCESS_ATTACH again but does not run its static constructors a second time.
PLATFORM_API BOOL FreeLibrary(HMODULE module);

// null: the process's own module (usable as the instance of window classes). Otherwise a loaded code module by
// name ("Name", "Name.dll") or full device path, without taking a reference.
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name);

// The module's device path ("\Windows\Name.dll", "\Program Files\TaveloCamera\Name.dll"); for the process
// module, its program ("\Program Files\TaveloCamera\Snapstart.exe"). Answers the characters copied without the
// terminator; a buffer too small gets the cut text, terminated, and the answer size with
// ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// An export of a code module, looked up in that module only (not in the libraries it depends on).
// Differs from Win32: look-up by ordinal answers ERROR_NOT_SUPPORTED.
PLATFORM_API FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Stops DLL_THREAD_ATTACH and DLL_THREAD_DETACH for the module.
PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE module);

// Copies text `id` of the module's string table into buffer (at most size - 1 units, terminated) and answers its
// length. A missing id, or an empty text, answers 0 with buffer[0] = 0 and ERROR_RESOURCE_NAME_NOT_FOUND.
// Differs from Win32: size 0 (a pointer to the text itself) answers 0 with ERROR_NOT_SUPPORTED.
PLATFORM_API int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);
