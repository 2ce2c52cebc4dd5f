// The GPS intermediate driver: the receiver's service state and its latest position, shared by every program of
// the device.
//
// The device's receiver is played by the device state ("gps.state" service state 0..5, default 1 on;
// "gps.fix" 1 with "gps.latitude", "gps.longitude" in degrees and "gps.satellites", or 0 while it searches) and
// by a replayed NMEA 0183 log ("gps.replay", a host path: its sentences are played at the pace of their own
// time stamps on the device clock). While the receiver is on it reports once a second, as a receiver does.
#pragma once

#include "platform/types.h"

#define GPS_VERSION_1 1
#define GPS_MAX_SATELLITES 12
#define GPS_MAX_PREFIX_NAME 16
#define GPS_MAX_FRIENDLY_NAME 64

// Service and device states.
#define SERVICE_STATE_OFF 0
#define SERVICE_STATE_ON 1
#define SERVICE_STATE_STARTING_UP 2
#define SERVICE_STATE_SHUTTING_DOWN 3
#define SERVICE_STATE_UNLOADING 4
#define SERVICE_STATE_UNINITIALIZED 5
#define SERVICE_STATE_UNKNOWN 0xFFFFFFFF

// dwValidFields of GPS_POSITION.
#define GPS_VALID_UTC_TIME 0x00000001
#define GPS_VALID_LATITUDE 0x00000002
#define GPS_VALID_LONGITUDE 0x00000004
#define GPS_VALID_SPEED 0x00000008
#define GPS_VALID_HEADING 0x00000010
#define GPS_VALID_MAGNETIC_VARIATION 0x00000020
#define GPS_VALID_ALTITUDE_WRT_SEA_LEVEL 0x00000040
#define GPS_VALID_ALTITUDE_WRT_ELLIPSOID 0x00000080
#define GPS_VALID_POSITION_DILUTION_OF_PRECISION 0x00000100
#define GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION 0x00000200
#define GPS_VALID_VERTICAL_DILUTION_OF_PRECISION 0x00000400
#define GPS_VALID_SATELLITE_COUNT 0x00000800
#define GPS_VALID_SATELLITES_USED_PRNS 0x00001000
#define GPS_VALID_SATELLITES_IN_VIEW 0x00002000
#define GPS_VALID_SATELLITES_IN_VIEW_PRNS 0x00004000
#define GPS_VALID_SATELLITES_IN_VIEW_ELEVATION 0x00008000
#define GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH 0x00010000
#define GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO 0x00020000

// dwFlags of GPS_POSITION.
#define GPS_DATA_FLAGS_HARDWARE_OFF 0x00000001

// Fix quality, type and selection (32-bit values in the record).
#define GPS_FIX_QUALITY_UNKNOWN 0
#define GPS_FIX_QUALITY_GPS 1
#define GPS_FIX_QUALITY_DGPS 2
#define GPS_FIX_UNKNOWN 0
#define GPS_FIX_2D 1
#define GPS_FIX_3D 2
#define GPS_FIX_SELECTION_UNKNOWN 0
#define GPS_FIX_SELECTION_AUTO 1
#define GPS_FIX_SELECTION_MANUAL 2

struct GPS_POSITION {
  DWORD dwVersion;
  DWORD dwSize;
  DWORD dwValidFields;
  DWORD dwFlags;
  SYSTEMTIME stUTCTime;
  double dblLatitude;   // degrees, north positive
  double dblLongitude;  // degrees, east positive
  float flSpeed;        // knots
  float flHeading;      // degrees
  double dblMagneticVariation;
  float flAltitudeWRTSeaLevel;   // metres
  float flAltitudeWRTEllipsoid;  // metres
  DWORD FixQuality;
  DWORD FixType;
  DWORD SelectionType;
  float flPositionDilutionOfPrecision;
  float flHorizontalDilutionOfPrecision;
  float flVerticalDilutionOfPrecision;
  DWORD dwSatelliteCount;
  DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
  DWORD dwSatellitesInView;
  DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
};
using PGPS_POSITION = GPS_POSITION*;

struct GPS_DEVICE {
  DWORD dwVersion;
  DWORD dwSize;
  DWORD dwServiceState;
  DWORD dwDeviceState;
  FILETIME ftLastDataReceived;
  WCHAR szGPSDriverPrefix[GPS_MAX_PREFIX_NAME];
  WCHAR szGPSMultiplexPrefix[GPS_MAX_PREFIX_NAME];
  WCHAR szGPSFriendlyName[GPS_MAX_FRIENDLY_NAME];
};
using PGPS_DEVICE = GPS_DEVICE*;

static_assert(sizeof(GPS_POSITION) == 344, "GPS_POSITION version 1 is 344 bytes");
static_assert(sizeof(GPS_DEVICE) == 216, "GPS_DEVICE version 1 is 216 bytes");

// Opens the driver for this program. `newLocationData` is set whenever the receiver reports, `deviceStateChange`
// whenever its service state changes (either may be null). Null on failure, with the last error set.
// Differs from Win32: a device name and flags are not supported (ERROR_NOT_SUPPORTED).
PLATFORM_API HANDLE GPSOpenDevice(HANDLE newLocationData, HANDLE deviceStateChange, LPCWSTR deviceName, DWORD flags);
// Closes a handle of GPSOpenDevice: ERROR_SUCCESS, or ERROR_INVALID_HANDLE.
PLATFORM_API DWORD GPSCloseDevice(HANDLE device);
// The latest position. dwVersion must be GPS_VERSION_1 and dwSize sizeof(GPS_POSITION) (else
// ERROR_INVALID_PARAMETER). Only what the receiver reported within `maximumAgeMs` is marked valid; with nothing
// that recent the answer is still ERROR_SUCCESS with no valid fields. `flags` must be 0.
PLATFORM_API DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAgeMs, DWORD flags);
// The receiver's state: dwVersion GPS_VERSION_1 and dwSize sizeof(GPS_DEVICE), else ERROR_INVALID_PARAMETER.
PLATFORM_API DWORD GPSGetDeviceState(GPS_DEVICE* device);
