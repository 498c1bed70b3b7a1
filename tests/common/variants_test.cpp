// Product identity: the variants file, its lookups and the paths.
#include "common/variants.h"

#include <gtest/gtest.h>

#include <string>

#include "common/device_type.h"
#include "common/global_parameters.h"
#include "common/paths.h"
#include "common/product_identity.h"
#include "tests/support/device_root_test.h"

namespace {

// Checks how a product identifier is turned into a name, prefix, ini file names and device type,
// and how a product name leads back to its identifier. Each test writes its own variants file and
// calls the lookups, which must see the current contents, since several tests replace or add files
// between calls. The later tests cover the directory paths and the factory product, which joins a
// device configuration file to the reverse lookup.
class Variants : public ulmix_test::DeviceRootTest {
 protected:
  void WriteVariants(const std::string& text) { WriteFile(u"\\Windows\\Variants.ini", text); }
};

// Runs any lookup with the common signature. The buffer starts as "junk", so an empty result
// proves that the lookup cleared it on failure. The size passed must not exceed the 260 characters
// of the local buffer.
std::u16string Got(bool (*fn)(const char16_t*, char16_t*, int32_t), const char16_t* id, bool* ok,
                   int32_t size = 260) {
  char16_t buf[260] = u"junk";
  *ok = fn(id, buf, size);
  return buf;
}

TEST_F(Variants, NameAndPrefixFallBackFileNamesDoNot) {
  // The two lines above the first header form the unnamed section, which the empty identifier
  // selects further down. QTA3 has no section, so it shows which lookups fall back to "unknown".
  WriteVariants(
      "top=1\nname=Top\n[KMW6]\nname=KMW-6\nprefix=KMW\ndeviceINI=K.ini\n"
      "[unknown]\nname=Unknown\nprefix=unknown\ncommonINI=C.ini\ndeviceINI=U.ini\noptionINI=O.ini\n");
  bool ok;
  EXPECT_EQ(Got(COMMON_GetVariantName, u"KMW6", &ok), u"KMW-6");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Got(COMMON_GetVariantName, u"QTA3", &ok), u"Unknown");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Got(COMMON_GetVariantPrefix, u"QTA3", &ok), u"unknown");
  EXPECT_TRUE(ok);
  for (auto fn : {COMMON_GetVariantOptionIni, COMMON_GetVariantCommonIni, COMMON_GetVariantDeviceIni}) {
    EXPECT_EQ(Got(fn, u"QTA3", &ok), u"");
    EXPECT_FALSE(ok);
    // Asking for "unknown" by name succeeds, so the failure above comes from the missing fallback
    // and not from missing keys.
    Got(fn, u"unknown", &ok);
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(Got(COMMON_GetVariantCommonIni, u"KMW6", &ok), u"") << "own section only";
  EXPECT_FALSE(ok);
  // The empty identifier is the unnamed section.
  EXPECT_EQ(Got(COMMON_GetVariantName, u"", &ok), u"Top");
  EXPECT_FALSE(COMMON_GetVariantName(u"KMW6", nullptr, 15));
}

