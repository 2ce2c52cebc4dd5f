# Tests of the GPS calls: NMEA sentences and logs, the records, the receiver on the manual clock.
tavelo_add_gtest(platform_gps_tests
  SOURCES
    tests/gps/NmeaTest.cpp
    tests/gps/GpsTest.cpp
  LIBS platform_gps platform_internal
  THREADED)
