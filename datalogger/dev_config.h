// The device identity: the EEPROM identity record, imported at manufacture
// from "DevConfig.ini" in the device directory, and the product name the
// whole system keys its configuration on.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "hwdriver/device_identity.h"

// Imports DevConfig.ini into the EEPROM identity record when the EEPROM
// holds no valid identity and the file's "ProductName" names a variant;
// with deleteIni the file is deleted after a successful write.
void DL_UpdateDevConfIniFilesToEEprom(bool deleteIni);
// Reads the identity record into the process-wide identity and copies its
// product identifier into buffer (size characters, cut). The read's result:
// an invalid record gives the empty identifier with 414 or 418.
eReturnCode DL_GetProductName(char16_t* buffer, int32_t size);
// Fills record from DevConfig.ini; 407 when the file cannot be read.
eReturnCode DL_ReadDevConfIni(sDEVICE_IDENTITY* record);
// A copy of the process-wide identity (as the last DL_GetProductName read it).
void DL_GetDeviceIdentity(sDEVICE_IDENTITY* out);

// Parses DevConfig.ini text into record (dates first reset to 1.1.0); the
// fields DL_ReadDevConfIni fills, without the derived ones. For the tool and
// the fuzz target, which hand in bytes instead of an instrument file.
bool DL_ParseDevConfIni(const void* data, size_t size, sDEVICE_IDENTITY* record);
