// The phone's own registry values that the camera reads but does not own, as a freshly set up phone holds them.
//
// These belong to the device, not to the camera: the phone's image carries them before the camera is ever
// installed. seedPlatformDefaults() writes every value of the table that is missing (values already present are
// left as they are), so that the device host can call it when it makes a fresh device folder and tests can call
// it on theirs. The camera itself never calls it.
#pragma once

#include <windows.h>

#include <cstdint>

struct PlatformDefault {
  enum class Root { LocalMachine, CurrentUser };
  Root root;
  const WCHAR* key;
  const WCHAR* name;
  DWORD type;           // REG_DWORD or REG_SZ
  uint32_t number;      // the REG_DWORD value
  const WCHAR* text;    // the REG_SZ value
};

inline constexpr PlatformDefault kPlatformDefaults[] = {
    // Display rotation: the slide-out keyboard is closed; the key manager sets CamAppActive while it runs.
    {PlatformDefault::Root::LocalMachine, u"System\\GDI\\Rotation", u"SlideKey", REG_DWORD, 0, nullptr},
    {PlatformDefault::Root::LocalMachine, u"System\\GDI\\Rotation", u"CamAppActive", REG_DWORD, 0, nullptr},
    // The storage card's folder name in the root of the file system.
    {PlatformDefault::Root::LocalMachine, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", REG_SZ, 0,
     u"Storage Card"},
    // Device management policy: 1 would forbid the camera.
    {PlatformDefault::Root::LocalMachine, u"System\\Pictures\\Camera\\OEM\\DisablingConditions", u"CSPValue",
     REG_DWORD, 0, nullptr},
    // The optical joystick is working; the camera switches it off while it runs.
    {PlatformDefault::Root::LocalMachine, u"Software\\Drivers\\OJ", u"DisableFunction", REG_DWORD, 0, nullptr},
    // Backlight control panel: automatic light detection on, brightness levels 0 to 10 on mains and battery.
    {PlatformDefault::Root::CurrentUser, u"ControlPanel\\BackLight", u"LightDetectOn", REG_DWORD, 1, nullptr},
    {PlatformDefault::Root::CurrentUser, u"ControlPanel\\BackLight", u"ACBrightness", REG_DWORD, 8, nullptr},
    {PlatformDefault::Root::CurrentUser, u"ControlPanel\\BackLight", u"Brightness", REG_DWORD, 5, nullptr},
    // System volume as the wave output takes it: both channels at full level.
    {PlatformDefault::Root::CurrentUser, u"ControlPanel\\Volume", u"Volume", REG_DWORD, 0xFFFFFFFFu, nullptr},
    // Messaging client: a clip may fill 95 percent of a message; the active connection profile "Operator" sends
    // over WAP 2.0 with messages of at most 300 KB (100 KB over WAP 1.x).
    {PlatformDefault::Root::LocalMachine, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\Capture", u"VideoFileRatio",
     REG_DWORD, 95, nullptr},
    {PlatformDefault::Root::LocalMachine, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1", u"DefaultSetting",
     REG_SZ, 0, u"Operator"},
    {PlatformDefault::Root::LocalMachine, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator",
     u"WapType", REG_DWORD, 1, nullptr},
    {PlatformDefault::Root::LocalMachine, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator",
     u"WAP1SendDefaultSize", REG_DWORD, 102400, nullptr},
    {PlatformDefault::Root::LocalMachine, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\Operator",
     u"WAP2SendDefaultSize", REG_DWORD, 307200, nullptr},
};

// Writes each missing value of kPlatformDefaults. Answers whether every value is present afterwards.
bool seedPlatformDefaults();
