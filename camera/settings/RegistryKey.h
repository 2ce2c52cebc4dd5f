// One registry key held open for the length of one operation, with value reads that refuse malformed data.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <utility>

class RegistryKey {
 public:
  enum class Access { OpenOrCreate, ReadExisting };

  RegistryKey(HKEY root, const WCHAR* path, Access access = Access::OpenOrCreate);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool isOpen() const { return m_key != nullptr; }

  // A value that is missing, of another type than REG_DWORD, or not exactly four bytes long reads as missing.
  bool readDword(const WCHAR* name, uint32_t& value) const;
  bool writeDword(const WCHAR* name, uint32_t value);
  // Writes the DWORD values as one change: all of them, or none when it answers false.
  bool writeDwords(const std::pair<const WCHAR*, uint32_t>* values, size_t count);

  // Reads a REG_SZ of at most capacity - 1 characters and terminates it at the length stored, whether or not the
  // stored data carried a terminator. A value of another type, or too long for the buffer, reads as missing.
  bool readText(const WCHAR* name, WCHAR* buffer, size_t capacity) const;
  // Writes the text with its terminating zero.
  bool writeText(const WCHAR* name, const WCHAR* text);

  // Closes the key early; answers whether the platform closed it. The destructor closes a key still open.
  bool close();

 private:
  HKEY m_key = nullptr;
};
