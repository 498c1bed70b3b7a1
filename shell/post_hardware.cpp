// Slot 1 of the self test: supplies, DDC, FPGA, RF board PLLs, buffer battery.
#include "common/global_parameters.h"
#include "common/paths.h"
#include "diagnostics/log.h"
#include "hwdriver/battery.h"
#include "hwdriver/ddc.h"
#include "hwdriver/fpga.h"
#include "hwdriver/gpio.h"
#include "hwdriver/hwd_init.h"
#include "hwdriver/rf_board.h"
#include "hwdriver/voltage_test.h"
#include "platform/kernel/clock.h"
#include "platform/text/text.h"
#include "shell/post.h"
#include "shell/post_console.h"

namespace {

constexpr int kSlot = SLOT_HARDWARE;
constexpr uint16_t kDdcBaseSetup = 46;
constexpr uint32_t kSettleMs = 10;
constexpr float kLithiumMinVolts = 2.3f;

struct sPLL_CHECK {
  uint8_t band;
  double frequencyHz;
  uint8_t expectedStates;
  const char16_t* message;
};
// The states are compared exactly, so an extra bit fails like a missing one: 0x0D has bit 1 clear,
// and reading 0x0F at 6 GHz is an error.
constexpr sPLL_CHECK kPllChecks[] = {{2, 3040000000.0, 0x0F, u"Error PLL locked BandB 0x%X"},
                                     {3, 6000000000.0, 0x0D, u"Error PLL locked BandC 0x%X"}};

eReturnCode Fail(eReturnCode code, int32_t step) {
  return POST_Fail(kSlot, code, step);
}

// Without a trace log the line is dropped; the failure still reaches the slot through Fail.
template <class... A>
void Trace(plat::WStringView format, const A&... args) {
  if (pGlobalTraceLog) pGlobalTraceLog->WriteLine(format, args...);
}

// The supply test needs the GPS supply on; it is left as it was found.
eReturnCode RunVoltageTest() {
  // A pin that is not found only skips the switching; the supplies are tested all the same.
  sGPIO_PIN_DEF* gpsPower = GPIODEF_Find(u"GPS_PWR");
  bool switchedOn = false;
  if (gpsPower) {
    GPIODEF_PinGet(gpsPower);
    if (gpsPower->value == 0) {
      gpsPower->value = 1;
      GPIODEF_PinSet(gpsPower);
      switchedOn = true;
    }
  }
  // The result is held back so that a failed test also passes through the switching off below.
  const eReturnCode rc = HWD_VoltageTest();
  if (switchedOn) {
    gpsPower->value = 0;
    GPIODEF_PinSet(gpsPower);
  }
  return rc;
}

eReturnCode CheckPllLocks() {
  uint8_t savedBand = 0;
  double savedFrequency = 0.0;
  // The loop retunes the board, so the band and frequency in use are read first and set again
  // after both checks.
  RF_BandGet(&savedBand);
  RF_FrequencyGet(&savedFrequency);
  for (const sPLL_CHECK& check : kPllChecks) {
    RF_BandSet(check.band);
    RF_FrequencySet(check.frequencyHz);
    plat::Sleep(kSettleMs);
    uint8_t states = 0;
    if (const eReturnCode rc = RF_PllStatesGet(&states); rc != RC_OK) {
      Trace(u"Error RF_PllStatesGet %d", static_cast<int32_t>(rc));
      return Fail(rc, STEP_RF_ACCESS);
    }
    if (states != check.expectedStates) {
      Trace(check.message, states);
      return Fail(RC_GENERAL, STEP_RF_FUNCTION);
    }
  }
  RF_BandSet(savedBand);
  RF_FrequencySet(savedFrequency);
  return RC_OK;
}

}  // namespace

// The steps run in a fixed order and the first failure ends the check, leaving the later ones
// untested. Fail notes the code and step; clearing the slot's passed flag is left to POST_Run.
eReturnCode POST_CheckHardware() {
  g_abSelfTestRun[kSlot].store(true);
  CPostConsoleStep step;

  step.Begin(u"\n\r   HW Init          ");
  if (const eReturnCode rc = HWD_Init(); rc != RC_OK) return Fail(rc, STEP_HW_INIT);
  step.Ok();

  step.Begin(u"\n\r   Voltage Test     ");
  if (const eReturnCode rc = RunVoltageTest(); rc != RC_OK) return Fail(rc, STEP_VOLTAGE_TEST);
  step.Ok();

  step.Begin(u"\n\r   DDC Test         ");
  if (const eReturnCode rc = DDC_Test(u"\\windows\\"); rc != RC_OK) return Fail(rc, STEP_DDC_TEST);
  step.Ok();

  step.Begin(u"\n\r   DDC Base Setup   ");
  if (const eReturnCode rc = DDC_SetBaseSetup(kDdcBaseSetup); rc != RC_OK) return Fail(rc, STEP_DDC_INIT);
  plat::Sleep(kSettleMs);
  // Phase 2 turns this slot's text from "Checking" to "Loading"; 40 lies between the 20 and 60
  // that POST_Run sets around this check.
  g_usSelfTestPhase.store(2);
  g_ulSelfTestPercent.store(40);
  step.Ok();

  step.Begin(u"\n\r   FPGA Download    ");
  if (g_bEXECUTE_FPGA_DOWNLOAD) {
    char16_t path[260] = {};
    COMMON_GetApplicationPath(path, 260);
    plat::AppendBounded(path, 260, plat::FieldView(g_wstrFPGA_CODE_FILE_NAME));
    // Whatever went wrong in the download, the start-up of the FPGA failed.
    if (FPGA_Download(path) != RC_OK) return Fail(RC_FPGA_START, STEP_FPGA_DOWNLOAD);
    step.Ok();
  }

  step.Begin(u"\n\r   RF board Test    ");
  // Returned without Fail, because CheckPllLocks has already recorded whether access or function
  // failed; a second record would overwrite that step.
  if (const eReturnCode rc = CheckPllLocks(); rc != RC_OK) return rc;
  step.Ok();

  step.Begin(u"\n\r   FPGA Test        ");
  // The defaults are set and given time to settle before they are checked.
  FPGA_SetParaDefault(false);
  plat::Sleep(kSettleMs);
  if (const eReturnCode rc = FPGA_CheckDefaultValues(); rc != RC_OK) return Fail(rc, STEP_FPGA_TEST);
  step.Ok();

  if (g_bLITHIUM_BATTERY_BUILD_IN) {
    step.Begin(u"\n\r   Li BAT           ");
    float volts = 0.0f;
    if (const eReturnCode rc = HWD_ReadLiBattery(&volts); rc != RC_OK) return Fail(rc, STEP_BUFFER_BATTERY);
    // The limit itself passes: 2.3f is accepted, while 2.2 V gives RC_BATTERY_LOW.
    if (volts < kLithiumMinVolts) return Fail(RC_BATTERY_LOW, STEP_BUFFER_BATTERY);
    step.Ok();
  }

  g_awstrSelfTestComment[kSlot][0] = u'\0';
  return RC_OK;
}
