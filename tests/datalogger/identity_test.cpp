// The configuration directories, the identity import from DevConfig.ini,
// the product name, and the functionality flags.
#include "datalogger/config_store.h"
#include "datalogger/dev_config.h"
#include "datalogger/stores.h"
#include "diagnostics/log.h"
#include "identity_fixture.h"

namespace {

// Checks the device's configuration side on the virtual flash and EEPROM that IdentityTest sets
// up: directories and paths, memory totals, identity and functionality flags. The parts build on
// each other. DevConfig.ini can fill a blank EEPROM identity, the identity gives the product name,
// and the product's section in Variants.ini names the option file from which the flags are loaded.
// The flags live in the global g_abFctnalityAvailable, so each load is judged by the whole array.
constexpr const char16_t* kDevConfig = u"\\NAND Flash\\Device\\DevConfig.ini";

std::u16string ProductName() {
  // Starts as "?" so that a call that leaves the buffer alone is not mistaken for an empty name.
  // The return code is dropped, as callers compare the text.
  char16_t name[16] = {u'?'};
  DL_GetProductName(name, 16);
  return name;
}

}  // namespace

TEST_F(IdentityTest, ConfigPathsAndTheTwelveDirectories) {
  char16_t out[260];
  // A null subdirectory adds no path part, and a null extension in the next call leaves the bare
  // name. DL_BuildConfigDir, in contrast, ends its result with a backslash.
  DL_BuildConfigPath(out, u"Device", nullptr, u"DevConfig", u".ini");
  EXPECT_EQ(std::u16string(out), u"\\NAND Flash\\Device\\DevConfig.ini");
  DL_BuildConfigPath(out, u"ConfigFiles", u"setup", u"a", nullptr);
  EXPECT_EQ(std::u16string(out), u"\\NAND Flash\\ConfigFiles\\setup\\a");
  DL_BuildConfigDir(out, u"ConfigFiles", u"setup");
  EXPECT_EQ(std::u16string(out), u"\\NAND Flash\\ConfigFiles\\setup\\");

  // The second round opens the stores with all directories already there, which must succeed as
  // well.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(DL_OpenStores(), RC_OK);
    EXPECT_EQ(DL_CloseStores(), RC_OK);
  }
  // Twelve configuration directories, then the three directories of the stores.
  for (const char16_t* dir :
       {u"ConfigFiles", u"Device", u"Device\\RFboard", u"ConfigFiles\\antenna", u"ConfigFiles\\cable",
        u"ConfigFiles\\service", u"ConfigFiles\\standard", u"ConfigFiles\\measroutine", u"ConfigFiles\\setup",
        u"ConfigFiles\\dirantenna", u"ConfigFiles\\ExtDevice", u"ConfigFiles\\transmitter", u"DataLogger",
        u"ScreenShots", u"DemodWave"})
    EXPECT_TRUE(plat::fs::IsDirectory(std::u16string(u"\\NAND Flash\\") + dir)) << plat::WideToUtf8(dir);
  EXPECT_EQ(DL_CreateConfigDirs(), RC_OK);

  // A file where a directory belongs is a failure.
  ASSERT_TRUE(plat::fs::RemoveDirectory(u"\\NAND Flash\\ConfigFiles\\cable"));
  Put(u"\\NAND Flash\\ConfigFiles\\cable", "x");
  EXPECT_EQ(DL_CreateCableDir(), RC_DEVICE);

  Put(u"\\NAND Flash\\ConfigFiles\\DeviceSetup.ini", "a=1\n");
  Put(u"\\NAND Flash\\ConfigFiles\\LastPowerDown.ini", "a=1\n");
  Put(u"\\NAND Flash\\ConfigFiles\\DeviceSetup.dat", "x");
  EXPECT_EQ(DL_DeleteDeviceSetupIni(), RC_OK);
  EXPECT_EQ(DL_DeleteLastPowerDownIni(), RC_OK);
  EXPECT_EQ(DL_DeleteDeviceSetupDat(), RC_OK);
  EXPECT_EQ(DL_DeleteDeviceSetupDat(), RC_OK);  // already gone
  // The deletions must leave the rest of ConfigFiles alone; the file "cable" from above is still
  // in it, for one.
  EXPECT_TRUE(plat::fs::FindFiles(u"\\NAND Flash\\ConfigFiles\\*.*").size() > 0);
  EXPECT_FALSE(plat::fs::Exists(u"\\NAND Flash\\ConfigFiles\\DeviceSetup.ini"));
  EXPECT_FALSE(plat::fs::Exists(u"\\NAND Flash\\ConfigFiles\\LastPowerDown.ini"));
}

