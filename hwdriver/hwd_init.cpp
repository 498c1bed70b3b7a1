#include "hwdriver/hwd_init.h"

#include "hwdriver/ddc.h"
#include "hwdriver/ds1631.h"
#include "hwdriver/fpga.h"
#include "hwdriver/gpio.h"
#include "hwdriver/i2c.h"
#include "hwdriver/power_adc.h"
#include "hwdriver/rf_board.h"
#include "hwdriver/rotary_pwm.h"
#include "hwdriver/spi.h"
#include "hwdriver/uart_bridge.h"

namespace {

constexpr uint32_t kBusFrequencyHz[3] = {100000, 100000, 300000};

}  // namespace

eReturnCode HWD_Init() {
  bool failed = false;
  auto count = [&failed](eReturnCode rc) { failed |= rc != RC_OK; };

  count(ROT_Configure());

  count(FPGA_OpenChannel());
  count(DDC_OpenChannel());
  count(PMI_Open());
  count(PWM_Open());
  count(GPIO_Open());
  count(SPI_Open());

  for (uint8_t bus = 1; bus <= 3; ++bus) {
    count(I2C_Init(bus));
    count(I2C_SetFrequency(bus, kBusFrequencyHz[bus - 1]));
  }

  count(DS1631_ConfigSet(sMainboardTemp.device, sMainboardTemp.param1, sMainboardTemp.param2));
  count(DS1631_Command(sMainboardTemp.device, DS1631_CMD_START_CONVERT));

  count(RF_Init());

  // The base setup and the bridge are set up but not judged here: the self
  // test checks the DDC on its own, and the bridge lock exists from start.
  DDC_SetBaseSetup(1);
  BRIDGE_Init();

  return failed ? RC_DEVICE : RC_OK;
}

void HWD_Close() {
  FPGA_CloseChannel();
  DDC_CloseChannel();
  for (uint8_t bus = 1; bus <= 3; ++bus) I2C_DeInit(bus);
  GPIO_Close();
  PMI_Close();
  SPI_Close();
  PWM_Close();
}
