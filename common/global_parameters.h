// The device global parameters: the system's switches, limits, paths and
// file names, as named process globals with built-in defaults. Each
// executable applies its product's common and device parameter files once at
// start (COMMON_ReadInDeviceGlobalParameters); from then on they are
// read-only. The name of each variable is also its key in a parameter file.
#pragma once

#include <cstdint>

// A date as the parameter files write it: day.month.two-digit year.
struct sDATE {
  uint16_t day;
  uint16_t month;
  uint16_t year;
};
static_assert(sizeof(sDATE) == 6, "sDATE is three 16-bit numbers");

// Applies the product's common and then device parameter file (named by the
// variants file, falling back to the product "unknown") and sets
// g_eDeviceType from the product's prefix.
void COMMON_ReadInDeviceGlobalParameters(const char16_t* productId);
// Applies one parameter file: keys of its unnamed section that name a
// parameter overwrite that parameter; everything else is ignored.
void COMMON_ApplyParameterFile(const char16_t* path);
// Puts every parameter back to its built-in default (tests, tools).
void COMMON_RestoreParameterDefaults();

extern char16_t g_wstrFIRMWARE_VERSION[21];
extern sDATE g_sFIRMWARE_DATE;
extern bool g_bIMMEDIATELY_QUIT_ULMIX_SHELL;
extern bool g_bNO_GUI;
extern bool g_bREMOTE_ON_ONLY;
extern bool g_bREMOTE_ON_AT_STARTUP;
extern bool g_bEXECUTE_FPGA_DOWNLOAD;
extern bool g_bENFORCE_FPGA_DOWNLOAD;
extern bool g_bSIMU_ON_WINCE;
extern bool g_bGUI_SHOW_CONF_SIMU;
extern bool g_bEXECUTE_POWER_OFF;
extern int32_t g_nDISPLAY_HEIGHT;
extern int32_t g_nDISPLAY_WIDTH;
extern bool g_bSHOW_KEYPAD;
extern bool g_bSAVE_SCREEN_SHOT_ON_9;
extern bool g_bSAVE_SCREEN_SHOT_AS_BMP;
extern bool g_bUSE_ARIAL_ULMIX;
extern char16_t g_wstrREMOTE_COM_PORT_OPTICAL[10];
extern char16_t g_wstrREMOTE_COM_PORT_USB[10];
extern float g_rfPROGRESS_SCALE;
extern char16_t g_wstrFPGA_CODE_FILE_NAME[255];
extern char16_t g_wstrMAP_ROOT_PATH[100];
extern char16_t g_wstrMAP_TILES_PATHNAME[100];
extern bool g_bSIMULATE_LOCALIZATION;
extern char16_t g_wstrDL_VOLUME_NAME[100];
extern char16_t g_wstrDL_INTERNAL_ROOT_PATH[100];
extern char16_t g_wstrDL_ROOT_PATHNAME[100];
extern char16_t g_wstrDL_EXTERNAL_ROOT_PATH[100];
extern char16_t g_wstrDL_DEVICE_PATHNAME[100];
extern char16_t g_wstrDL_TEMP_VOICE_COMMENT_PATH[100];
extern char16_t g_wstrDL_LOC_TEMP_VOICE_COMMENT_PATH[100];
extern bool g_bSIMULATE_DATALOGGER;
extern bool g_bCOMPRESSED_DATALOGGER;
extern double g_rdDEVICE_F_MAX;
extern double g_rdDEVICE_F_MIN;
extern double g_rdDEVICE_MIN_F_SPAN;
extern double g_rdDEVICE_RBW_MAX;
extern double g_rdDEVICE_RBW_MIN;
extern bool g_bREMOTE_COM_PORT_USB_DISABLE;
extern bool g_bREMOTE_COM_PORT_OPTICAL_DISABLE;
extern bool g_bREMOTE_ETHERNET_DISABLE;
extern double g_rdDEVICE_RBW_SCOPE_MAX;
extern double g_rdDEVICE_RBW_SCOPE_MIN;
extern double g_rdDEVICE_RBW_SCOPE_MIN_ISOTROPIC;
extern float g_rfDEVICE_MR_MAX;
extern float g_rfDEVICE_MR_MIN;
extern bool g_bLITHIUM_BATTERY_BUILD_IN;
extern bool g_bNEW_LED_STATUS;
extern bool g_bULMIXSHELL_GUI_ON;
extern bool g_bSTOP_AT_SELFTEST_ERROR;
extern bool g_bSAVE_TOC_ALWAYS_DATALOGGER;
extern bool g_bDELETE_ALL_FILES_DATALOGGER;
extern char16_t g_wstrDL_LogFiles_DIRNAME[100];
extern bool g_bDELETE_SUB_DATALOGGER;
extern bool g_bEXT_DEVICE_DISABLE;
extern bool g_bACTIVE_ANTENNA_HANDLE_DISABLE;
extern bool g_bLNB_CONTROL_DISABLE;
extern bool g_bCABLE_DISABLE;
extern bool g_bANTENNA_DISABLE;
extern bool g_bTRANSMITTER_TABLE_DISABLE;
extern bool g_bMEASROUTINES_DISABLE;
extern bool g_bSTATUSBAR_TOP_DISABLE;
extern bool g_bSPATIAL_AVERAGE_DISABLE;
extern bool g_bMAIN_BATTERY_BUILD_IN;
extern bool g_bSAFETY_AS_MCP;
extern bool g_bMR_AS_RL;
extern bool g_bACTIVATE_REMOTE_WARNING;
extern int32_t g_nSCREENSHOT_FORMAT;
extern int32_t g_nLIVE_SCREENSHOT_FORMAT;
extern int32_t g_nLIVE_DISPLAY_VIEWER_FORMAT;
extern char16_t g_wstrLIVE_DISPLAY_VIEWER_PATH[100];
extern char16_t g_wstrHWTestVoltage_Limits[260];
extern char16_t g_wstrDL_TEMP_DEMOD_WAVE_PATH[100];
extern float g_rfLevelingElevationMin;
extern float g_rfLevelingElevationMax;
extern float g_rfLevelingPolarisationMin;
extern float g_rfLevelingPolarisationMax;
extern float g_rfLevelingAzimuthRateMin;
extern float g_rfLevelingAzimuthRateMax;
extern float g_rfLevelingDeltaTime;
extern int32_t g_nLevelingElevationPositiveFreq;
extern int32_t g_nLevelingElevationNegaiveFreq;
extern int32_t g_nLevelingPulseFreq;
extern int32_t g_nBargraphToneFreqMin;
extern int32_t g_nBargraphToneFreqPulse;
extern float g_rfBargraphToneOctaves;
extern bool g_bAUDIO_DEMODULATION;
extern bool g_bSPURIOUS_5DB_FCT;
extern bool g_bEXTREF_AVAILABLE;
