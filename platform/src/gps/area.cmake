# The GPS intermediate driver: the device's receiver, fed by the device state and by replayed NMEA 0183 logs.
tavelo_platform_area(gps
  SOURCES
    src/gps/Nmea.cpp
    src/gps/GpsReceiver.cpp
    src/gps/gps.cpp
  DEPS kernel files)

include(tests/gps/tests.cmake OPTIONAL)
