/*
 * Wraps one registry key: the constructor opens or creates it, the reads and writes use it, and
 * close or the destructor gives it back. A failed open does not throw; it leaves m_key null, and
 * from then on the reads and writes answer false, so callers may skip the isOpen check.
 */
#include "RegistryKey.h"

#include <vector>

RegistryKey::RegistryKey(HKEY root, const WCHAR* path, Access access) {
  HKEY key = nullptr;
  LONG result;
  if (access == Access::OpenOrCreate) {
    DWORD disposition = 0;
    result = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition);
  } else {
    result = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
  }
  m_key = result == ERROR_SUCCESS ? key : nullptr;
}

RegistryKey::~RegistryKey() { close(); }

bool RegistryKey::close() {
  if (!m_key) return false;
  LONG result = RegCloseKey(m_key);
  // Cleared even when the platform reports a failure, so the destructor does not close the same
  // handle again.
  m_key = nullptr;
  return result == ERROR_SUCCESS;
}

bool RegistryKey::readDword(const WCHAR* name, uint32_t& value) const {
  if (!m_key) return false;
  DWORD type = 0;
  // Read into a local so that a failed or malformed read leaves the caller's value, often a
  // default, as it was.
  DWORD data = 0;
  DWORD size = sizeof(data);
  LONG result = RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data)) return false;
  value = data;
  return true;
}

bool RegistryKey::writeDword(const WCHAR* name, uint32_t value) {
  if (!m_key) return false;
  DWORD data = value;
  return RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)) ==
         ERROR_SUCCESS;
}

bool RegistryKey::writeDwords(const std::pair<const WCHAR*, uint32_t>* values, size_t count) {
  if (!m_key || (count && !values)) return false;
  // Both vectors get their full size first, because each entry points into data; growing it later
  // could move the numbers.
  std::vector<DWORD> data(count);
  std::vector<REGVALUEENTRYW> entries(count);
  for (size_t i = 0; i < count; ++i) {
    data[i] = values[i].second;
    entries[i] = {values[i].first, REG_DWORD, reinterpret_cast<const BYTE*>(&data[i]), sizeof(DWORD)};
  }
  return RegSetValuesW(m_key, entries.data(), static_cast<DWORD>(count)) == ERROR_SUCCESS;
}

bool RegistryKey::readText(const WCHAR* name, WCHAR* buffer, size_t capacity) const {
  if (!m_key || !buffer || capacity == 0) return false;
  buffer[0] = 0;
  DWORD type = 0;
  // One character is held back for the terminator: capacity 255 lets the platform fill at most 254
  // characters, or 508 bytes.
  DWORD size = static_cast<DWORD>((capacity - 1) * sizeof(WCHAR));
  LONG result = RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (result != ERROR_SUCCESS || type != REG_SZ) {
    buffer[0] = 0;
    return false;
  }
  size_t length = size / sizeof(WCHAR);
  if (length > capacity - 1) length = capacity - 1;
  buffer[length] = 0;
  return true;
}

bool RegistryKey::writeText(const WCHAR* name, const WCHAR* text) {
  if (!m_key || !text) return false;
  size_t length = 0;
  while (text[length]) ++length;
  return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>((length + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}
