// Told about every change of a camera setting.
#pragma once

#include <cstdint>

class PropertyListener {
 public:
  virtual ~PropertyListener() = default;
  // Called on the thread that changed the setting, while the store holds its listener lock.
  virtual void onPropertyChanged(uint32_t id) = 0;
};
