// The start modes and version texts of the shell, read once from the
// platform key "_WINCE_Platform" at start.
#pragma once

#include <cstddef>
#include <cstdint>

enum eAppMode : int32_t {
  APPMODE_NORMAL = 0,
  APPMODE_APPLICATION = 1,
  APPMODE_SHELL = 2,
  APPMODE_SERVICE = 3,
  APPMODE_DEBUG = 4,
  APPMODE_DIAG = 5,
  APPMODE_UPDATE = 6,
};

enum eUsbMode : int32_t {
  USBMODE_NONE = 0,
  USBMODE_ULMIX = 1,
  USBMODE_ACTIVESYNC = 2,
};

// Texts are wide fields of the given size in characters (terminator included).
// A registry text that does not fit its field keeps the preset: a cut mode
// name would be a different (unknown) mode anyway.
void ReadStartMode(char16_t* appText, size_t appTextSize, char16_t* usbText, size_t usbTextSize,
                   eUsbMode* usbMode, eAppMode* appMode);
void ReadOSVersion(char16_t* text, size_t size);
void ReadBLVersion(char16_t* text, size_t size);
void GetFirmwareVersion(char16_t* text, size_t size);

// The mapping of the registry texts (exact, case-sensitive).
eAppMode AppModeFromText(const char16_t* text);
eUsbMode UsbModeFromText(const char16_t* text);