TEST_F(Variants, ValueLongerThanTheBufferLeavesItEmpty) {
  // The name has 15 characters and needs 16 places with its terminator; the prefix has 14 and just
  // fits the size of 15.
  WriteVariants("[P]\nname=ABCDEFGHIJKLMNO\nprefix=ABCDEFGHIJKLMN\n");
  bool ok;
  EXPECT_EQ(Got(COMMON_GetVariantName, u"P", &ok, 15), u"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Got(COMMON_GetVariantPrefix, u"P", &ok, 15), u"ABCDEFGHIJKLMN");
  EXPECT_TRUE(ok);
}

TEST_F(Variants, FilePreferenceOrder) {
  char16_t path[260] = u"untouched";
  EXPECT_FALSE(COMMON_GetVariantsFile(path, 260));
  EXPECT_EQ(std::u16string(path), u"untouched");
  bool ok;
  EXPECT_EQ(Got(COMMON_GetVariantName, u"P", &ok), u"");
  EXPECT_FALSE(ok);

  // The files are added from least to most preferred, so each new one must win over those already
  // there.
  WriteFile(u"\\Windows\\VariantsDemo.ini", "[P]\nname=Demo\n");
  EXPECT_EQ(Got(COMMON_GetVariantName, u"P", &ok), u"Demo");
  WriteFile(u"\\Windows\\VariantsRelease.ini", "[P]\nname=Release\n");
  EXPECT_EQ(Got(COMMON_GetVariantName, u"P", &ok), u"Release");
  WriteFile(u"\\Windows\\Variants.ini", "[P]\nname=Main\n");
  EXPECT_EQ(Got(COMMON_GetVariantName, u"P", &ok), u"Main");
  ASSERT_TRUE(COMMON_GetVariantsFile(path, 260));
  EXPECT_EQ(std::u16string(path), u"\\Windows\\Variants.ini");
}

TEST_F(Variants, DeviceTypeFromPrefixIsExact) {
  // The whole prefix must match, including case: "KMWX" and "kmw" are both unknown.
  struct {
    const char* prefix;
    eDeviceType type;
  } cases[] = {{"KMW", DEVICE_KMW},     {"QTA", DEVICE_QTA},          {"TOV", DEVICE_TOV},
               {"kmw", DEVICE_UNKNOWN}, {"\" KMW\"", DEVICE_UNKNOWN}, {"KMWX", DEVICE_UNKNOWN},
               {"", DEVICE_UNKNOWN}};
  for (const auto& c : cases) {
    WriteVariants(std::string("[P]\nprefix=") + c.prefix + "\n");
    COMMON_ReadInDeviceGlobalParameters(u"P");
    EXPECT_EQ(g_eDeviceType, c.type) << c.prefix;
  }
}

TEST_F(Variants, ReverseLookupFirstSectionInOrderSameBuffer) {
  // Alpha wins although Zed comes first in the file, so the order is that of the section names.
  // The search text and the result share one buffer, which keeps its text on a miss.
  WriteVariants("[Zed]\nname=Same\n[Alpha]\nname=Same\n[Mid]\nname=Other\n");
  char16_t buf[260] = u"Same";
  ASSERT_TRUE(COMMON_FindVariantByName(buf, buf, 260));
  EXPECT_EQ(std::u16string(buf), u"Alpha");
  char16_t miss[260] = u"None";
  EXPECT_FALSE(COMMON_FindVariantByName(miss, miss, 260));
  EXPECT_EQ(std::u16string(miss), u"None");
  EXPECT_FALSE(COMMON_FindVariantByName(miss, u"same", 260)) << "case-sensitive";
}

TEST_F(Variants, PathsAndFactoryProduct) {
  char16_t buf[260];
  COMMON_GetApplicationPath(buf, 260);
  EXPECT_EQ(std::u16string(buf), u"\\Windows\\");
  // The path has 9 characters and needs 10 places, so a size of 5 gives an empty string.
  COMMON_GetApplicationPath(buf, 5);
  EXPECT_EQ(std::u16string(buf), u"") << "a cut directory would name another one";
  COMMON_GetRootPath(buf, 260);
  EXPECT_EQ(std::u16string(buf), u"\\NAND Flash\\");
  plat::CopyBounded(g_wstrDL_INTERNAL_ROOT_PATH, 100, u"\\SD Memory\\");
  COMMON_GetInternalRootPath(buf, 260);
  EXPECT_EQ(std::u16string(buf), u"\\SD Memory\\");

  EXPECT_FALSE(COMMON_GetFactoryProductId(buf, 16));
  WriteVariants("[KMW6]\nname=KMW-6 Analyser\n");
  // The name must come from the Device section; "Wrong" in the other section is a decoy. It is
  // then matched against the variant names, which yields the section name KMW6.
  WriteFile(u"\\NAND Flash\\Device\\DevConfig.ini",
            "[Product]\nProductName=Wrong\n[Device]\nProductName=KMW-6 Analyser\n");
  ASSERT_TRUE(COMMON_GetFactoryProductId(buf, 16));
  EXPECT_EQ(std::u16string(buf), u"KMW6");
  WriteFile(u"\\NAND Flash\\Device\\DevConfig.ini", "[Device]\nProductName=Nobody\n");
  EXPECT_FALSE(COMMON_GetFactoryProductId(buf, 16));
  // Unlike the reverse lookup by name, a miss here clears the buffer, which still held KMW6.
  EXPECT_EQ(std::u16string(buf), u"");
}

}  // namespace
