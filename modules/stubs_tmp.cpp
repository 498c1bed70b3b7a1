// Interim bodies, replaced file by file.
#include "modules/dl_module.h"
#include "modules/gps.h"
#include "modules/gui_log.h"
#include "modules/hwd_module.h"
#include "modules/module_threads.h"
#include "modules/rtdb.h"
#include "modules/rtdb_commands.h"
#include "platform/kernel/clock.h"
#include <atomic>

namespace { std::atomic<bool> g_quit{false}; std::atomic<int> g_running{0};
// Shared body of the four MainProc threads. Each counts itself in, then polls g_quit between
// sleeps. The atomic decrement lets just the thread that brings the count to zero set
// bCheckerStop: with four inside, the results are 3, 2, 1, 0, and the last one writes the flag.
uint32_t RunUntilQuit() { ++g_running; while (!g_quit.load()) plat::Sleep(10);
  if (--g_running == 0) RTDB_GetPresentationStatusPtr()->bCheckerStop = true; return 0; } }

// Static storage starts zeroed, so this reads as an empty string until written; it holds 79
// characters plus the terminator.
char16_t RCS_wstrStartMsg[80];
void RTDBSend_StartBlock_Cmd() {}
void RTDBSend_EndBlock_Cmd() {}
void RTDBSend_NewAutoAntenna_Cmd() {}
void RTDBSend_NoAutoAntenna_Cmd() {}
void RTDBSend_NewAutoCable_Cmd() {}
void RTDBSend_NoAutoCable_Cmd() {}
void RTDBSend_NewDirAntenna_Cmd() {}
void RTDBSend_NewAutoExtDevice_Cmd() {}
void RTDBSend_NoAutoExtDevice_Cmd() {}
void RTDBSend_NewAutoActiveAntennaHandle_Cmd() {}
void RTDBSend_NoAutoActiveAntennaHandle_Cmd() {}
void RTDBSend_MeasRoutineExit_Cmd() {}
void RTDBSend_CSStop_Cmd() {}
void RTDBSend_TCSStop_Cmd() {}
// Sets the flag and returns without waiting; each loop notices it after its current sleep. Nothing
// here clears it, so a MainProc entered later returns without sleeping.
void RTDBSend_QuitCmd() { g_quit = true; }
eReturnCode DC_Init(bool) { return RC_OK; }
eReturnCode MRT_Init() { return RC_OK; }
eReturnCode RCS_Init() { return RC_OK; }
eReturnCode GUI_Init(plat::HINSTANCE) { return RC_OK; }
uint32_t DC_MainProc(void*) { return RunUntilQuit(); }
uint32_t MRT_MainProc(void*) { return RunUntilQuit(); }
uint32_t MC_MainProc(void*) { return RunUntilQuit(); }
uint32_t GUI_MainProc(void*) { return RunUntilQuit(); }
void RCS_Deinit() {}
void MRT_Release() {}
void DC_Release() {}
eReturnCode HWD_AudioInit() { return RC_OK; }
eReturnCode HWD_AudioDeinit() { return RC_OK; }
eReturnCode HWD_CheckFWUpdate() { return RC_OK; }
eReturnCode HWD_Deinit() { return RC_OK; }
// Reports RC_OK yet writes neither output, so callers keep whatever values they passed in.
eReturnCode HWD_RefreshOperationHours(uint32_t*, uint32_t*) { return RC_OK; }
// Fails without writing the float; check the return code before using it.
eReturnCode RF_TempGet(float*) { return RC_DEVICE; }
eReturnCode HMC6352_Data(float*) { return RC_DEVICE; }
eReturnCode ANTHANDLE_GetCompassData(sCOMPASS_DATA*) { return RC_DEVICE; }
eReturnCode ANTHANDLE_GetAntID_ButtonData(sANT_ID_DATA*, sBUTTON_DATA*) { return RC_DEVICE; }
// Constant, so comparing two successive results never shows a change.
uint32_t NDEV_GetAutoAntennaChecksum() { return 0; }
uint32_t NDEV_GetAutoCableChecksum() { return 0; }
uint32_t NDEV_GetAutoActiveAntennaHandleChecksum() { return 0; }
uint32_t NDEV_GetAutoExtDeviceChecksum() { return 0; }
bool CalcAvgGradient(float, float*, float*, float*, uint32_t*) { return false; }
void ResetAvgGradient(uint32_t) {}
// The state queries fail with their outputs untouched, although GPS_PowerOn and GPS_Start report
// RC_OK.
eReturnCode GPS_DetectPin(bool*) { return RC_DEVICE; }
eReturnCode GPS_IsPowerOn(bool*) { return RC_DEVICE; }
eReturnCode GPS_PowerOn(bool) { return RC_OK; }
eReturnCode GPS_Start() { return RC_OK; }
eReturnCode GPS_Stop() { return RC_OK; }
eReturnCode GPS_DetectChip(char16_t*, uint32_t) { return RC_DEVICE; }
eReturnCode GPS_GetLocationData(sDL_GPS*, uint32_t) { return RC_DEVICE; }
bool GPS_LogGpsFileCheck(const char16_t*) { return false; }
void GPS_LogGpsStateSet(bool) {}
void GPS_LogGpsDeinit() {}
// Returns RC_OK without reading or keeping the settings.
eReturnCode DL_SetDevSettings(const sDEVICE_SETTINGS*) { return RC_OK; }
void CGUILog::WriteText(const char16_t*) {}
