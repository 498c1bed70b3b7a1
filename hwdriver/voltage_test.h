// The self test's supply-voltage test: a configurable list of ADC channels
// with nominal values and tolerances (g_wstrHWTestVoltage_Limits).
#pragma once

#include <cstdint>

#include "common/return_code.h"

constexpr int HWD_VOLTAGE_LIMIT_MAX_ENTRIES = 7;
constexpr int HWD_VOLTAGE_LIMIT_NAME_CHARS = 32;

struct sHWD_VOLTAGE_LIMIT {
  int32_t channel;
  char16_t name[HWD_VOLTAGE_LIMIT_NAME_CHARS];  // cut to fit
  float nominal;
  float tolerance;
};

// Entry index of list ("channel, name, nominal, tolerance; ..."): false when
// there is no such entry among the first seven, it has fewer than four
// fields, or a number cannot be read. entry holds the defaults (0, "", 5.0,
// 10.0) and what was read.
bool HWD_VoltageLimitGet(const char16_t* list, int index, sHWD_VOLTAGE_LIMIT* entry);
// Tests every entry up to the first unusable one; 424 when any voltage was
// out of its limits (each logged to the trace log), else 0.
eReturnCode HWD_VoltageTest();
