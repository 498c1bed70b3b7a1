// Publishing the self-test results (table, records, command line) and
// starting the firmware with them.
#include "platform/text/format.h"
#include "shell/boot.h"
#include "shell/launcher.h"
#include "shell/post.h"
#include "shell/selftest_records.h"
#include "shell/shell_state.h"

bool BOOT_PublishResultsAndStart(bool printTable) {
  char16_t selfTestText[40] = {};
  char16_t recordsText[40] = {};
  plat::Format(selfTestText, u"%ld", static_cast<int32_t>(POST_BuildResultTable(&g_sSelfTestTable)));
  if (printTable) POST_PrintResultTable(&g_sSelfTestTable);
  plat::Format(recordsText, u"%ld", static_cast<int32_t>(SELFTEST_WriteRecords(&g_sSelfTestTable)));
  if (g_eAppMode == APPMODE_DEBUG) return false;
  return StartFirmware(selfTestText, recordsText);
}
