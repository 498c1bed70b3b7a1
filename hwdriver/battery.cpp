// The battery capacity model.
#include "hwdriver/battery.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "common/ini_reader.h"
#include "hwdriver/ds1631.h"
#include "hwdriver/gpio.h"
#include "hwdriver/i2c.h"
#include "hwdriver/power_adc.h"
#include "platform/kernel/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

// Turns voltage and temperature samples into one of twelve capacity percentages. GetBattIniFile
// parses the capacity file through OnKey into a local table, checks it and, if accepted, installs
// it under g_mutex and restarts both averaging filters. GetBatteryMeasurement samples the hardware
// and hands the values to GetBatteryState, which advances the filters and looks up the averages.
// The external power and lithium cell tests share none of this state.
const uint16_t g_ausBATT_LEVELS[BATT_LEVELS] = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 5, 0};

uint16_t g_usLowBatLimit_startup = 5;
uint16_t g_usLowBatLimit_running = 5;
uint16_t g_usLowBatLimit_cleanDatalogger = 30;

namespace {

constexpr float kBatteryDivider = 5.36f;
constexpr float kLithiumDivider = 2.01f;

std::mutex g_mutex;
sBATT_CAPACITY_TABLE g_table{};
sBATT_FILTER g_tempFilter{};
sBATT_FILTER g_voltFilter{};

// Decimal conversions as the platform's run-time does them: leading blanks, a
// sign, digits; nothing readable gives 0.
int32_t ToInt(const char16_t* s) {
  int32_t v = 0;
  plat::Scan(plat::WStringView(s), u"%d", &v);
  return v;
}
float ToFloat(const char16_t* s) {
  double v = 0;
  plat::Scan(plat::WStringView(s), u"%lf", &v);
  return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

// Matches the key text exactly, so "050" gives -1. The order must stay that of g_ausBATT_LEVELS,
// because the same index later selects the percentage.
int LevelIndex(const char16_t* key) {
  static const char16_t* const kKeys[BATT_LEVELS] = {u"100", u"90", u"80", u"70", u"60", u"50",
                                                     u"40",  u"30", u"20", u"10", u"5",  u"0"};
  for (int j = 0; j < BATT_LEVELS; ++j)
    if (plat::WStringView(key) == kKeys[j]) return j;
  return -1;
}

struct LoadState {
  sBATT_CAPACITY_TABLE* table;
  int voltageCount = 0;  // voltages read since the last "Temp"
};

int OnKey(const char16_t* section, const char16_t* key, const char16_t* value, void* user) {
  LoadState& st = *static_cast<LoadState*>(user);
  sBATT_CAPACITY_TABLE& t = *st.table;
  const plat::WStringView sec(section), k(key);
  if (sec == u"Filter") {
    if (k == u"FilterSizeTemp")
      t.tempFilterSize = static_cast<uint16_t>(ToInt(value));
    else if (k == u"HystereseTemp")
      t.tempHysteresis = ToFloat(value);
    else if (k == u"FilterSizeVltge")
      t.voltFilterSize = static_cast<uint16_t>(ToInt(value));
    else if (k == u"HystereseVltge")
      t.voltHysteresis = ToFloat(value);
    return 0;
  }
  if (sec == u"LowBat") {
    if (k == u"Startup")
      t.startupLimit = static_cast<uint16_t>(ToInt(value));
    else if (k == u"Running")
      t.runningLimit = static_cast<uint16_t>(ToInt(value));
    else if (k == u"CleanDatalogger")
      t.cleanLimit = static_cast<uint16_t>(ToInt(value));
    return 0;
  }
  if (t.rowCount >= BATT_MAX_ROWS && st.voltageCount >= BATT_LEVELS) return 1;
  // Rows outside 0-19 are ignored and never counted, so that a file naming
  // more rows than the table holds cannot make the table's row count cover
  // rows that do not exist.
  const int32_t r = ToInt(section);
  if (r < 0 || r >= BATT_MAX_ROWS) return 0;
  if (k == u"Temp") {
    if (t.rowCount >= BATT_MAX_ROWS) return 0;
    t.rows[r].temperature = ToFloat(value);
    st.voltageCount = 0;
    t.rowCount++;
    return 0;
  }
  const int j = LevelIndex(key);
  if (j >= 0) {
    t.rows[r].voltage[j] = ToFloat(value);
    st.voltageCount++;
  }
  return 0;
}

// Yields 1 to 10: 4 stays 4, while 0 and 25 become 10. GetBatteryState needs a non-zero size,
// since its divisor counts up to it.
uint16_t LimitSize(uint16_t n) {
  return (n == 0 || n > 10) ? 10 : n;
}
float LimitHysteresis(float h, float max) {
  return (h == 0.0f || h > max || !std::isfinite(h)) ? max : h;
}

}  // namespace

eReturnCode GetBattIniFile(const char16_t* path) {
  sBATT_CAPACITY_TABLE t{};
  for (sBATT_ROW& row : t.rows) row.temperature = -1000.0f;
  t.valid = true;
  LoadState st{&t};
  const bool read = path && COMMON_IniRead(path, OnKey, 256, &st) == 1;
  eReturnCode rc = RC_OK;
  if (!read || t.rowCount == 0) {
    // Unreadable, or a file without a single curve: it cannot tell any capacity.
    t.valid = false;
    rc = RC_GENERAL;
  } else {
    // Rows must be numbered from 0 without gaps. With sections 0 and 2, rowCount is 2, so rows 0
    // and 1 are tested and the zero voltages of row 1 invalidate the table.
    for (int i = 0; i < t.rowCount && t.valid; ++i)
      for (float v : t.rows[i].voltage)
        if (v == 0.0f) t.valid = false;
    if (!t.valid) rc = RC_GENERAL;
  }
  // Taken only after reading and checking, so a lookup never waits for file access and sees either
  // the old table or the new one whole.
  std::lock_guard lock(g_mutex);
  if (rc != RC_OK) {
    // The rejected table replaces the earlier one, so lookups fail from here on; filters and
    // low-battery limits keep their values.
    g_table = t;
    return rc;
  }
  t.tempFilterSize = LimitSize(t.tempFilterSize);
  t.voltFilterSize = LimitSize(t.voltFilterSize);
  t.tempHysteresis = LimitHysteresis(t.tempHysteresis, 3.0f);
  t.voltHysteresis = LimitHysteresis(t.voltHysteresis, 0.05f);
  g_tempFilter = {0, 0.0f, std::fabs(t.tempHysteresis)};
  g_voltFilter = {0, 0.0f, std::fabs(t.voltHysteresis)};
  // A 0 leaves the current limit, which may stem from a file loaded earlier.
  if (t.startupLimit) g_usLowBatLimit_startup = t.startupLimit;
  if (t.runningLimit) g_usLowBatLimit_running = t.runningLimit;
  if (t.cleanLimit) g_usLowBatLimit_cleanDatalogger = t.cleanLimit;
  g_table = t;
  return RC_OK;
}

eReturnCode GetBatteryState(float voltage, float temperature, uint16_t* capacity) {
  uint16_t ignored = 0;
  if (!capacity) capacity = &ignored;
  std::lock_guard lock(g_mutex);
  const sBATT_CAPACITY_TABLE& t = g_table;
  if (!t.valid) {
    *capacity = BATT_INVALID_CAPACITY;
    return RC_GENERAL;
  }
  // A jump of more than 2 V restarts the average: with a mean of 7.5 and a sample of 5.0, count
  // goes to 0, then 1, and the mean becomes 5.0 at once.
  if (std::fabs(g_voltFilter.mean - voltage) > 2.0f) g_voltFilter.count = 0;
  // Counting before dividing keeps the divisor at 1 or more. Once count reaches the filter size,
  // each sample moves the mean by 1/size of its distance.
  if (g_tempFilter.count < t.tempFilterSize) g_tempFilter.count++;
  if (g_voltFilter.count < t.voltFilterSize) g_voltFilter.count++;
  g_tempFilter.mean += (temperature - g_tempFilter.mean) / g_tempFilter.count;
  g_voltFilter.mean += (voltage - g_voltFilter.mean) / g_voltFilter.count;

  int i = 0;
  const int rows = t.rowCount;
  // Picks the row nearest in temperature, given rows in rising order: between rows at 0 and 20 °C
  // the midpoint is 10, so a mean of 12 takes the second.
  while (i < rows - 1 && !(g_tempFilter.mean < (t.rows[i].temperature + t.rows[i + 1].temperature) / 2.0f))
    ++i;
  const sBATT_ROW& row = t.rows[i];
  // Finds the first level whose voltage the mean reaches, then moves down past equal voltages. If
  // 50 % and 40 % both stand at 7.0 V and 30 % lies lower, a mean of 7.0 gives 40.
  int j = 0;
  while (j < BATT_LEVELS - 1 && g_voltFilter.mean < row.voltage[j]) ++j;
  while (j < BATT_LEVELS - 1 && !(row.voltage[j] > row.voltage[j + 1])) ++j;
  *capacity = g_ausBATT_LEVELS[j];
  return RC_OK;
}

eReturnCode GetBatteryMeasurement(float* voltage, float* temperature, uint16_t* capacity) {
  float t = BATT_DEFAULT_TEMPERATURE, v = BATT_DEFAULT_VOLTAGE;
  float measured = 0.0f;
  const bool tempOk = DS1631_TempGet(sMainboardTemp.device, &measured) == RC_OK;
  if (tempOk) t = measured;
  uint16_t raw = 0;
  const bool voltOk = PMI_AdcDigitGet(8, &raw) == RC_OK;
  if (voltOk) {
    PMI_ADCCalcVolt(raw, &v);
    v *= kBatteryDivider;
  }
  bool ok = tempOk && voltOk;
  // The filters advance only when both reads succeeded, so the defaults never enter the averages;
  // after a failed read, capacity is left unwritten.
  if (ok) ok = GetBatteryState(v, t, capacity) == RC_OK;
  if (voltage) *voltage = v;
  if (temperature) *temperature = t;
  return ok ? RC_OK : RC_DEVICE;
}

bool IsPowerLine() {
  sGPIO_PIN_DEF* pin = GPIODEF_Find(u"PWR_EXT");
  if (!pin) return false;
  GPIODEF_PinGet(pin);  // a failed read keeps the level stored last
  return pin->value != 1;
}

eReturnCode HWD_ReadLiBattery(float* voltage) {
  float ignored = 0;
  if (!voltage) voltage = &ignored;
  sGPIO_PIN_DEF* pin = GPIODEF_Find(u"LI_TEST");
  if (!pin) return RC_ARGUMENT;
  pin->value = 1;
  if (const eReturnCode rc = GPIODEF_PinSet(pin); rc != RC_OK) {
    *voltage = 0.0f;
    return rc;
  }
  plat::Sleep(500);
  uint16_t raw = 0;
  PMI_AdcDigitGet(11, &raw);
  // The pin is lowered before the conversion; failing to lower it discards the sample and reports
  // 0 V.
  pin->value = 0;
  if (const eReturnCode rc = GPIODEF_PinSet(pin); rc != RC_OK) {
    *voltage = 0.0f;
    return rc;
  }
  float v = 0.0f;
  PMI_ADCCalcVolt(raw, &v);
  *voltage = v * kLithiumDivider;
  return RC_OK;
}

void BATT_GetTable(sBATT_CAPACITY_TABLE* table, sBATT_FILTER* tempFilter, sBATT_FILTER* voltFilter) {
  // One lock covers all three copies, so the filters belong to the table returned with them.
  std::lock_guard lock(g_mutex);
  if (table) *table = g_table;
  if (tempFilter) *tempFilter = g_tempFilter;
  if (voltFilter) *voltFilter = g_voltFilter;
}
