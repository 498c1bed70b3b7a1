// powercut_config_helper ROOT OPERATION: runs one of the start-up's small
// writes of settings and identity on the device root ROOT, with the virtual
// instrument's EEPROM, under the power cut armed from the environment
// (tests/powercut/harness). Exit 0 when the operation ran to its end, 137
// when the power went. Operations:
//   functionality     load the functionality file (first copy or upgrade)
//   devconfig         import DevConfig.ini into the EEPROM, file kept
//   devconfig-delete  ... and the file deleted after the import
//   identity          a new serial number and due date written to the EEPROM
//                     identity
//   logtrim           the logs opened as at every start (trace log trimmed)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/paths.h"
#include "datalogger/dev_config.h"
#include "datalogger/functionality.h"
#include "diagnostics/diag.h"
#include "hwdriver/eeprom_records.h"
#include "platform/fs/fs.h"
#include "tests/powercut/helper/helper_main.h"

namespace {

int RunIdentity() {
  sDEVICE_IDENTITY id;
  if (DL_ReadDevConfFromEEprom(&id) != RC_OK) return 8;
  const char16_t serial[] = u"SN-NEW-0002";
  std::memset(id.wstrSerialNo, 0, sizeof id.wstrSerialNo);
  std::memcpy(id.wstrSerialNo, serial, sizeof serial);
  // Both bytes of the due date's year change too: they are the record's
  // last two, which its checksum does not cover.
  id.sCalDueDate.year = static_cast<uint16_t>(id.sCalDueDate.year + 0x101);
  return DL_WriteDevConfToEEprom(&id) == RC_OK ? 0 : 7;
}

int RunLogTrim() {
  char16_t root[260] = {};
  COMMON_GetRootPath(root, 260);
  DIAG_Init(root, u"LogFiles");
  DIAG_DeInit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return powercut::HelperMain(argc, argv, [](const std::string& op) {
    int rc = 2;
    if (op == "functionality") {
      DL_LoadFunctionalities();
      DL_ReleaseFunctionalities();
      rc = 0;
    } else if (op == "devconfig" || op == "devconfig-delete") {
      DL_UpdateDevConfIniFilesToEEprom(op == "devconfig-delete");
      rc = 0;
    } else if (op == "identity") {
      rc = RunIdentity();
    } else if (op == "logtrim") {
      rc = RunLogTrim();
    }
    return rc;
  });
}
