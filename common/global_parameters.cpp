// The device global parameters with their built-in defaults.
#include "common/global_parameters.h"

#include <cstring>
#include <vector>

#include "common/parameter_table.h"

char16_t g_wstrFIRMWARE_VERSION[21] = u"V1.0.7 beta1";
sDATE g_sFIRMWARE_DATE = {25, 9, 15};
bool g_bIMMEDIATELY_QUIT_ULMIX_SHELL = false;
bool g_bNO_GUI = false;
bool g_bREMOTE_ON_ONLY = false;
bool g_bREMOTE_ON_AT_STARTUP = false;
bool g_bEXECUTE_FPGA_DOWNLOAD = true;
bool g_bENFORCE_FPGA_DOWNLOAD = false;
bool g_bSIMU_ON_WINCE = false;
bool g_bGUI_SHOW_CONF_SIMU = false;
bool g_bEXECUTE_POWER_OFF = false;
int32_t g_nDISPLAY_HEIGHT = 480;
int32_t g_nDISPLAY_WIDTH = 800;
bool g_bSHOW_KEYPAD = true;
bool g_bSAVE_SCREEN_SHOT_ON_9 = false;
bool g_bSAVE_SCREEN_SHOT_AS_BMP = false;
bool g_bUSE_ARIAL_ULMIX = true;
char16_t g_wstrREMOTE_COM_PORT_OPTICAL[10] = u"COM1:";
char16_t g_wstrREMOTE_COM_PORT_USB[10] = u"COM3:";
float g_rfPROGRESS_SCALE = 100.0f;
char16_t g_wstrFPGA_CODE_FILE_NAME[255] = u"qv7k_top_2010_03_15.bit";
char16_t g_wstrMAP_ROOT_PATH[100] = u"\\SD Memory\\Maps\\";
char16_t g_wstrMAP_TILES_PATHNAME[100] = u"Tiles";
bool g_bSIMULATE_LOCALIZATION = false;
char16_t g_wstrDL_VOLUME_NAME[100] = u"\\NAND Flash\\";
char16_t g_wstrDL_INTERNAL_ROOT_PATH[100] = u"\\NAND Flash\\";
char16_t g_wstrDL_ROOT_PATHNAME[100] = u"ConfigFiles";
char16_t g_wstrDL_EXTERNAL_ROOT_PATH[100] = u"\\SD Memory\\";
char16_t g_wstrDL_DEVICE_PATHNAME[100] = u"Device";
char16_t g_wstrDL_TEMP_VOICE_COMMENT_PATH[100] = u"\\TempVoiceComment.wav";
char16_t g_wstrDL_LOC_TEMP_VOICE_COMMENT_PATH[100] = u"\\LocTempVoiceComment.wav";
bool g_bSIMULATE_DATALOGGER = false;
bool g_bCOMPRESSED_DATALOGGER = true;
double g_rdDEVICE_F_MAX = 6000000000.0;
double g_rdDEVICE_F_MIN = 9000.0;
double g_rdDEVICE_MIN_F_SPAN = 1000.0;
double g_rdDEVICE_RBW_MAX = 100000000.0;
double g_rdDEVICE_RBW_MIN = 0.0;
bool g_bREMOTE_COM_PORT_USB_DISABLE = false;
bool g_bREMOTE_COM_PORT_OPTICAL_DISABLE = false;
bool g_bREMOTE_ETHERNET_DISABLE = false;
double g_rdDEVICE_RBW_SCOPE_MAX = 100000000.0;
double g_rdDEVICE_RBW_SCOPE_MIN = 0.0;
double g_rdDEVICE_RBW_SCOPE_MIN_ISOTROPIC = 2000.0;
float g_rfDEVICE_MR_MAX = 1000.0f;
float g_rfDEVICE_MR_MIN = -1000.0f;
bool g_bLITHIUM_BATTERY_BUILD_IN = true;
bool g_bNEW_LED_STATUS = false;
bool g_bULMIXSHELL_GUI_ON = true;
bool g_bSTOP_AT_SELFTEST_ERROR = false;
bool g_bSAVE_TOC_ALWAYS_DATALOGGER = false;
bool g_bDELETE_ALL_FILES_DATALOGGER = false;
char16_t g_wstrDL_LogFiles_DIRNAME[100] = u"LogFiles";
bool g_bDELETE_SUB_DATALOGGER = false;
bool g_bEXT_DEVICE_DISABLE = true;
bool g_bACTIVE_ANTENNA_HANDLE_DISABLE = true;
bool g_bLNB_CONTROL_DISABLE = true;
bool g_bCABLE_DISABLE = false;
bool g_bANTENNA_DISABLE = false;
bool g_bTRANSMITTER_TABLE_DISABLE = true;
bool g_bMEASROUTINES_DISABLE = false;
bool g_bSTATUSBAR_TOP_DISABLE = false;
bool g_bSPATIAL_AVERAGE_DISABLE = false;
bool g_bMAIN_BATTERY_BUILD_IN = true;
bool g_bSAFETY_AS_MCP = false;
bool g_bMR_AS_RL = false;
bool g_bACTIVATE_REMOTE_WARNING = false;
int32_t g_nSCREENSHOT_FORMAT = 1;
int32_t g_nLIVE_SCREENSHOT_FORMAT = 1;
int32_t g_nLIVE_DISPLAY_VIEWER_FORMAT = 1;
char16_t g_wstrLIVE_DISPLAY_VIEWER_PATH[100] = u"\\windows\\www\\wwwpub\\viewer\\desktop.png";
char16_t g_wstrHWTestVoltage_Limits[260] = u"";
char16_t g_wstrDL_TEMP_DEMOD_WAVE_PATH[100] = u"\\TempDemodWave.wav";
float g_rfLevelingElevationMin = 5.0f;
float g_rfLevelingElevationMax = 10.0f;
float g_rfLevelingPolarisationMin = 5.0f;
float g_rfLevelingPolarisationMax = 10.0f;
float g_rfLevelingAzimuthRateMin = 35.0f;
float g_rfLevelingAzimuthRateMax = 45.0f;
float g_rfLevelingDeltaTime = 0.12f;
int32_t g_nLevelingElevationPositiveFreq = 1482;
int32_t g_nLevelingElevationNegaiveFreq = 741;
int32_t g_nLevelingPulseFreq = 8;
int32_t g_nBargraphToneFreqMin = 500;
int32_t g_nBargraphToneFreqPulse = 8;
float g_rfBargraphToneOctaves = 2.0f;
bool g_bAUDIO_DEMODULATION = false;
bool g_bSPURIOUS_5DB_FCT = true;
bool g_bEXTREF_AVAILABLE = false;

