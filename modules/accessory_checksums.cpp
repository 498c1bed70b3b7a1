// The accessories' checksums: the 32-bit sum of the identity block at the
// start of each accessory's EEPROM. Nothing plugged (or a part that does not
// answer) is 0; an accessory whose block happens to sum to 0 is reported as
// 0xFFFFFFFF so that it never reads as "nothing attached".
#include "hwdriver/checksum.h"
#include "hwdriver/eeprom.h"
#include "modules/hwd_module.h"
#include "platform/devio/module_requests.h"

namespace {

uint32_t IdentityChecksum(const sI2C_DEVICES_DEF& part) {
  uint8_t block[modreq::kAccessoryIdentityBytes];
  if (EEPROM_Read(&part, 0, sizeof block, block, sizeof block) != RC_OK) return 0;
  const uint32_t sum = CalcChecksum32(block, sizeof block);
  return sum != 0 ? sum : 0xFFFFFFFFu;
}

}  // namespace

uint32_t NDEV_GetAutoAntennaChecksum() {
  return IdentityChecksum(sAntennaEeprom);
}
uint32_t NDEV_GetAutoCableChecksum() {
  return IdentityChecksum(sCableEeprom);
}
uint32_t NDEV_GetAutoActiveAntennaHandleChecksum() {
  return IdentityChecksum(sAntHandleEeprom);
}
uint32_t NDEV_GetAutoExtDeviceChecksum() {
  return IdentityChecksum(sExtDeviceEeprom);
}
