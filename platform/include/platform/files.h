// Files, folders, volumes and special folders.
//
// Paths are the phone's: backslash paths from the single root ("\My Documents\My Pictures"); forward slashes are
// accepted as well. Names are matched case-insensitively and keep the case they were created with. The phone
// memory is the root volume; the storage card is a volume of its own, seen as "\Storage Card" (the folder name
// configured for the SD slot) only while a card is inserted. "\Program Files\TaveloCamera" is the installed
// software and cannot be written. No path leads out of the device: ".." above the root and links that point
// outside are refused with ERROR_ACCESS_DENIED. Paths are at most MAX_PATH characters.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_INROM 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_ROMMODULE 0x00002000
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

// Error codes of this area beyond the common ones.
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L

// The phone's layout: no short name; an object id field instead.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
static_assert(sizeof(WIN32_FIND_DATAW) == 560 && offsetof(WIN32_FIND_DATAW, cFileName) == 40,
              "the find record keeps the phone's layout");

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Differs from Win32: sharing is checked among the opens of this process only; overlapped I/O, security
// attributes and template files are not supported (the template must be null). A device name such as "BKL1:"
// opens a stream device registered by a substitute (platform/devicedrivers.h).
PLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// A read or write on a file of a storage card that was removed after the open fails with ERROR_GEN_FAILURE and
// touches nothing. A write that does not fit in a volume's free space writes what fits and fails with
// ERROR_DISK_FULL.
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
PLATFORM_API BOOL SetEndOfFile(HANDLE file);
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);
PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Differs from Win32: the creation time is the time set with SetFileTime when the host's file system keeps
// extended attributes, else the host's birth time, else the last-write time.
PLATFORM_API BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
PLATFORM_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                              const FILETIME* lastWrite);

PLATFORM_API BOOL DeleteFileW(LPCWSTR fileName);
PLATFORM_API BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName);
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008
// MOVEFILE_WRITE_THROUGH returns once the file is on the disk under its new name (the folder is synced after the
// rename; a copy between volumes is synced before the original goes).
// Differs from Win32: only MOVEFILE_COPY_ALLOWED and MOVEFILE_WRITE_THROUGH are taken (others:
// ERROR_NOT_SUPPORTED), and a file moves between volumes by a copy with or without MOVEFILE_COPY_ALLOWED, as
// MoveFileW does.
PLATFORM_API BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags);
PLATFORM_API BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists);
// A trailing backslash is accepted. ERROR_ALREADY_EXISTS when the folder (or a file of that name) exists,
// ERROR_PATH_NOT_FOUND when its parent does not.
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR pathName);
// The storage card's folder carries FILE_ATTRIBUTE_TEMPORARY, as on the phone.
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR fileName);
// Differs from Win32: only FILE_ATTRIBUTE_READONLY is kept; the other attributes are accepted and not stored.
PLATFORM_API BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);

// Wildcards in the last component: '*' any run of characters, '?' exactly one; case-insensitive; "*.*" also
// matches names without a dot. No match gives INVALID_HANDLE_VALUE with ERROR_NO_MORE_FILES (the phone's
// answer); a missing folder gives ERROR_PATH_NOT_FOUND. Entries are listed in name order; "." and ".." are
// never listed.
PLATFORM_API HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
PLATFORM_API BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData);
PLATFORM_API BOOL FindClose(HANDLE find);

// The mounted storage cards: the card folder's find data ("Storage Card"). No card gives INVALID_HANDLE_VALUE
// with ERROR_NO_MORE_FILES. Close the handle with FindClose.
PLATFORM_API HANDLE FindFirstFlashCard(LPWIN32_FIND_DATAW findData);
PLATFORM_API BOOL FindNextFlashCard(HANDLE find, LPWIN32_FIND_DATAW findData);

// Free and total space of the volume that holds `directory`. A free-space limit set for the volume (device
// state) caps the volume at that size: free = min(host's free space, limit - bytes in the volume's files).
PLATFORM_API BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                      PULARGE_INTEGER totalFree);

// Stream devices ("BKL1:"): the control codes are the device's own.
PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                  LPDWORD returned, LPOVERLAPPED overlapped);

// The C runtime's wide open for device paths. Differs from the phone: a FILE* opened on a card does not notice
// the card's removal.
PLATFORM_API FILE* _wfopen(const WCHAR* fileName, const WCHAR* mode);

// ---- Special folders ----
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYVIDEO 0x000E
#define CSIDL_WINDOWS 0x0024
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027

// Writes the folder's path (at most MAX_PATH characters with the terminator) and creates it when asked.
// Unknown folders fail with ERROR_NOT_SUPPORTED.
PLATFORM_API BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int csidl, BOOL create);
