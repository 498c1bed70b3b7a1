// The main battery's capacity model: the capacity file of the battery type
// (a table of discharge curves per temperature and the low-battery limits),
// the averaging filters, the lookup, the battery measurement, the external
// power test and the lithium backup battery test. The table and the filters
// are process-wide (guarded by a lock, as the firmware's supervision thread
// and a file reload may meet).
#pragma once

#include <cstdint>

#include "common/return_code.h"

constexpr int BATT_MAX_ROWS = 20;
constexpr int BATT_LEVELS = 12;
// Capacity levels of voltage[0..11], in percent.
extern const uint16_t g_ausBATT_LEVELS[BATT_LEVELS];

struct sBATT_ROW {
  float temperature;
  float voltage[BATT_LEVELS];
};

struct sBATT_CAPACITY_TABLE {
  uint16_t startupLimit, runningLimit, cleanLimit;  // "LowBat" as read (0: not given)
  uint16_t tempFilterSize;
  float tempHysteresis;
  uint16_t voltFilterSize;
  float voltHysteresis;
  bool valid;
  uint16_t rowCount;  // never more than BATT_MAX_ROWS
  sBATT_ROW rows[BATT_MAX_ROWS];
};

struct sBATT_FILTER {
  uint16_t count;
  float mean;
  float hysteresis;
};

// Low-battery limits in percent (defaults 5, 5, 30), replaced by the file.
extern uint16_t g_usLowBatLimit_startup;
extern uint16_t g_usLowBatLimit_running;
extern uint16_t g_usLowBatLimit_cleanDatalogger;

constexpr float BATT_DEFAULT_VOLTAGE = 7.5f;
constexpr float BATT_DEFAULT_TEMPERATURE = 22.0f;
constexpr uint16_t BATT_INVALID_CAPACITY = 33;

// Loads the capacity file (an instrument path); 0, or 407 for a file that
// cannot be read or is inconsistent (the table is then invalid).
eReturnCode GetBattIniFile(const char16_t* path);
// Advances the filters with one sample and looks the capacity up (33 with
// 407 while the table is invalid).
eReturnCode GetBatteryState(float voltage, float temperature, uint16_t* capacity);
// Mainboard temperature and battery voltage (defaults 22.0 °C and 7.5 V when
// a read fails, then 408), and the capacity of both.
eReturnCode GetBatteryMeasurement(float* voltage, float* temperature, uint16_t* capacity);
// External power present ("PWR_EXT" low).
bool IsPowerLine();
// Lithium backup cell under its test load; 0 V on a pin failure.
eReturnCode HWD_ReadLiBattery(float* voltage);

// A copy of the table and the filters (tools, tests).
void BATT_GetTable(sBATT_CAPACITY_TABLE* table, sBATT_FILTER* tempFilter, sBATT_FILTER* voltFilter);
