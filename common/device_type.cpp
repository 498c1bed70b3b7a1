/*
 * Maps a product prefix to its device type by exact comparison; a null prefix gives
 * DEVICE_UNKNOWN, like unmatched text.
 */
#include "common/device_type.h"

#include <string_view>

eDeviceType g_eDeviceType = DEVICE_UNKNOWN;

eDeviceType COMMON_DeviceTypeFromPrefix(const char16_t* prefix) {
  if (!prefix) return DEVICE_UNKNOWN;
  const std::u16string_view p(prefix);
  if (p == u"KMW") return DEVICE_KMW;
  if (p == u"QTA") return DEVICE_QTA;
  if (p == u"TOV") return DEVICE_TOV;
  return DEVICE_UNKNOWN;
}
