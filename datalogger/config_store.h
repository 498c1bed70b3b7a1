// The configuration file store: the directory trees "ConfigFiles" (the
// firmware's measurement configuration) and "Device" (the device's own
// files) on the volume, and the files the shell itself deletes.
#pragma once

#include <cstdint>

#include "common/return_code.h"

// out (260 characters) = volume, dir + "\" when given, subdir + "\" when
// given, then name + ext (or name alone when ext is null). Longer paths are cut.
void DL_BuildConfigPath(char16_t* out, const char16_t* dir, const char16_t* subdir, const char16_t* name,
                        const char16_t* ext);
// out = volume + dir + "\", then subdir + "\" when given.
void DL_BuildConfigDir(char16_t* out, const char16_t* dir, const char16_t* subdir);

// Creates the configuration root and the device directory (408 when either
// cannot be created and does not exist).
eReturnCode DL_CreateConfigDirs();
// One operation per further directory; 0 when created or already there.
eReturnCode DL_CreateRFboardDir();
eReturnCode DL_CreateAntennaDir();
eReturnCode DL_CreateCableDir();
eReturnCode DL_CreateServiceDir();
eReturnCode DL_CreateStandardDir();
eReturnCode DL_CreateMeasRoutineDir();
eReturnCode DL_CreateSetupDir();
eReturnCode DL_CreateDirAntennaDir();
eReturnCode DL_CreateExtDeviceDir();
eReturnCode DL_CreateTransmitterDir();

// The factory setup's deletions; always 0 (a missing file is not an error).
eReturnCode DL_DeleteDeviceSetupIni();
eReturnCode DL_DeleteLastPowerDownIni();
eReturnCode DL_DeleteDeviceSetupDat();
eReturnCode DL_DeleteDevConfigIni();