TEST_F(IdentityTest, MemoryTotalsAddTheStoresToTheFreeSpace) {
  DL_OpenStores();
  ASSERT_TRUE(pcDataLogger && pcScreenShots && pcDemodWave);
  // Two records of 5000 bytes per file; the total checked below exceeds 10000 because more than
  // these bytes is counted.
  WriteSingles(*pcDataLogger, 2, 5000);
  uint64_t freeB = 0, total = 0, used = 0, available = 0, capacity = 0;
  EXPECT_EQ(DL_GetStoreSpace(pcDataLogger, &freeB, &total, &used), RC_OK);
  EXPECT_EQ(used, pcDataLogger->Toc()->header.bytesInUse);
  EXPECT_GT(used, 10000u);
  EXPECT_EQ(total, 64ull << 20);
  EXPECT_EQ(DL_GetMemoryTotals(&available, &capacity), RC_OK);
  // Space taken by records counts as available. The data logger's share is enough for the sum
  // here, since the test writes nothing to the other two stores.
  EXPECT_EQ(available, freeB + used);
  EXPECT_EQ(capacity, total);
  EXPECT_EQ(DL_GetStoreSpace(nullptr, &freeB, &total, &used), RC_DEVICE);
  EXPECT_EQ(DL_CheckStorage(), RC_OK);
  DL_CloseStores();
  // Closing also resets the global pointer, so it must not be used after DL_CloseStores.
  EXPECT_EQ(pcDataLogger, nullptr);
}

TEST_F(IdentityTest, ImportOfDevConfig) {
  // erase blanks the EEPROM identity before the import, deleteIni is passed to the import, and
  // iniKept tells whether DevConfig.ini is still there afterwards.
  struct Case {
    const char* what;
    bool erase;
    std::string ini;
    bool deleteIni;
    std::u16string product;  // after the import
    bool iniKept;
  };
  // The file names the QTA-3 while the factory EEPROM holds KMW6, so the resulting product shows
  // which source was used.
  const std::string kmw =
      "[Product]\nID=1310.0005.06\n[Device]\nProductName=QTA-3 Tester\nSerialNo=4711\n"
      "CalDate=0.0.2015\nCalDueDate=0.0.2016\n";
  // The import looks up the product name in Variants.ini: "QTA-3 Tester" gives the section name
  // QTA3. "Nope" has no section, so nothing is imported and the file stays although its deletion
  // was asked for.
  const Case cases[] = {
      {"valid EEPROM identity wins", false, kmw, true, u"KMW6", true},
      {"blank EEPROM imports", true, kmw, false, u"QTA3", true},
      {"import deletes when asked", true, kmw, true, u"QTA3", false},
      {"unknown product name", true, "[Device]\nProductName=Nope\n", true, u"", true},
  };
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(sim::LayOutFactoryHardware(root_, true, &error));
    // Has to follow the layout, which provides a valid identity.
    if (c.erase) EraseIdentity();
    Put(kDevConfig, c.ini);
    DL_UpdateDevConfIniFilesToEEprom(c.deleteIni);
    EXPECT_EQ(ProductName(), c.product) << c.what;
    EXPECT_EQ(plat::fs::Exists(kDevConfig), c.iniKept) << c.what;
  }
  // The last case imported nothing into the blanked EEPROM, so the identity is still empty here.
  sDEVICE_IDENTITY id{};
  DL_GetDeviceIdentity(&id);
  EXPECT_EQ(std::u16string(id.wstrProductIdentifier), u"");
  Put(kDevConfig, kmw);
  // Reads the file straight into id, with no import into the EEPROM in between.
  ASSERT_EQ(DL_ReadDevConfIni(&id), RC_OK);
  EXPECT_EQ(std::u16string(id.wstrSerialNo), u"4711");
  EXPECT_EQ(std::u16string(id.wstrProductId), u"1310.0005.06");
  // Day and month 0 are raised to 1: 0.0.2015 is read as 1.1.2015.
  EXPECT_EQ((std::array<uint16_t, 3>{id.sCalDate.day, id.sCalDate.month, id.sCalDate.year}),
            (std::array<uint16_t, 3>{1, 1, 2015}));
  EXPECT_EQ((std::array<uint16_t, 3>{id.sCalDueDate.day, id.sCalDueDate.month, id.sCalDueDate.year}),
            (std::array<uint16_t, 3>{1, 1, 0}));
  plat::fs::DeleteFile(kDevConfig);
  EXPECT_EQ(DL_ReadDevConfIni(&id), RC_GENERAL);
}

