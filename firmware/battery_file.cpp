#include "common/paths.h"
#include "firmware/battery_supervision.h"
#include "hwdriver/battery.h"
#include "modules/dl_module.h"
#include "modules/hwd_module.h"
#include "modules/rtdb.h"
#include "platform/text/text.h"

namespace {

// The battery type comes from the device settings (EEPROM, modules) and
// names a file in the application directory: a text that would lead
// elsewhere ("..\\", a drive, a folder) names no capacity file, and the
// model in force is kept.
bool IsPlainFileName(plat::WStringView name) {
  if (name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'\\' || c == u'/' || c == u':') return false;
  return true;
}

}  // namespace

void LoadBatteryFile() {
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  uint32_t averaging = 0;
  RTDB_LockSystemData();
  char16_t path[260] = {};
  COMMON_GetApplicationPath(path, 260);
  const plat::WStringView type = plat::FieldView(sys->sDeviceSettings.wstrBatteryType);
  plat::AppendBounded(path, 260, type);
  plat::AppendBounded(path, 260, u".bci");
  if (IsPlainFileName(type) && GetBattIniFile(path) == RC_OK) DL_SetDevSettings(&sys->sDeviceSettings);
  if (!sys->pfnReloadBatteryFile) sys->pfnReloadBatteryFile = LoadBatteryFile;
  averaging = sys->sBatteryLimits.ulAveraging;
  RTDB_UnlockSystemData();
  ResetAvgGradient(averaging);
  ResetBatteryEvaluation();
}
