// The factory image: laid out into a fresh device root, it makes a device
// that the configuration library reads as its product.
#include "factory_image/layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/device_type.h"
#include "common/global_parameters.h"
#include "common/product_identity.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "tests/support/device_root_test.h"

namespace {

// Lays the factory image into the fixture's device root and reads the result back through the
// platform file system, the registry and the product parameter loader. The tests share root_, and
// each one begins with an unforced LayOutFactoryImage that must succeed before anything is read.
// The last test runs the layout repeatedly over one root, to tell what an unforced run keeps from
// what a forced run rewrites, and hooks its own steps into it with AddLayoutStep.
class FactoryImage : public ulmix_test::DeviceRootTest {};

TEST_F(FactoryImage, LaysOutFilesVolumesAndRegistry) {
  std::string error;
  ASSERT_TRUE(LayOutFactoryImage(root_, false, &error)) << error;
  EXPECT_TRUE(plat::fs::Exists(u"\\Windows\\Variants.ini"));
  EXPECT_TRUE(plat::fs::Exists(u"\\nand flash\\device\\DevConfig.ini"));

  plat::fs::SpaceInfo nand, sd;
  ASSERT_TRUE(plat::fs::GetDiskFreeSpace(u"\\NAND Flash\\", &nand));
  ASSERT_TRUE(plat::fs::GetDiskFreeSpace(u"\\SD Memory\\", &sd));
  EXPECT_EQ(nand.totalBytes, 512ull << 20);
  EXPECT_EQ(sd.totalBytes, 2048ull << 20);

  auto platform = plat::reg::Key::Open(u"_WINCE_Platform");
  ASSERT_TRUE(platform);
  uint32_t type = 0, size = 0;
  // With a null data pointer the query gives only type and size. The size counts bytes: 11 UTF-16
  // units of 2 bytes make 22, where a stored terminator would make it 24.
  ASSERT_TRUE(platform->QueryValue(u"APPMode", &type, nullptr, &size));
  EXPECT_EQ(type, plat::reg::kTypeSz);
  EXPECT_EQ(size, 2u * 11u) << "\"Application\" without terminator";
  for (const char16_t* name : {u"USBMode", u"OSVersion", u"Version", u"BLVersion0", u"BLVersion1",
                               u"BLVersion2", u"BLVersion3_InfoString"}) {
    size = 0;
    EXPECT_TRUE(platform->QueryValue(name, &type, nullptr, &size)) << plat::WideToUtf8(name);
  }
  for (int i = 0; i < 6; ++i) {
    const std::u16string key = u"_SelfTest\\Test" + plat::Utf8ToWide(std::to_string(i));
    EXPECT_TRUE(plat::reg::Key::Open(key)) << plat::WideToUtf8(key);
  }
}

TEST_F(FactoryImage, DefaultProductIsAKmwAnalyserWithAWideDisplay) {
  std::string error;
  ASSERT_TRUE(LayOutFactoryImage(root_, false, &error)) << error;
  char16_t product[16];
  ASSERT_TRUE(COMMON_GetFactoryProductId(product, 16));
  COMMON_ReadInDeviceGlobalParameters(product);
  EXPECT_EQ(g_eDeviceType, DEVICE_KMW);
  EXPECT_EQ(g_nDISPLAY_WIDTH, 800);
  EXPECT_EQ(g_nDISPLAY_HEIGHT, 480);
  EXPECT_TRUE(g_bEXECUTE_POWER_OFF);
  // Only the first 17 characters are compared, up to the end of the first limit, so later entries
  // may change without touching this test.
  EXPECT_EQ(std::u16string(g_wstrHWTestVoltage_Limits).substr(0, 17), u"5, V_MEAS1,  1.64");

  // Every product of the variants file resolves to its own family.
  struct {
    const char16_t* id;
    eDeviceType type;
  } products[] = {
      {u"KMW6S", DEVICE_KMW}, {u"QTA3", DEVICE_QTA}, {u"TOV6", DEVICE_TOV}, {u"XYZ", DEVICE_UNKNOWN}};
  for (const auto& p : products) {
    // The parameters are globals. Without this reset XYZ, which must come out as unknown, could
    // still carry the family of TOV6 read just before it.
    COMMON_RestoreParameterDefaults();
    COMMON_ReadInDeviceGlobalParameters(p.id);
    EXPECT_EQ(g_eDeviceType, p.type) << plat::WideToUtf8(p.id);
    EXPECT_EQ(std::u16string(g_wstrFIRMWARE_VERSION), u"V1.2.0")
        << "the common file applies to " << plat::WideToUtf8(p.id);
  }
}

TEST_F(FactoryImage, KeepsExistingFilesAndRecordsUnlessForced) {
  std::string error;
  ASSERT_TRUE(LayOutFactoryImage(root_, false, &error)) << error;
  WriteFile(u"\\Windows\\Variants.ini", "changed\n");
  auto selfTest = plat::reg::Key::Open(u"_SelfTest");
  ASSERT_TRUE(selfTest);
  ASSERT_TRUE(selfTest->SetDword(u"NrOfTests", 5));
  selfTest.reset();

  int steps = 0;
  // Registered after the first run, the step counts only the runs from here on: 1 after the
  // unforced one, 2 after the forced one. Its result is the step's success, so a wrong device root
  // fails the whole layout.
  AddLayoutStep([&](const LayoutContext& ctx, std::string*) {
    ++steps;
    return ctx.deviceRoot == std::filesystem::absolute(root_);
  });
  ASSERT_TRUE(LayOutFactoryImage(root_, false, &error)) << error;
  EXPECT_EQ(ReadFile(u"\\Windows\\Variants.ini"), "changed\n");
  uint32_t type = 0, n = 0, size = 4;
  EXPECT_TRUE(plat::reg::Key::Open(u"_SelfTest")->QueryValue(u"NrOfTests", &type, &n, &size));
  EXPECT_EQ(n, 5u);  // kept
  EXPECT_EQ(steps, 1);

  ASSERT_TRUE(LayOutFactoryImage(root_, true, &error)) << error;
  // Opened in binary so that the comparison is byte for byte with the shipped file.
  std::ifstream shipped(std::string(ULMIX_FACTORY_FS) + "/Windows/Variants.ini", std::ios::binary);
  EXPECT_EQ(ReadFile(u"\\Windows\\Variants.ini"),
            std::string((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(steps, 2);

  AddLayoutStep([](const LayoutContext&, std::string* e) {
    *e = "step failed on purpose";
    return false;
  });
  EXPECT_FALSE(LayOutFactoryImage(root_, false, &error));
  EXPECT_EQ(error, "step failed on purpose");
}

}  // namespace
