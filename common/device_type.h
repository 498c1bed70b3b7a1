// The device type, selected by the product's family prefix in the variants
// file and set at the end of COMMON_ReadInDeviceGlobalParameters.
#pragma once

#include <cstdint>

enum eDeviceType : int32_t {
  DEVICE_UNKNOWN = 0,
  DEVICE_KMW = 1,
  DEVICE_QTA = 2,
  DEVICE_TOV = 3,
};
static_assert(sizeof(eDeviceType) == 4, "g_eDeviceType is a 32-bit global");

extern eDeviceType g_eDeviceType;

// The type a prefix stands for: exact, case-sensitive "KMW", "QTA", "TOV";
// anything else is DEVICE_UNKNOWN.
eDeviceType COMMON_DeviceTypeFromPrefix(const char16_t* prefix);