TEST_F(IdentityTest, ProductNameOfAnInvalidRecordIsEmpty) {
  EraseIdentity();
  // The non-empty start value shows that the failing call itself terminates the buffer.
  char16_t name[16] = {u'x'};
  EXPECT_EQ(DL_GetProductName(name, 16), RC_NOT_VALID);
  EXPECT_EQ(name[0], 0);
}

TEST_F(IdentityTest, FunctionalityFlagsFromTemplateAndDeviceCopy) {
  const std::u16string templ = u"\\Windows\\OptKMW.ini", copy = u"\\NAND Flash\\Device\\OptKMW.ini";
  // The info lines go before the groups, because a line after a group header would belong to that
  // group.
  auto make = [](int version, const char* info, const char* groups) {
    return "[info]\nVersionIndex=" + std::to_string(version) + "\n" + info + groups;
  };
  struct Case {
    const char* what;
    std::string templ, copy;  // copy empty: none
    std::vector<int> set;     // flags expected true
    const char* copyHolds;    // a line the device copy holds afterwards ("" none)
  };
  // A template replaces the copy when its version is higher: 3 over 2 gives flag 3 from the
  // template, 2 against 2 keeps the copy and its flag 4. Group 5 sets flag 12 over the template's
  // false, while bModeLTE in group 70 sets nothing. "1" and "TRUE" do not count as true.
  const Case cases[] = {
      {"first start copies the template", make(3, "bModeSpectrum=true\n", ""), "", {0}, "bModeSpectrum"},
      {"newer template replaces the copy",
       make(3, "bModeScope=ON\n", ""),
       make(2, "bModeLevel=true\n", ""),
       {3},
       "bModeScope"},
      {"equal versions keep the copy",
       make(2, "bModeScope=true\n", ""),
       make(2, "bModeLevel=true\n", ""),
       {4},
       "bModeLevel"},
      {"group flags",
       make(1, "bMaps=false\n", ""),
       make(1, "", "[5]\nname=Extras\nbMaps=true\n[70]\nbModeLTE=true\n"),
       {12},
       "[5]"},
      {"temporary template, no copy", make(1, "temporary=true\nbModeUmts=true\n", ""), "", {2}, ""},
      {"values other than true/ON", make(1, "bModeUmts=1\nbModeLTE=TRUE\n", ""), "", {}, "bModeUmts"},
  };
  ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\Device"));
  for (const Case& c : cases) {
    // Removes the copy that the previous case left or created, so that an empty c.copy really
    // means none.
    plat::fs::DeleteFile(copy);
    Put(templ, c.templ);
    if (!c.copy.empty()) Put(copy, c.copy);
    DL_LoadFunctionalities();
    // Collects every flag that is set, so one left over from the previous case fails the
    // comparison too.
    std::vector<int> set;
    for (int j = 0; j < kFctnalityCount; ++j)
      if (g_abFctnalityAvailable[j]) set.push_back(j);
    EXPECT_EQ(set, c.set) << c.what;
    std::string copyText;
    const bool hasCopy = plat::fs::ReadWholeFile(copy, copyText);
    // An empty copyHolds means that no device copy may exist, as for the temporary template.
    EXPECT_EQ(hasCopy, *c.copyHolds != 0) << c.what;
    if (hasCopy) EXPECT_NE(copyText.find(c.copyHolds), std::string::npos) << c.what << ": " << copyText;
  }
  char16_t name[16];
  EXPECT_FALSE(DL_FunctionalityGroupName(5, name, 16));  // the last document has no groups
  Put(copy, make(1, "", "[5]\nname=Extras\n"));
  // Both files have version 1, so the device copy with its group stays in use.
  Put(templ, make(1, "", ""));
  DL_LoadFunctionalities();
  EXPECT_TRUE(DL_FunctionalityGroupName(5, name, 16));
  EXPECT_EQ(std::u16string(name), u"Extras");
  EXPECT_FALSE(DL_FunctionalityGroupName(6, name, 16));
  DL_ReleaseFunctionalities();
  // With the document released, a group that was found just before is unknown again.
  EXPECT_FALSE(DL_FunctionalityGroupName(5, nullptr, 0));
}