namespace {

// The built-in defaults, captured during static initialisation of this file
// (the table is constant-initialised, the variables above are initialised
// before this object), so they can be restored however the values changed.
struct DefaultSnapshot {
  std::vector<std::vector<unsigned char>> bytes;
  DefaultSnapshot() {
    for (size_t i = 0; i < g_nParameterTableSize; ++i) {
      const sPARAMETER_ENTRY& e = g_asParameterTable[i];
      const size_t n = ParameterSize(e);
      const auto* p = static_cast<const unsigned char*>(e.variable);
      bytes.emplace_back(p, p + n);
    }
  }
  static size_t ParameterSize(const sPARAMETER_ENTRY& e) {
    switch (e.type) {
      case PARAM_BOOL: return sizeof(bool);
      case PARAM_INT: return sizeof(int32_t);
      case PARAM_FLOAT: return sizeof(float);
      case PARAM_DOUBLE: return sizeof(double);
      case PARAM_TEXT: return sizeof(char16_t) * static_cast<size_t>(e.maxLength);
      case PARAM_DATE: return sizeof(sDATE);
      default: return 0;
    }
  }
};
const DefaultSnapshot g_defaults;

}  // namespace

void COMMON_RestoreParameterDefaults() {
  for (size_t i = 0; i < g_nParameterTableSize; ++i) {
    const auto& saved = g_defaults.bytes[i];
    if (!saved.empty()) std::memcpy(g_asParameterTable[i].variable, saved.data(), saved.size());
  }
}
