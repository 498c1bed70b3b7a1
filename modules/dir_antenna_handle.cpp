// The directional antenna handle on bus 1 (registers in
// platform/devio/module_requests.h).
#include <cstring>

#include "hwdriver/i2c.h"
#include "modules/hwd_module.h"
#include "platform/devio/module_requests.h"

namespace {

constexpr tsI2C_DEVICES kHandle = {modreq::kDirAntennaBus, modreq::kDirAntennaAddress};

// Writes the number of the first register, then reads count bytes from there on.
bool ReadRegisters(uint8_t first, uint8_t* out, uint16_t count) {
  int32_t writeResult = 0, readResult = 0;
  return I2C_WriteRead(kHandle, &first, 1, &writeResult, out, count, &readResult) == RC_OK;
}

// High byte first, in signed tenths: 0xFF 0x9C is -100 and gives -10.0. Without the 16-bit cast it
// would read as 6543.6.
float Signed(const uint8_t* p) {
  return static_cast<float>(static_cast<int16_t>((p[0] << 8) | p[1])) / 10.0f;
}

}  // namespace

eReturnCode ANTHANDLE_GetCompassData(sCOMPASS_DATA* data) {
  if (!data) return RC_ARGUMENT;
  uint8_t r[6];
  if (!ReadRegisters(modreq::kRegHeading, r, sizeof r)) return RC_DEVICE;
  const uint32_t tenths = (static_cast<uint32_t>(r[0]) << 8) | r[1];
  // Headings run from 0 to 359.9 degrees; a larger value is refused before data is touched.
  if (tenths >= 3600) return RC_OUT_OF_LIMITS;
  data->rfHeading = static_cast<float>(tenths) / 10.0f;
  data->rfPitch = Signed(r + 2);
  data->rfRoll = Signed(r + 4);
  return RC_OK;
}

eReturnCode ANTHANDLE_GetAntID_ButtonData(sANT_ID_DATA* id, sBUTTON_DATA* buttons) {
  if (!id && !buttons) return RC_ARGUMENT;
  // Identifier and buttons are neighbours: one transfer reads what is asked.
  const uint8_t first = id ? modreq::kRegId : modreq::kRegButtonCount;
  // The read runs from the first register wanted to the end of the last part wanted, so an
  // identifier alone stops before the button count.
  const uint16_t count =
      static_cast<uint16_t>((buttons ? modreq::kRegButtons + 2 : modreq::kRegButtonCount) - first);
  // Sized as if reading from register 0, so either starting register fits.
  uint8_t r[modreq::kRegButtons + 2];
  if (!ReadRegisters(first, r, count)) return RC_DEVICE;
  if (id) std::memcpy(id->abId, r, 2);
  if (buttons) {
    // The button count lies at offset 0 when only buttons were read, and further in when the
    // identifier came first.
    const uint8_t* b = r + (modreq::kRegButtonCount - first);
    buttons->abData[0] = b[0];
    buttons->abData[1] = b[1];
    buttons->abData[2] = b[2];
  }
  return RC_OK;
}
