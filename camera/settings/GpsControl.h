// The GPS controller as the settings store switches it: PROPERTY_GEN_GPS 0 starts it, other values stop it.
#pragma once

class GpsControl {
 public:
  virtual ~GpsControl() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};
