/*
 * Runs the shell from process start to its end. ShellMain reads the start mode, starts the
 * libraries, collects the version and identity texts, and then boots either beside the main window
 * or on the console. The texts are globals that the boot and the window use, so they are filled
 * before the boot thread starts. A power-off is only requested during the run, through an atomic
 * flag, and carried out as the last step.
 */
#include "shell/shell_main.h"

#include "common/global_parameters.h"
#include "common/paths.h"
#include "datalogger/dev_config.h"
#include "diagnostics/diag.h"
#include "hwdriver/gpio.h"
#include "hwdriver/hwd_init.h"
#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/trace.h"
#include "shell/boot.h"
#include "shell/launcher.h"
#include "shell/screens/main_window.h"
#include "shell/shell_state.h"

namespace {

constexpr uint32_t kPowerOffDelayMs = 100;

}  // namespace

void SHELL_InitLibraries() {
  I2C_Init(2);
  I2C_SetFrequency(2, 100000);
  DL_UpdateDevConfIniFilesToEEprom(false);
  char16_t productId[15] = {};
  DL_GetProductName(productId, 15);
  // Needs the product name fetched just above, which selects the parameters to read.
  COMMON_ReadInDeviceGlobalParameters(productId);
  if (plat::fs::Exists(kSHELL_PARAMETER_OVERRIDE_FILE))
    COMMON_ApplyParameterFile(kSHELL_PARAMETER_OVERRIDE_FILE);
  char16_t root[260] = {};
  COMMON_GetRootPath(root, 260);
  DIAG_Init(root, g_wstrDL_LogFiles_DIRNAME);
}

namespace {

void SetLeds(uint32_t value) {
  // Both colours get the same value, so the two pins switch together.
  sLED_SR.value = value;
  sLED_SG.value = value;
  GPIODEF_PinSet(&sLED_SR);
  GPIODEF_PinSet(&sLED_SG);
}

}  // namespace

void RequestPowerOff() {
  g_bPowerOffAtEnd.store(true);
}

void SHELL_PowerOff() {
  if (sGPIO_PIN_DEF* lcEnable = GPIODEF_Find(u"LC_ENA")) {
    lcEnable->value = 1;
    GPIODEF_PinSet(lcEnable);
  }
  plat::Sleep(kPowerOffDelayMs);
  // Key down and key up together make one complete press.
  plat::devio::KeyEvent(plat::devio::kVirtualKeyPowerOff, plat::devio::kKeyEventSilent);
  plat::devio::KeyEvent(plat::devio::kVirtualKeyPowerOff,
                        plat::devio::kKeyEventSilent | plat::devio::kKeyEventKeyUp);
}

int ShellMain(void* instance) {
  g_eUsbMode = USBMODE_NONE;
  g_eAppMode = APPMODE_NORMAL;
  ReadStartMode(g_wstrAppMode, kSHELL_TEXT_SIZE, g_wstrUsbMode, kSHELL_TEXT_SIZE, &g_eUsbMode, &g_eAppMode);
  if (g_eUsbMode == USBMODE_ACTIVESYNC || (g_eUsbMode == USBMODE_ULMIX && g_eAppMode != APPMODE_APPLICATION))
    StartProcess(u"explorer.exe", nullptr);
  // Leaves before any library is started; the explorer may already be running by then.
  if (g_eAppMode == APPMODE_SHELL) return 2;

  // Cleared before the boot starts, so a request made during the boot is not lost.
  g_bPowerOffAtEnd.store(false);
  SHELL_InitLibraries();
  if (g_bNEW_LED_STATUS) {
    HWD_Init();
    SetLeds(0);
  }
  ReadBLVersion(g_wstrBLVersion, kSHELL_TEXT_SIZE);
  ReadOSVersion(g_wstrOSVersion, kSHELL_TEXT_SIZE);
  GetFirmwareVersion(g_wstrFWVersion, kSHELL_TEXT_SIZE);
  SHELL_PrepareIdentityTexts();
  if (g_bIMMEDIATELY_QUIT_ULMIX_SHELL) return 0;

  if (g_bULMIXSHELL_GUI_ON) {
    plat::NameThisThread("window thread");
    BOOT_StartThread();
    SHELL_RunMainWindow(instance);
  } else {
    plat::NameThisThread("console boot");
    CONSOLE_Boot();
  }
  SetLeds(1);
  // Debug mode ignores a requested power-off.
  if (g_eAppMode == APPMODE_DEBUG || !g_bPowerOffAtEnd.load()) return 0;
  SHELL_PowerOff();
  return 0;
}
