// The hardware driver's firmware-only devices: audio, the firmware-update
// check, release, RF board temperature and the instrument's compass.
#include <atomic>

#include "hwdriver/ds1631.h"
#include "hwdriver/fpga.h"
#include "hwdriver/gpio.h"
#include "hwdriver/i2c.h"
#include "hwdriver/rf_board.h"
#include "modules/command_journal.h"
#include "modules/hwd_module.h"
#include "platform/kernel/clock.h"

void OperatingHoursEndSession();  // operating_hours.cpp

namespace {
std::atomic<bool> g_rfSensorStarted{false};
constexpr uint32_t kCompassMeasureMs = 6;  // the part's time from 'A' to a valid heading
}  // namespace

// The instrument has a buzzer only; nothing to set up on this hardware.
eReturnCode HWD_AudioInit() {
  return RC_OK;
}
eReturnCode HWD_AudioDeinit() {
  return RC_OK;
}

// Firmware updates are installed by the shell's maintenance; the modules only
// note that the check ran.
eReturnCode HWD_CheckFWUpdate() {
  modules::Journal("HWD_CheckFWUpdate: no update");
  return RC_OK;
}

eReturnCode HWD_Deinit() {
  OperatingHoursEndSession();
  FPGA_CloseChannel();
  GPIO_Close();
  for (uint8_t bus = 1; bus <= 3; ++bus) I2C_DeInit(bus);
  g_rfSensorStarted = false;
  return RC_OK;
}

eReturnCode RF_TempGet(float* temperature) {
  if (!temperature) return RC_ARGUMENT;
  // The sensor reads its power-on value until a conversion was started; the
  // RF board set-up starts it, but a firmware started on a board whose
  // set-up failed would otherwise report that value for good.
  if (!g_rfSensorStarted.exchange(true) &&
      DS1631_Command(kRF_TEMP_SENSOR, DS1631_CMD_START_CONVERT) != RC_OK) {
    g_rfSensorStarted = false;
    return RC_DEVICE;
  }
  float t = 0;
  const eReturnCode rc = DS1631_TempGet(kRF_TEMP_SENSOR, &t);
  if (rc != RC_OK) return rc;
  *temperature = t;
  return RC_OK;
}

eReturnCode HMC6352_Data(float* heading) {
  if (!heading) return RC_ARGUMENT;
  const uint8_t measure = 'A';
  int32_t result = 0;
  if (I2C_Write(sCompass.device, &measure, 1, &result) != RC_OK) return RC_DEVICE;
  plat::Sleep(kCompassMeasureMs);
  uint8_t raw[2] = {};
  if (I2C_Read(sCompass.device, raw, 2, &result) != RC_OK) return RC_DEVICE;
  const uint32_t tenths = (static_cast<uint32_t>(raw[0]) << 8) | raw[1];
  if (tenths >= 3600) return RC_OUT_OF_LIMITS;
  *heading = static_cast<float>(tenths) / 10.0f;
  return RC_OK;
}
