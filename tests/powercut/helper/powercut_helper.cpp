// powercut_helper ROOT OPERATION: runs one operation that keeps state on the
// flash or in an EEPROM, on the device root ROOT with the virtual
// instrument's EEPROM, under the power cut armed from the environment
// (tests/powercut/harness). Exit 0 when the operation ran to its end, 137
// when the power went.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/global_parameters.h"
#include "common/ini_file.h"
#include "datalogger/functionality.h"
#include "datalogger/record_writer.h"
#include "datalogger/stores.h"
#include "datalogger/toc.h"
#include "hwdriver/eeprom_records.h"
#include "platform/fs/fs.h"
#include "tests/powercut/helper/helper_main.h"

namespace {

constexpr const char16_t* kStore = u"\\NAND Flash\\DataLogger\\";
constexpr const char16_t* kIni = u"\\NAND Flash\\Settings\\Instrument.ini";

int RunStore(const std::string& op) {
  CStoreData store(kStore, u"dat", DL_DataLoggerChecksumHooks());
  if (op == "records") {
    for (int i = 0; i < 2; ++i) {
      sDL_RECORD_PLAN single;
      single.seed = 100 + static_cast<uint32_t>(i);
      single.typeFiles = {0};
      DL_WriteRecord(store, single);
    }
    sDL_RECORD_PLAN series;
    series.series = true;
    series.measurements = 3;
    series.compressed = true;
    DL_WriteRecord(store, series);
    store.SaveToc();
  } else if (op == "mark") {
    DL_MarkRecord(store, 2);
    DL_SaveToc(*store.Toc());
  } else if (op == "purge") {
    store.PurgeMarked({});
    store.SaveToc();
  } else if (op == "rebuild") {
    store.Reorganize({});
  } else {
    return 2;
  }
  store.Close();
  return 0;
}

int RunIni() {
  std::unique_ptr<CIniFile> ini(CIniFile::Load(kIni));
  if (!ini) return 5;
  ini->SetBool(u"Display", u"Backlight", !ini->GetBool(u"Display", u"Backlight", false));
  ini->SetBool(u"Added", u"Flag", true);
  return ini->Save(kIni) ? 0 : 6;
}

int RunIdentity() {
  sDEVICE_IDENTITY id;
  DL_ReadDevConfFromEEprom(&id);
  const char16_t serial[] = u"SN-NEW-0002";
  std::memset(id.wstrSerialNo, 0, sizeof id.wstrSerialNo);
  std::memcpy(id.wstrSerialNo, serial, sizeof serial);
  return DL_WriteDevConfToEEprom(&id) == RC_OK ? 0 : 7;
}

}  // namespace

int main(int argc, char** argv) {
  return powercut::HelperMain(argc, argv, [](const std::string& op) {
    g_abFctnalityAvailable[kFctDataLoggerActivated] = true;
    int rc = 2;
    if (op == "ini") {
      rc = RunIni();
    } else if (op == "identity") {
      rc = RunIdentity();
    } else {
      rc = RunStore(op);
    }
    return rc;
  });
}
