// The registry: one persistent store per device, shared by every process of the device.
//
// Keys and value names are compared case-insensitively and keep the case they were created with. Every change is
// durable when the call returns: a process that dies right after a successful RegSetValueExW leaves the value
// in the store.
#pragma once

#include "platform/types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000000))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000002))))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// RegCreateKeyExW dispositions.
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#define REG_OPTION_NON_VOLATILE 0
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// The store could not be read: the registry file is damaged or is not a registry.
#define ERROR_BADDB 1009L
// The key was deleted while it was open.
#define ERROR_KEY_DELETED 1018L

// Differs from Win32: access masks are accepted and not enforced; every open key can be read and written.
PLATFORM_API LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Differs from Win32: the class, options and security attributes are accepted and ignored.
PLATFORM_API LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                  REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
PLATFORM_API LONG RegCloseKey(HKEY key);
// Changes are durable when each call returns, so flushing has nothing left to do.
PLATFORM_API LONG RegFlushKey(HKEY key);

// A null name is the key's default value. A null `data` asks only for the type and size. Strings are returned
// as they were stored; when a stored string lacks its terminator and the buffer has room for one, a terminator is
// added after the data (it is not counted in *dataSize).
PLATFORM_API LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                   LPDWORD dataSize);
// Stores exactly dataSize bytes, also for strings (with or without their terminator).
// Differs from Win32: a value is at most 1 MB; larger ones fail with ERROR_INVALID_PARAMETER.
PLATFORM_API LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                 DWORD dataSize);
PLATFORM_API LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes the key with all its sub-keys and values, as the phone does. A predefined root cannot be deleted.
PLATFORM_API LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);

// Enumeration in the order of the names (case-insensitive). The name sizes are in characters, without the
// terminator on return. ERROR_NO_MORE_ITEMS past the last entry.
PLATFORM_API LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD reserved,
                                LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Differs from Win32: the class is always empty and the last-write time is zero.
PLATFORM_API LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime);

// ---- An addition of this platform ----

// One value of a RegSetValuesW call; the fields mean what RegSetValueExW's arguments of the same names mean.
struct REGVALUEENTRYW {
  LPCWSTR valueName;
  DWORD type;
  const BYTE* data;
  DWORD dataSize;
};

// Writes several values of one key as one change: when it answers ERROR_SUCCESS all of them are durable (one
// flush to the disk for the lot); on any failure none of them is written. A name given twice keeps the later
// value. Not part of Win32.
PLATFORM_API LONG RegSetValuesW(HKEY key, const REGVALUEENTRYW* values, DWORD count);

// A number that changes whenever the registry may have changed: after any change this process made and any
// change another process of the device committed. Two equal answers mean that nothing in the registry changed in
// between, so a value read after the first answer may be used again until the answer differs. Cheap enough to
// ask before every read of a value kept in memory. Not part of Win32.
PLATFORM_API LONG RegQueryChangeCount(DWORD64* count);

// ---- The shell's registry helpers ----

PLATFORM_DECLARE_HANDLE(HREGNOTIFY);

enum REG_COMPARISONTYPE {
  REG_CT_ANYCHANGE,
  REG_CT_EQUAL,
  REG_CT_NOT_EQUAL,
  REG_CT_GREATER,
  REG_CT_GREATER_OR_EQUAL,
  REG_CT_LESS,
  REG_CT_LESS_OR_EQUAL,
  REG_CT_CONTAINS,
  REG_CT_STARTS_WITH,
  REG_CT_ENDS_WITH
};

struct NOTIFICATIONCONDITION {
  REG_COMPARISONTYPE ctComparisonType;
  DWORD dwMask;  // applied to a DWORD value before the comparison
  union {
    LPCWSTR psz;
    DWORD dw;
  } TargetValue;
};

// Called on the registry's notification thread with the value's new bytes (null and 0 once it is deleted).
using REGISTRYNOTIFYCALLBACK = void (*)(HREGNOTIFY notify, DWORD userData, const BYTE* data, const UINT dataSize);

// Watches one value of `key` (+ `subKey` when given) for changes made by any process of the device. Without a
// condition every change is reported; with one, a change is reported when the new value meets it.
// Differs from Win32: changes are noticed within about 25 ms rather than at once; string conditions compare
// case-insensitively and only REG_CT_ANYCHANGE, REG_CT_EQUAL, REG_CT_NOT_EQUAL, REG_CT_CONTAINS,
// REG_CT_STARTS_WITH and REG_CT_ENDS_WITH apply to strings.
PLATFORM_API HRESULT RegistryNotifyCallback(HKEY key, LPCWSTR subKey, LPCWSTR valueName,
                                            REGISTRYNOTIFYCALLBACK callback, DWORD userData,
                                            NOTIFICATIONCONDITION* condition, HREGNOTIFY* notify);
// Stops a watch. When it returns, its callback is not running and will not run again (unless it is called
// from that callback itself).
PLATFORM_API HRESULT RegistryCloseNotification(HREGNOTIFY notify);
// Reads a REG_DWORD. A missing key or value gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); a value of another
// type or size gives E_INVALIDARG.
PLATFORM_API HRESULT RegistryGetDWORD(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD* data);
PLATFORM_API HRESULT RegistrySetDWORD(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD data);
