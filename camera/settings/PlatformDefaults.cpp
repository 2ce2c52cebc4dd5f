/*
 * Goes through kPlatformDefaults, opening or creating each entry's key, and writes an entry only
 * when it cannot be read with the type the table gives it.
 */
#include "PlatformDefaults.h"

#include "RegistryKey.h"

bool seedPlatformDefaults() {
  bool complete = true;
  for (const PlatformDefault& entry : kPlatformDefaults) {
    HKEY root = entry.root == PlatformDefault::Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    RegistryKey key(root, entry.key);
    if (!key.isOpen()) {
      // A key that fails to open spoils the answer but not the remaining entries.
      complete = false;
      continue;
    }
    if (entry.type == REG_DWORD) {
      uint32_t present = 0;
      if (!key.readDword(entry.name, present) && !key.writeDword(entry.name, entry.number)) complete = false;
    } else {
      WCHAR present[MAX_PATH] = {};
      if (!key.readText(entry.name, present, MAX_PATH) && !key.writeText(entry.name, entry.text)) complete = false;
    }
  }
  return complete;
}
