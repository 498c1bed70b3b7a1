// Shell-wide state filled by ShellMain before any other thread exists and
// read-only afterwards (except g_bPowerOffAtEnd, which other threads set).
#pragma once

#include <atomic>

#include "hwdriver/device_identity.h"
#include "shell/start_mode.h"

constexpr size_t kSHELL_TEXT_SIZE = 30;  // identity, version and mode fields

extern eAppMode g_eAppMode;
extern eUsbMode g_eUsbMode;
extern char16_t g_wstrAppMode[kSHELL_TEXT_SIZE];
extern char16_t g_wstrUsbMode[kSHELL_TEXT_SIZE];
extern char16_t g_wstrOSVersion[kSHELL_TEXT_SIZE];
extern char16_t g_wstrBLVersion[kSHELL_TEXT_SIZE];
extern char16_t g_wstrFWVersion[kSHELL_TEXT_SIZE];
extern char16_t g_wstrProductName[kSHELL_TEXT_SIZE];
extern char16_t g_wstrSerialNo[kSHELL_TEXT_SIZE];
extern char16_t g_wstrCalDate[kSHELL_TEXT_SIZE];
extern std::atomic<bool> g_bPowerOffAtEnd;

// The shell's copy of the EEPROM identity record.
extern sDEVICE_IDENTITY g_sShellDeviceIdentity;
// What the shell shows when the EEPROM holds no valid identity: "-----" in
// the text fields, "BASE" as product name, dates 1.1.1.
const sDEVICE_IDENTITY& SHELL_DefaultIdentity();
// Fills the shell's identity copy from the EEPROM (the default on any error)
// and formats g_wstrCalDate, g_wstrProductName and g_wstrSerialNo from it.
void SHELL_PrepareIdentityTexts();
