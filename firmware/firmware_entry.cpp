#include "firmware/firmware_entry.h"

#include "common/global_parameters.h"
#include "common/paths.h"
#include "datalogger/dev_config.h"
#include "datalogger/stores.h"
#include "diagnostics/diag.h"
#include "firmware/status_leds.h"
#include "firmware/syschecker.h"
#include "hwdriver/fpga.h"
#include "hwdriver/hwd_init.h"
#include "hwdriver/i2c.h"
#include "modules/gui_log.h"
#include "modules/hwd_module.h"
#include "modules/module_threads.h"
#include "modules/rtdb.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/invalid_parameter.h"
#include "platform/kernel/thread_priority.h"
#include "platform/text/format.h"

namespace {

// Run-time parameters of the power cycle (the shell applies the same file
// after the product's parameter files; both programs must agree on them).
constexpr const char16_t* kParameterOverrideFile = u"\\Windows\\ParamOverride.ini";

void InitLibraries() {
  I2C_Init(2);
  I2C_SetFrequency(2, 100000);
  DL_UpdateDevConfIniFilesToEEprom(false);
  char16_t productId[15] = {};
  DL_GetProductName(productId, 15);
  COMMON_ReadInDeviceGlobalParameters(productId);
  // Applied after the product's own parameters, so that a value set in this file has the last
  // word.
  if (plat::fs::Exists(kParameterOverrideFile)) COMMON_ApplyParameterFile(kParameterOverrideFile);
  char16_t root[260] = {};
  COMMON_GetRootPath(root, 260);
  DIAG_Init(root, g_wstrDL_LogFiles_DIRNAME);
}

void FormatRemoteStartMessage(const tsSYSTEM_DATA* sys) {
  plat::Format(RCS_wstrStartMsg, 80, u"%s-%s", plat::FieldView(sys->wstrIdentification1),
               plat::FieldView(sys->wstrIdentification2));
}

// Without g_bEXECUTE_FPGA_DOWNLOAD neither branch runs. A failed query counts as not loaded, and
// g_bENFORCE_FPGA_DOWNLOAD repeats the download even when the query reports a loaded program.
void DecideFpgaDownload() {
  if (!g_bEXECUTE_FPGA_DOWNLOAD) return;
  bool loaded = false;
  const bool asked = FPGA_IsProgDownloadOK(&loaded) == RC_OK;
  if (!asked || !loaded || g_bENFORCE_FPGA_DOWNLOAD) {
    char16_t path[260] = {};
    COMMON_GetApplicationPath(path, 260);
    plat::AppendBounded(path, 260, plat::FieldView(g_wstrFPGA_CODE_FILE_NAME));
    FPGA_Download(path);
  } else {
    FPGA_SetParaDefault(false);
  }
}

// The error list as it stands once the modules are initialised: the LEDs
// tell a set error flag by one blink group per active entry.
void ShowStartState(const tsSYSTEM_DATA* sys) {
  RTDB_LockSystemData();
  // Works on a copy because blinking sleeps for seconds, and holding the lock that long would
  // stall the running threads.
  const sERROR_LIST errors = sys->sErrors;
  RTDB_UnlockSystemData();
  if (!errors.bErrorFlag) {
    SetStatusLeds(1, 0);
    return;
  }
  // ulCount is bounded before it serves as an index into asEntries.
  const uint32_t count = errors.ulCount < kRTDB_MAX_ERRORS ? errors.ulCount : kRTDB_MAX_ERRORS;
  // One active entry with a blink count of 2 takes 3 x (2 x 600 + 3000) = 12600 ms.
  for (uint32_t i = 0; i < count; ++i)
    if (errors.asEntries[i].bActive)
      BlinkStatusLeds(errors.asEntries[i].ulBlinkCount, FIRMWARE_ERROR_BLINK_REPEATS,
                      FIRMWARE_ERROR_BLINK_PAUSE_MS, FIRMWARE_ERROR_BLINK_HALF_PERIOD_MS);
}

void PowerOff() {
  plat::devio::KeyEvent(plat::devio::kVirtualKeyPowerOff, plat::devio::kKeyEventSilent);
  plat::devio::KeyEvent(plat::devio::kVirtualKeyPowerOff,
                        plat::devio::kKeyEventSilent | plat::devio::kKeyEventKeyUp);
}

}  // namespace

void InvalidParameterHandler(const char16_t* /*expression*/, const char16_t* /*function*/,
                             const char16_t* /*file*/, uint32_t /*line*/, uintptr_t /*reserved*/) {
  CGUILog::Write(u"Error invalid_parameter_handler_Ulmix");
}

void FIRMWARE_GetThreadTable(sMODULE_THREAD (&table)[MODULE_THREAD_COUNT]) {
  table[MODULE_THREAD_DC] = {DC_MainProc, 239, true};
  table[MODULE_THREAD_MRT] = {MRT_MainProc, 245, true};
  table[MODULE_THREAD_MC] = {MC_MainProc, 254, true};
  // The slot is filled even without a GUI, since the table is indexed by eMODULE_THREAD; Start
  // skips an entry whose create is false.
  table[MODULE_THREAD_GUI] = {GUI_MainProc, 245, !g_bNO_GUI};
  table[MODULE_THREAD_SYSCHECKER] = {SYSCHECKER_MainProc, 242, true};
}

int FirmwareEntry(void* instance) {
  // An empty creator makes CModuleThreads::Start use plat::Thread::Create.
  return FirmwareEntry(instance, {});
}

int FirmwareEntry(void* instance, const MODULE_THREAD_CREATOR& createThread) {
  const tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  plat::SetInvalidParameterHandler(InvalidParameterHandler);

  InitLibraries();
  // The file stores stay open for the whole run: the system checker's
  // clean-up removes marked records from them and the modules record into
  // them. Opening them computes the functionality flags, which decide
  // whether the checker gets its clean-up entry.
  DL_OpenStores();
  HWD_Init();
  HWD_AudioInit();
  SetStatusLeds(0, 1);

  HWD_CheckFWUpdate();
  DC_Init(false);
  MRT_Init();
  FormatRemoteStartMessage(sys);
  RCS_Init();
  SYSCHECKER_Init();
  if (!g_bNO_GUI) GUI_Init(instance);

  DecideFpgaDownload();
  FPGA_CheckDefaultValues();

  sMODULE_THREAD table[MODULE_THREAD_COUNT];
  FIRMWARE_GetThreadTable(table);
  CModuleThreads threads;
  threads.Start(table, createThread);
  plat::SetCurrentThreadPriority(FIRMWARE_MAIN_THREAD_PRIORITY);

  ShowStartState(sys);
  threads.WaitForAll();
  // Before the modules are released: a restart ends the process there.
  DL_CloseStores();

  SetStatusLeds(1, 1);
  RCS_Deinit();
  MRT_Release();
  DC_Release();
  HWD_Deinit();
  HWD_AudioDeinit();
  if (g_bEXECUTE_POWER_OFF) PowerOff();
  return 0;
}
