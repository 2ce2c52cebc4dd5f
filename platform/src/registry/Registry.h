// Internal: the registry for the other areas of the platform, the host and tools.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/registry.h"
#include "registry/RegistryNotifier.h"
#include "registry/RegistryStore.h"

namespace platform {

// The key an open or predefined HKEY names; ERROR_INVALID_HANDLE for anything else.
LONG registryKeyId(HKEY key, RegistryKeyId* id);

// Reads a value under key + subKey (subKey may be empty). ERROR_FILE_NOT_FOUND when the key or value is missing.
LONG registryRead(HKEY key, std::u16string_view subKey, std::u16string_view name, RegistryValue* value);
// Writes a value, creating key + subKey when missing.
LONG registryWrite(HKEY key, std::u16string_view subKey, std::u16string_view name, const RegistryValue& value);

// A string value (REG_SZ, REG_EXPAND_SZ) without its terminator, or nullopt when missing or of another type.
std::optional<std::u16string> registryReadString(HKEY key, std::u16string_view subKey, std::u16string_view name);

// Writes the values a phone has from the factory (slide key, card folder name, camera policy, joystick,
// volume, backlight) where they are missing; values already there are left alone.
LONG seedPhoneRegistry();

// Watches one value for changes made by any process of the device; the callback runs on the notification
// thread with the new value (null once it is deleted). Returns an id for registryUnwatch, or -1 for a key
// handle that is not open.
int registryWatch(HKEY key, std::u16string_view subKey, std::u16string_view name, RegistryNotifier::Callback callback);
// When it returns, the callback is not running and will not run again (unless called from the callback).
void registryUnwatch(int id);

}  // namespace platform
