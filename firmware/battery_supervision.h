// Supervision of the main battery and the power line: measurement,
// evaluation against the modules' limits, recording stop and the shutdown
// countdown, and the battery capacity file of the fitted battery type.
#pragma once

#include <cstdint>

#include "modules/rtdb_records.h"

constexpr uint16_t BATTERY_ADC_CHANNEL = 8;
constexpr float BATTERY_DIVIDER = 5.36f;
constexpr uint32_t BATTERY_COUNTDOWN_PAUSE_MS = 300;
constexpr uint32_t BATTERY_GRACE_CRITICAL_S = 10;
constexpr uint32_t BATTERY_GRACE_WARNING_S = 30;

// Mainboard temperature, battery voltage and, when both read, the capacity;
// an output whose read fails keeps its value.
void ReadBatteryValues(float* temperature, float* voltage, float* capacity);
// Measures and evaluates the battery into state (with reset: clears the
// evaluation instead of judging it).
void EvaluateBattery(const sBATTERY_LIMITS* limits, sBATTERY_STATE* state, bool reset);
// Re-evaluates from scratch (charger plugged or pulled, new capacity file).
void ResetBatteryEvaluation();
// Checker tasks: every 5 s (rotating with the RF temperature) and every 1 s.
void BatteryTask();
void PowerLineTask();
// Loads the capacity file of the system data's battery type; also the
// system data's battery-file reload function.
void LoadBatteryFile();
// Forgets what the power-line task saw last (a new start of the checker).
void BATTERY_ResetSupervision();