// An upgrade the document refuses to write keeps the device copy and says so
// in the trace log, naming the real reason; a load that may not write
// computes the newer flags without touching the copy.
TEST_F(IdentityTest, FunctionalityUpgradeThatCannotBeSavedIsTraced) {
  const std::u16string templ = u"\\Windows\\OptKMW.ini", copy = u"\\NAND Flash\\Device\\OptKMW.ini";
  ASSERT_TRUE(plat::fs::CreateDirectories(u"\\NAND Flash\\Device"));
  const std::string oldCopy = "[info]\nVersionIndex=1\nbModeLevel=true\n";
  Put(copy, oldCopy);
  // The value of note starts with two double quotes, which can be read but not written back. It is
  // what makes the save of the upgrade fail.
  Put(templ, "[info]\nVersionIndex=2\nbModeScope=true\nnote=\"\"x\n");
  CLog* saved = pGlobalTraceLog;
  auto trace = std::make_unique<CLog>(u"\\Trace.log", nullptr, LOG_FLAG_RECREATE);
  pGlobalTraceLog = trace.get();

  // The false argument forbids writing: version 2 beats the copy's version 1 and its flags apply,
  // but the file keeps its old bytes.
  DL_LoadFunctionalities(false);
  EXPECT_TRUE(g_abFctnalityAvailable[3]) << "the newer template's flags";
  std::string text;
  ASSERT_TRUE(plat::fs::ReadWholeFile(copy, text));
  EXPECT_EQ(text, oldCopy) << "a read-only load upgraded the copy";

  // This load may write and tries the upgrade. As the save is refused, it falls back to the copy:
  // flag 4 is set and flag 3 from the load before is cleared.
  DL_LoadFunctionalities();
  EXPECT_TRUE(g_abFctnalityAvailable[4]) << "the copy's flags stay";
  EXPECT_FALSE(g_abFctnalityAvailable[3]);
  ASSERT_TRUE(plat::fs::ReadWholeFile(copy, text));
  EXPECT_EQ(text, oldCopy);
  ASSERT_TRUE(plat::fs::ReadWholeFile(u"\\Trace.log", text));
  EXPECT_NE(text.find("not upgraded to version 2: [info] note: the value's double quotes"), std::string::npos)
      << text;
  DL_ReleaseFunctionalities();
  // Restored before the local log is destroyed at the end of the test, or the global would point
  // to a dead object.
  pGlobalTraceLog = saved;
}
