// The boot: the boot thread's state machine (windowed form), the text-console
// boot, the firmware start with the published results, and the tidying of
// the file stores after the firmware.
//
// The boot thread and the start screen share the flags below by polling
// (10 ms and 200 ms); each is one atomic value, and no lock is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/return_code.h"
#include "platform/kernel/thread.h"

enum eBootState : int32_t {
  BOOT_RESET = 0,
  BOOT_WAIT_SELFTEST = 1,
  BOOT_WAIT_FIRMWARE_START = 2,
  BOOT_SELFTEST = 3,
  BOOT_START_FIRMWARE = 4,
  BOOT_FIRMWARE_PHASE = 5,
  BOOT_AFTER_FIRMWARE = 6,
  BOOT_END = 7,
};

constexpr int kBOOT_THREAD_PRIORITY = 252;
constexpr uint32_t kBOOT_THREAD_EXIT_CODE = 100;

extern std::atomic<int32_t> g_lBootState;
extern std::atomic<bool> g_bBootGo;
extern std::atomic<bool> g_bFirmwareStarted;
extern std::atomic<bool> g_bStopRequested;
extern std::atomic<bool> g_bSelfTestAborted;
extern std::unique_ptr<plat::Thread> g_hBootThread;
extern std::atomic<bool> g_bBootThreadCreated;
extern std::atomic<int32_t> g_lCleanupStore;
extern std::atomic<int32_t> g_lCleanupCount;

void BOOT_StartThread();
uint32_t BOOT_ThreadProc();
bool BOOT_PublishResultsAndStart(bool printTable);
void BOOT_CleanUpStores();
void BOOT_CleanupProgress1(uint32_t percent, uint32_t remaining);
void BOOT_CleanupProgress2(uint32_t percent, uint32_t remaining);
void BOOT_CleanupProgress3(uint32_t percent, uint32_t remaining);
void CONSOLE_Boot();

// What the state machine calls for its work. The defaults are the real
// operations; tests replace them to drive the states against the flags
// alone. Not to be changed while the boot thread runs.
struct sBOOT_STEPS {
  eReturnCode (*selfTest)();
  bool (*publishAndStart)(bool printTable);
  bool (*waitFirmwareEnd)();
  void (*cleanUpStores)();
  void (*closeMainWindow)();
};
// nullptr restores the defaults.
void BOOT_SetSteps(const sBOOT_STEPS* steps);
