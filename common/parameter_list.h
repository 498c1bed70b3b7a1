// The device global parameters, each once: its type, its name (also its key
// in a parameter file), its text buffer length in characters (0 for other
// types) and its built-in default. The order is the one in which the
// parameters are applied and listed. The declarations, the definitions and
// the parameter table are all expanded from this list.
//
//   X(KIND, name, length, default...)   KIND: BOOL INT FLOAT DOUBLE TEXT DATE
#pragma once

// Expands X once per parameter, so adding a parameter means adding one line here and raising the
// count of 89 that the parameter table asserts. Renaming an entry also renames its INI key, and a
// name may have at most 49 characters to fit the table's name field. X must be variadic after the
// length: a DATE default such as 25, 9, 15 arrives as three arguments. TEXT lengths include the
// terminator, so the 21 of g_wstrFIRMWARE_VERSION leaves room for 20 characters. A line comment
// inside the list would swallow the entries after it, as backslashes join the lines.
#define ULMIX_DEVICE_PARAMETERS(X)                                                             \
  X(TEXT, g_wstrFIRMWARE_VERSION, 21, u"V1.0.7 beta1")                                         \
  X(DATE, g_sFIRMWARE_DATE, 0, 25, 9, 15)                                                      \
  X(BOOL, g_bIMMEDIATELY_QUIT_ULMIX_SHELL, 0, false)                                           \
  X(BOOL, g_bNO_GUI, 0, false)                                                                 \
  X(BOOL, g_bREMOTE_ON_ONLY, 0, false)                                                         \
  X(BOOL, g_bREMOTE_ON_AT_STARTUP, 0, false)                                                   \
  X(BOOL, g_bEXECUTE_FPGA_DOWNLOAD, 0, true)                                                   \
  X(BOOL, g_bENFORCE_FPGA_DOWNLOAD, 0, false)                                                  \
  X(BOOL, g_bSIMU_ON_WINCE, 0, false)                                                          \
  X(BOOL, g_bGUI_SHOW_CONF_SIMU, 0, false)                                                     \
  X(BOOL, g_bEXECUTE_POWER_OFF, 0, false)                                                      \
  X(INT, g_nDISPLAY_HEIGHT, 0, 480)                                                            \
  X(INT, g_nDISPLAY_WIDTH, 0, 800)                                                             \
  X(BOOL, g_bSHOW_KEYPAD, 0, true)                                                             \
  X(BOOL, g_bSAVE_SCREEN_SHOT_ON_9, 0, false)                                                  \
  X(BOOL, g_bSAVE_SCREEN_SHOT_AS_BMP, 0, false)                                                \
  X(BOOL, g_bUSE_ARIAL_ULMIX, 0, true)                                                         \
  X(TEXT, g_wstrREMOTE_COM_PORT_OPTICAL, 10, u"COM1:")                                         \
  X(TEXT, g_wstrREMOTE_COM_PORT_USB, 10, u"COM3:")                                             \
  X(FLOAT, g_rfPROGRESS_SCALE, 0, 100.0f)                                                      \
  X(TEXT, g_wstrFPGA_CODE_FILE_NAME, 255, u"qv7k_top_2010_03_15.bit")                          \
  X(TEXT, g_wstrMAP_ROOT_PATH, 100, u"\\SD Memory\\Maps\\")                                    \
  X(TEXT, g_wstrMAP_TILES_PATHNAME, 100, u"Tiles")                                             \
  X(BOOL, g_bSIMULATE_LOCALIZATION, 0, false)                                                  \
  X(TEXT, g_wstrDL_VOLUME_NAME, 100, u"\\NAND Flash\\")                                        \
  X(TEXT, g_wstrDL_INTERNAL_ROOT_PATH, 100, u"\\NAND Flash\\")                                 \
  X(TEXT, g_wstrDL_ROOT_PATHNAME, 100, u"ConfigFiles")                                         \
  X(TEXT, g_wstrDL_EXTERNAL_ROOT_PATH, 100, u"\\SD Memory\\")                                  \
  X(TEXT, g_wstrDL_DEVICE_PATHNAME, 100, u"Device")                                            \
  X(TEXT, g_wstrDL_TEMP_VOICE_COMMENT_PATH, 100, u"\\TempVoiceComment.wav")                    \
  X(TEXT, g_wstrDL_LOC_TEMP_VOICE_COMMENT_PATH, 100, u"\\LocTempVoiceComment.wav")             \
  X(BOOL, g_bSIMULATE_DATALOGGER, 0, false)                                                    \
  X(BOOL, g_bCOMPRESSED_DATALOGGER, 0, true)                                                   \
  X(DOUBLE, g_rdDEVICE_F_MAX, 0, 6000000000.0)                                                 \
  X(DOUBLE, g_rdDEVICE_F_MIN, 0, 9000.0)                                                       \
  X(DOUBLE, g_rdDEVICE_MIN_F_SPAN, 0, 1000.0)                                                  \
  X(DOUBLE, g_rdDEVICE_RBW_MAX, 0, 100000000.0)                                                \
  X(DOUBLE, g_rdDEVICE_RBW_MIN, 0, 0.0)                                                        \
  X(BOOL, g_bREMOTE_COM_PORT_USB_DISABLE, 0, false)                                            \
  X(BOOL, g_bREMOTE_COM_PORT_OPTICAL_DISABLE, 0, false)                                        \
  X(BOOL, g_bREMOTE_ETHERNET_DISABLE, 0, false)                                                \
  X(DOUBLE, g_rdDEVICE_RBW_SCOPE_MAX, 0, 100000000.0)                                          \
  X(DOUBLE, g_rdDEVICE_RBW_SCOPE_MIN, 0, 0.0)                                                  \
  X(DOUBLE, g_rdDEVICE_RBW_SCOPE_MIN_ISOTROPIC, 0, 2000.0)                                     \
  X(FLOAT, g_rfDEVICE_MR_MAX, 0, 1000.0f)                                                      \
  X(FLOAT, g_rfDEVICE_MR_MIN, 0, -1000.0f)                                                     \
  X(BOOL, g_bLITHIUM_BATTERY_BUILD_IN, 0, true)                                                \
  X(BOOL, g_bNEW_LED_STATUS, 0, false)                                                         \
  X(BOOL, g_bULMIXSHELL_GUI_ON, 0, true)                                                       \
  X(BOOL, g_bSTOP_AT_SELFTEST_ERROR, 0, false)                                                 \
  X(BOOL, g_bSAVE_TOC_ALWAYS_DATALOGGER, 0, false)                                             \
  X(BOOL, g_bDELETE_ALL_FILES_DATALOGGER, 0, false)                                            \
  X(TEXT, g_wstrDL_LogFiles_DIRNAME, 100, u"LogFiles")                                         \
  X(BOOL, g_bDELETE_SUB_DATALOGGER, 0, false)                                                  \
  X(BOOL, g_bEXT_DEVICE_DISABLE, 0, true)                                                      \
  X(BOOL, g_bACTIVE_ANTENNA_HANDLE_DISABLE, 0, true)                                           \
  X(BOOL, g_bLNB_CONTROL_DISABLE, 0, true)                                                     \
  X(BOOL, g_bCABLE_DISABLE, 0, false)                                                          \
  X(BOOL, g_bANTENNA_DISABLE, 0, false)                                                        \
  X(BOOL, g_bTRANSMITTER_TABLE_DISABLE, 0, true)                                               \
  X(BOOL, g_bMEASROUTINES_DISABLE, 0, false)                                                   \
  X(BOOL, g_bSTATUSBAR_TOP_DISABLE, 0, false)                                                  \
  X(BOOL, g_bSPATIAL_AVERAGE_DISABLE, 0, false)                                                \
  X(BOOL, g_bMAIN_BATTERY_BUILD_IN, 0, true)                                                   \
  X(BOOL, g_bSAFETY_AS_MCP, 0, false)                                                          \
  X(BOOL, g_bMR_AS_RL, 0, false)                                                               \
  X(BOOL, g_bACTIVATE_REMOTE_WARNING, 0, false)                                                \
  X(INT, g_nSCREENSHOT_FORMAT, 0, 1)                                                           \
  X(INT, g_nLIVE_SCREENSHOT_FORMAT, 0, 1)                                                      \
  X(INT, g_nLIVE_DISPLAY_VIEWER_FORMAT, 0, 1)                                                  \
  X(TEXT, g_wstrLIVE_DISPLAY_VIEWER_PATH, 100, u"\\windows\\www\\wwwpub\\viewer\\desktop.png") \
  X(TEXT, g_wstrHWTestVoltage_Limits, 260, u"")                                                \
  X(TEXT, g_wstrDL_TEMP_DEMOD_WAVE_PATH, 100, u"\\TempDemodWave.wav")                          \
  X(FLOAT, g_rfLevelingElevationMin, 0, 5.0f)                                                  \
  X(FLOAT, g_rfLevelingElevationMax, 0, 10.0f)                                                 \
  X(FLOAT, g_rfLevelingPolarisationMin, 0, 5.0f)                                               \
  X(FLOAT, g_rfLevelingPolarisationMax, 0, 10.0f)                                              \
  X(FLOAT, g_rfLevelingAzimuthRateMin, 0, 35.0f)                                               \
  X(FLOAT, g_rfLevelingAzimuthRateMax, 0, 45.0f)                                               \
  X(FLOAT, g_rfLevelingDeltaTime, 0, 0.12f)                                                    \
  X(INT, g_nLevelingElevationPositiveFreq, 0, 1482)                                            \
  X(INT, g_nLevelingElevationNegaiveFreq, 0, 741)                                              \
  X(INT, g_nLevelingPulseFreq, 0, 8)                                                           \
  X(INT, g_nBargraphToneFreqMin, 0, 500)                                                       \
  X(INT, g_nBargraphToneFreqPulse, 0, 8)                                                       \
  X(FLOAT, g_rfBargraphToneOctaves, 0, 2.0f)                                                   \
  X(BOOL, g_bAUDIO_DEMODULATION, 0, false)                                                     \
  X(BOOL, g_bSPURIOUS_5DB_FCT, 0, true)                                                        \
  X(BOOL, g_bEXTREF_AVAILABLE, 0, false)

