// Slot 5 of the self test: the main battery.
#include "common/paths.h"
#include "hwdriver/battery.h"
#include "hwdriver/eeprom_records.h"
#include "platform/text/text.h"
#include "shell/post.h"

namespace {
constexpr uint16_t kMinStartCapacityPercent = 5;  // capacity must be above this
}

eReturnCode POST_CheckBattery() {
  g_abSelfTestRun[SLOT_BATTERY].store(true);
  g_alSelfTestError[SLOT_BATTERY].store(0);
  g_alSelfTestFailStep[SLOT_BATTERY].store(0);
  if (IsPowerLine()) {
    plat::CopyBounded(g_awstrSelfTestComment[SLOT_BATTERY], kSELFTEST_TEXT, u"External Power");
    return RC_OK;
  }
  char16_t typeId[31] = {};
  DL_GetBatteryTypeId(typeId);
  char16_t path[260] = {};
  COMMON_GetApplicationPath(path, 260);
  plat::AppendBounded(path, 260, plat::FieldView(typeId));
  plat::AppendBounded(path, 260, u".bci");
  if (const eReturnCode rc = GetBattIniFile(path); rc != RC_OK)
    return POST_Fail(SLOT_BATTERY, rc, STEP_BATTERY_FILE);
  float volts = 0.0f, temperature = 0.0f;
  uint16_t capacity = 0;
  if (GetBatteryMeasurement(&volts, &temperature, &capacity) == RC_OK && capacity > kMinStartCapacityPercent)
    return RC_OK;
  // The slot shows "battery too low"; the check itself reports a general failure.
  POST_Fail(SLOT_BATTERY, RC_BATTERY_LOW, STEP_LOW_BATTERY);
  return RC_GENERAL;
}
