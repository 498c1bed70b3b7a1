// Applying parameter files to the device global parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/device_type.h"
#include "common/global_parameters.h"
#include "common/parameter_table.h"
#include "tests/support/device_root_test.h"

namespace {

// Writes small ini files to the test device, applies them and compares the global parameters with
// the expected values. Most tests apply one file directly with COMMON_ApplyParameterFile; the last
// two go through COMMON_ReadInDeviceGlobalParameters, which picks files by a variant identifier
// and also sets g_eDeviceType. The parameters are process-wide globals, so expectations such as a
// width of 800 count on the built-in defaults being in place when a test starts.
class Parameters : public ulmix_test::DeviceRootTest {};

TEST_F(Parameters, TableHoldsEveryParameterOnceInOrder) {
  ASSERT_EQ(g_nParameterTableSize, 89u);
  EXPECT_EQ(std::u16string(g_asParameterTable[0].name), u"g_wstrFIRMWARE_VERSION");
  EXPECT_EQ(g_asParameterTable[0].maxLength, 21);
  EXPECT_EQ(std::u16string(g_asParameterTable[88].name), u"g_bEXTREF_AVAILABLE");
  for (size_t i = 0; i < g_nParameterTableSize; ++i) {
    const auto& e = g_asParameterTable[i];
    // Text entries must carry a nonzero length limit and entries of other types must carry 0.
    EXPECT_EQ(e.maxLength != 0, e.type == PARAM_TEXT) << plat::WideToUtf8(e.name);
    // Two entries sharing a variable would let one key overwrite the value of another; comparing
    // with earlier entries checks each pair once.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(g_asParameterTable[j].variable, e.variable);
  }
  EXPECT_EQ(std::u16string(g_wstrDL_VOLUME_NAME), u"\\NAND Flash\\");
  EXPECT_EQ(g_nDISPLAY_WIDTH, 800);
  EXPECT_EQ(g_sFIRMWARE_DATE.day, 25);
}

TEST_F(Parameters, ValuesAreReadByType) {
  // The spelling of a flag matters: "true" and "ON" switch it on, while "1" and "TRUE" leave it
  // false. A number ends at the first character that does not belong to it, so "640px" gives 640.
  // An unknown key does not stop the lines after it, and a repeated key takes its last value, here
  // 240.
  WriteFile(u"\\Windows\\P.ini",
            "g_bNO_GUI=true\n"
            "g_bSHOW_KEYPAD=1\n"
            "g_bEXECUTE_FPGA_DOWNLOAD=TRUE\n"
            "g_bEXECUTE_POWER_OFF=ON\n"
            "g_nDISPLAY_WIDTH=640px\n"
            "g_rfPROGRESS_SCALE=12.5\n"
            "g_rdDEVICE_F_MAX=3e9\n"
            "g_wstrHWTestVoltage_Limits=\"5, V1, 1.64, 0.05; 6, V2, 1.45, 0.03;\"\n"
            "g_sFIRMWARE_DATE=5.3.17\n"
            "g_nNO_SUCH_PARAMETER=1\n"
            "g_ndisplay_height=1\n"
            "g_nDISPLAY_HEIGHT=100\n"
            "g_nDISPLAY_HEIGHT=240\n"
            "[Section]\n"
            "g_nSCREENSHOT_FORMAT=7\n");
  COMMON_ApplyParameterFile(u"\\Windows\\P.ini");
  EXPECT_TRUE(g_bNO_GUI);
  EXPECT_FALSE(g_bSHOW_KEYPAD);
  EXPECT_FALSE(g_bEXECUTE_FPGA_DOWNLOAD);
  EXPECT_TRUE(g_bEXECUTE_POWER_OFF);
  EXPECT_EQ(g_nDISPLAY_WIDTH, 640);
  EXPECT_EQ(g_nDISPLAY_HEIGHT, 240);
  EXPECT_FLOAT_EQ(g_rfPROGRESS_SCALE, 12.5f);
  EXPECT_DOUBLE_EQ(g_rdDEVICE_F_MAX, 3e9);
  EXPECT_EQ(std::u16string(g_wstrHWTestVoltage_Limits), u"5, V1, 1.64, 0.05; 6, V2, 1.45, 0.03;");
  EXPECT_EQ(g_sFIRMWARE_DATE.day, 5);
  EXPECT_EQ(g_sFIRMWARE_DATE.month, 3);
  EXPECT_EQ(g_sFIRMWARE_DATE.year, 17);
  EXPECT_EQ(g_nSCREENSHOT_FORMAT, 1) << "keys below a header are not parameters";
}

TEST_F(Parameters, DatesKeepWhatTheTextDoesNotSupply) {
  struct {
    const char* text;
    uint16_t day, month, year;
  } cases[] = {{"5.3.2017", 5, 3, 20}, {"7", 7, 9, 15}, {"7.8", 7, 8, 15}, {"x", 25, 9, 15}};
  for (const auto& c : cases) {
    // Without this reset, the row "7" would inherit month 3 and year 20 from the row before it
    // instead of 9 and 15 from the default date. The year takes two digits, so 2017 is read as 20.
    COMMON_RestoreParameterDefaults();
    WriteFile(u"\\Windows\\D.ini", std::string("g_sFIRMWARE_DATE=") + c.text + "\n");
    COMMON_ApplyParameterFile(u"\\Windows\\D.ini");
    EXPECT_EQ(g_sFIRMWARE_DATE.day, c.day) << c.text;
    EXPECT_EQ(g_sFIRMWARE_DATE.month, c.month) << c.text;
    EXPECT_EQ(g_sFIRMWARE_DATE.year, c.year) << c.text;
  }
}

TEST_F(Parameters, TooLongTextKeepsThePreviousValue) {
  // The limit includes the terminator: "COM123456:" needs 11 places and is dropped whole, not cut,
  // while "COM12345:" needs exactly 10 and is stored.
  WriteFile(u"\\Windows\\T.ini",
            "g_wstrREMOTE_COM_PORT_USB=COM123456:\ng_wstrREMOTE_COM_PORT_OPTICAL=COM12345:\n");
  COMMON_ApplyParameterFile(u"\\Windows\\T.ini");
  EXPECT_EQ(std::u16string(g_wstrREMOTE_COM_PORT_USB), u"COM3:") << "10 characters do not fit 10";
  EXPECT_EQ(std::u16string(g_wstrREMOTE_COM_PORT_OPTICAL), u"COM12345:");
}

TEST_F(Parameters, MissingFileChangesNothing) {
  COMMON_ApplyParameterFile(u"\\Windows\\Missing.ini");
  COMMON_ApplyParameterFile(nullptr);
  EXPECT_EQ(g_nDISPLAY_WIDTH, 800);
}

TEST_F(Parameters, DeviceFileOverridesCommonFileAndSetsTheDeviceType) {
  WriteFile(u"\\Windows\\Variants.ini",
            "[P1]\nprefix=QTA\ncommonINI=Common.ini\ndeviceINI=Dev1.ini\n"
            "[P2]\nprefix=KMW\ncommonINI=Common.ini\ndeviceINI=\n"
            "[unknown]\nprefix=TOV\ndeviceINI=DevUnknown.ini\n");
  WriteFile(u"\\Windows\\Common.ini", "g_nDISPLAY_WIDTH=640\ng_nDISPLAY_HEIGHT=400\n");
  WriteFile(u"\\Windows\\Dev1.ini", "g_nDISPLAY_WIDTH=320\n");
  WriteFile(u"\\Windows\\DevUnknown.ini", "g_nDISPLAY_WIDTH=111\n");

  // The common file sets 640 by 400 first, then the device file changes just the width to 320.
  // Applied in the other order, the width would end at 640.
  COMMON_ReadInDeviceGlobalParameters(u"P1");
  EXPECT_EQ(g_nDISPLAY_WIDTH, 320);
  EXPECT_EQ(g_nDISPLAY_HEIGHT, 400);
  EXPECT_EQ(g_eDeviceType, DEVICE_QTA);

  // An empty deviceINI is found and applies nothing: no fall-back to "unknown".
  COMMON_RestoreParameterDefaults();
  COMMON_ReadInDeviceGlobalParameters(u"P2");
  EXPECT_EQ(g_nDISPLAY_WIDTH, 640);
  EXPECT_EQ(g_eDeviceType, DEVICE_KMW);

  // No section of its own: the "unknown" device file applies, and the prefix falls back.
  COMMON_RestoreParameterDefaults();
  COMMON_ReadInDeviceGlobalParameters(u"P9");
  // The height stays at the default 480 because the "unknown" section names no common file.
  EXPECT_EQ(g_nDISPLAY_WIDTH, 111);
  EXPECT_EQ(g_nDISPLAY_HEIGHT, 480);
  EXPECT_EQ(g_eDeviceType, DEVICE_TOV);
}

TEST_F(Parameters, NoVariantsFileKeepsDefaultsAndUnknownType) {
  // Starting from a known type shows that the call resets it to DEVICE_UNKNOWN, rather than
  // leaving it alone.
  g_eDeviceType = DEVICE_KMW;
  COMMON_ReadInDeviceGlobalParameters(u"P1");
  EXPECT_EQ(g_nDISPLAY_WIDTH, 800);
  EXPECT_EQ(g_eDeviceType, DEVICE_UNKNOWN);
}

}  // namespace