// The C type and array extent each KIND is stored as.
#define ULMIX_PARAMETER_TYPE_BOOL bool
// Has to stay 32 bits wide to match PARAM_INT. The table keeps just a void pointer and the type
// code, so code that writes through the pointer cannot notice a variable of another width. int32_t
// must be declared wherever the list is expanded, as this header includes nothing itself.
#define ULMIX_PARAMETER_TYPE_INT int32_t
// Four bytes, against eight for DOUBLE: moving an entry from one kind to the other changes the
// storage and the PARAM_ code together, because both come from the same KIND word. The defaults
// carry the f suffix. A value such as 0.12f is the nearest float and does not compare equal to the
// double 0.12.
#define ULMIX_PARAMETER_TYPE_FLOAT float
// Used for the frequency and bandwidth limits, whose values can exceed an int32_t:
// g_rdDEVICE_F_MAX is 6000000000, above 2147483647. Near that value neighbouring floats lie 512
// apart, while a double still holds each whole number exactly.
#define ULMIX_PARAMETER_TYPE_DOUBLE double
// The element type only; the buffer comes from the extent macro below. It must match the u""
// literals used as defaults and the char16_t names in the table. The list counts these elements,
// not bytes: a length of 100 takes 200 bytes.
#define ULMIX_PARAMETER_TYPE_TEXT char16_t
// A structure that this header does not declare, so its definition must be visible before the list
// is expanded into objects. One sDATE takes all three default values of its list entry.
#define ULMIX_PARAMETER_TYPE_DATE sDATE
// Discards the length and expands to nothing, which keeps the variable a single bool. The macro
// must exist even though it is empty: the object macro pastes the KIND onto the prefix, and a KIND
// without an extent macro would leave an undefined name in the declaration.
#define ULMIX_PARAMETER_EXTENT_BOOL(length)
// Empty for the same reason: the 0 in the list means "no buffer" and must not reach the
// declaration, where it would make an array of zero elements. The entry for g_nDISPLAY_HEIGHT thus
// becomes "int32_t g_nDISPLAY_HEIGHT".
#define ULMIX_PARAMETER_EXTENT_INT(length)
// Scalar as well. A new KIND needs three things that agree: a type macro, an extent macro and a
// PARAM_ constant with the same ending, since the table pastes the KIND word onto PARAM_.
#define ULMIX_PARAMETER_EXTENT_FLOAT(length)
// Scalar, so taking the variable's address in the table gives the address of the eight-byte value
// itself.
#define ULMIX_PARAMETER_EXTENT_DOUBLE(length)
// The one extent that uses the length. An entry with length 10, such as
// g_wstrREMOTE_COM_PORT_OPTICAL, becomes "char16_t g_wstrREMOTE_COM_PORT_OPTICAL[10]": its default
// COM1: takes five elements plus the terminator, and a replacement may have up to nine characters.
// The same number reaches the table as maxLength, so the bound and the real buffer cannot drift
// apart.
#define ULMIX_PARAMETER_EXTENT_TEXT(length) [length]
// A date is one structure, not an array of three numbers, so the length is dropped here too.
#define ULMIX_PARAMETER_EXTENT_DATE(length)

// "TYPE name[EXTENT]" of one list entry.
#define ULMIX_PARAMETER_OBJECT(kind, name, length) \
  ULMIX_PARAMETER_TYPE_##kind name ULMIX_PARAMETER_EXTENT_##kind(length)
