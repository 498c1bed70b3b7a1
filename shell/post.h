// The power-on self test: four checks filling six result slots, the
// progress values the start screen shows, and the result table that the
// screens show, the registry records keep and the firmware's command line
// summarises.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/return_code.h"

constexpr int kSELFTEST_SLOTS = 6;
constexpr size_t kSELFTEST_TEXT = 30;

enum eSelfTestSlot : int {
  SLOT_OS = 0,
  SLOT_HARDWARE,
  SLOT_MEMORY,
  SLOT_DATALOGGER,
  SLOT_FLASH,
  SLOT_BATTERY
};

// Indices of the step-name table.
enum eSelfTestStep : int32_t {
  STEP_READY = 0,
  STEP_HW_INIT = 1,
  STEP_FPGA_DOWNLOAD = 2,
  STEP_DDC_TEST = 3,
  STEP_DDC_INIT = 4,
  STEP_FPGA_TEST = 5,
  STEP_RF_ACCESS = 6,
  STEP_RF_FUNCTION = 7,
  STEP_BATTERY_FILE = 8,
  STEP_LOW_BATTERY = 9,
  STEP_FLASH_NOT_FOUND = 10,
  STEP_GET_MEMORY_STATE = 11,
  STEP_BUFFER_BATTERY = 12,
  STEP_INIT = 13,
  STEP_REORG_SCREENS = 14,
  STEP_REORG_DATA = 15,
  STEP_REORG_DEMODWAVE = 16,
  STEP_RELEASE = 17,
  STEP_VOLTAGE_TEST = 18,
  STEP_COUNT
};

struct sSELFTEST_ENTRY {
  char16_t Name[kSELFTEST_TEXT];
  char16_t Step[kSELFTEST_TEXT];
  char16_t State[kSELFTEST_TEXT];
  char16_t Comment[kSELFTEST_TEXT];
  int32_t lError;
  int32_t lBlinkCode;
};
static_assert(sizeof(sSELFTEST_ENTRY) == 4 * 60 + 8);

struct sSELFTEST_TABLE {
  uint8_t bAllPassed;
  uint32_t ulCount;
  sSELFTEST_ENTRY asEntry[kSELFTEST_SLOTS];
};
static_assert(offsetof(sSELFTEST_TABLE, ulCount) == 4);
static_assert(offsetof(sSELFTEST_TABLE, asEntry) == 8);

// Slot fields. Flags and codes are read by the start screen's thread while
// the test runs, hence atomic; comments are written before the results are
// shown.
extern std::atomic<bool> g_abSelfTestRun[kSELFTEST_SLOTS];
extern std::atomic<bool> g_abSelfTestPassed[kSELFTEST_SLOTS];
extern std::atomic<int32_t> g_alSelfTestError[kSELFTEST_SLOTS];
extern std::atomic<int32_t> g_alSelfTestFailStep[kSELFTEST_SLOTS];
extern char16_t g_awstrSelfTestComment[kSELFTEST_SLOTS][kSELFTEST_TEXT];

// Progress values.
extern std::atomic<uint16_t> g_usSelfTestPhase;
extern std::atomic<uint32_t> g_ulSelfTestPercent;
extern std::atomic<uint32_t> g_ulSelfTestItemPercent;

extern sSELFTEST_TABLE g_sSelfTestTable;

// Fixed tables.
const char16_t* POST_SlotName(int slot);
int32_t POST_SlotBlinkCode(int slot);
const char16_t* POST_StepName(int32_t step);  // "" out of range
const char16_t* POST_PhaseText(int slot, uint16_t phase);

eReturnCode POST_Run();
eReturnCode POST_CheckHardware();
eReturnCode POST_CheckDataLogger();
eReturnCode POST_CheckFlash();
eReturnCode POST_CheckBattery();
eReturnCode POST_BuildResultTable(sSELFTEST_TABLE* table);
void POST_PrintResultTable(const sSELFTEST_TABLE* table);
bool POST_AllPassed();
void POST_ReorgProgress(uint32_t percent);

// Records a failing sub-step of a slot and returns code (checks only).
eReturnCode POST_Fail(int slot, eReturnCode code, int32_t step);
