// The emulated device's state, as the host and the control channel drive it and the platform reads it.
//
// This is not part of the phone's API: the system's own code never includes it. The host, the substitutes and
// tests do. State that a person sets on a phone and expects to stay (UI language, locale, card present,
// free-space limits) is kept in "<device>/device.conf", so it holds across runs and other processes of the
// device see it when they start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/types.h"

namespace platform {

// The device folder: $DEVICE_ROOT, or the user's data folder's "tavelo-device" when unset. Created on first use.
const std::filesystem::path& deviceRoot();

// Writes the phone's factory registry values that this device lacks (a phone comes up with them).
LONG seedPhoneRegistry();

enum class PowerState { On, Suspend, Off };
enum class Volume { PhoneMemory, StorageCard };

class DeviceState {
 public:
  using Listener = std::function<void()>;

  static DeviceState& instance();

  PowerState power() const;
  void setPower(PowerState state);

  bool cardInserted() const;
  void setCardInserted(bool inserted);
  // Bumped on every removal, so handles opened before it can tell that their card went away.
  uint64_t cardGeneration() const;
  // Fault injection for this process: the card is pulled out in the middle of the next write to a file on it.
  // That write puts about half its bytes on the card and fails; the card is then out as after setCardInserted.
  void setCardPullOnNextWrite(bool armed);
  // True once after arming, for the write that pulls the card.
  bool takeCardPullOnWrite();

  bool slideOpen() const;
  void setSlideOpen(bool open);

  uint16_t uiLanguage() const;  // LANGID, default 0x0409
  void setUiLanguage(uint16_t langId);
  uint32_t userLocale() const;  // LCID, default 0x0409
  void setUserLocale(uint32_t lcid);

  // Free space a volume may report at the most, in KB; nullopt for the host's real figure.
  std::optional<uint64_t> freeSpaceLimitKb(Volume volume) const;
  void setFreeSpaceLimitKb(Volume volume, std::optional<uint64_t> kb);

  // When set, the next large reservations of virtual memory fail (to test a missing memory pool).
  bool refuseLargeReservations() const;
  void setRefuseLargeReservations(bool refuse);

  // Free-form values for the substitutes (light level, focusability, scene file...), persisted like the rest.
  std::string value(const std::string& key, const std::string& fallback = {}) const;
  void setValue(const std::string& key, const std::string& value);

  // Called after any change, on the thread that made it. Returns an id for removeListener.
  int addListener(Listener listener);
  void removeListener(int id);

  // Re-reads "<device>/device.conf" (another process may have written it).
  void reload();

 private:
  DeviceState();
  struct Impl;
  Impl* m_impl;
};

}  // namespace platform
