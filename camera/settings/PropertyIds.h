// Numbers of the camera settings and the scopes in which they are read and written.
#pragma once

#include <cstdint>

// The numbered 32-bit settings; each is a REG_DWORD under HKLM "Software\Pelmora\Camera" named as the constant.
enum PropertyId : uint32_t {
  PROPERTY_GEN_SELF_TIMER = 0,
  PROPERTY_GEN_AUTO_REVIEW = 1,
  PROPERTY_GEN_SAVE_TO = 2,
  PROPERTY_GEN_GPS = 3,
  PROPERTY_GEN_RESET_FILE_NUMBER = 4,
  PROPERTY_GEN_RESET = 5,
  PROPERTY_PHOTO_ASPECT_RATIO = 6,
  PROPERTY_PHOTO_PICTURE_SIZE = 7,
  PROPERTY_PHOTO_QUALITY = 8,
  PROPERTY_PHOTO_SCENES = 9,
  PROPERTY_PHOTO_FOCUS = 10,
  PROPERTY_PHOTO_SHOOT_MODE = 11,
  PROPERTY_PHOTO_LIGHT = 12,
  PROPERTY_PHOTO_WHITE_BALANCE = 13,
  PROPERTY_PHOTO_EFFECT = 14,
  PROPERTY_PHOTO_SHUTTER_SOUND = 15,
  PROPERTY_PHOTO_TIME_DATE = 16,
  PROPERTY_VIDEO_ASPECT_RATIO = 17,
  PROPERTY_VIDEO_EFFECT = 18,
  PROPERTY_VIDEO_RESOLUTION = 19,
  PROPERTY_VIDEO_WHITE_BALANCE = 20,
  PROPERTY_VIDEO_MIC = 21,
  PROPERTY_VIDEO_SCENE = 22,
  PROPERTY_VIDEO_SHOOT_MODE = 23,
  PROPERTY_VIDEO_FOCUS = 24,
  PROPERTY_VIDEO_LIGHT = 25,
  PROPERTY_INTERNAL_DCIM_NUM_PHOTOS = 26,
  PROPERTY_INTERNAL_DCIM_NUM_VIDEOS = 27,
  PROPERTY_EXTERNAL_DCIM_NUM = 28,
  PROPERTY_MODE = 29,
  PROPERTY_SOURCE_CAMERA = 30,
  PROPERTY_PHOTO_MENU_LAST_ACCESS = 31,
  PROPERTY_VIDEO_MENU_LAST_ACCESS = 32,
  PROPERTY_EV = 33,
  PROPERTY_PHOTO_FRONT_CAMERA_PICTURE_SIZE = 34,
  PROPERTY_START_SETUP_STATE = 35,
  PROPERTY_MAX_MMS_SIZE = 36,
  PROPERTY_MAX_MMS_LENGTH = 37,
  PROPERTY_PHOTO_SCENE_FOCUS = 38,
  PROPERTY_VIDEO_SCENE_FOCUS = 39,
  PROPERTY_VIDEO_VGA_KBYTE_RATE = 40,
  PROPERTY_VIDEO_QVGA_KBYTE_RATE = 41,
  PROPERTY_VIDEO_FRAMERATE = 42,
  PROPERTY_MMS_RESTRICT_RESOLUTION = 43,
};

constexpr uint32_t kPropertyCount = 44;

// The two text settings (REG_SZ) beside the numbered ones: the camera folder names on phone memory and card.
enum TextPropertyId : uint32_t {
  PROPERTY_INTERNAL_CAMERA_DIRECTORY = 0,
  PROPERTY_EXTERNAL_CAMERA_DIRECTORY = 1,
};

// Which of a setting's two values an access concerns. Reads know Persistent and Session only.
enum class PropertyScope : uint32_t {
  Persistent = 0,            // the stored preference
  Session = 1,               // the value in use now (writes honour it for PROPERTY_EV only)
  SessionAndPersistent = 2,  // both values, applied to the camera
  SessionAndPersistentQuiet = 3,  // both values, not applied to the camera
};
