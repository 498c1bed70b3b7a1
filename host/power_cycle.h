// One power cycle of the virtual instrument: from switching on (the OS starts
// "\Windows\UlmixShell.exe") until the power-off key, the shell's end or a
// time-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cycle_end.h"

namespace host {

// Told when the instrument is switched on (its display made, the shell about
// to start) and when the cycle has ended (the shell is gone).
class PowerCycleObserver {
 public:
  virtual ~PowerCycleObserver() = default;
  // The display is made and the clock runs, the shell is not started yet:
  // an observer that takes part in instrument time takes its place in the
  // account here, so that time cannot move on while it gets ready.
  virtual void SwitchingOn() {}
  virtual void SwitchedOn() {}
  virtual void CycleEnded() {}
};

struct PowerCycleOptions {
  std::filesystem::path deviceRoot;
  std::filesystem::path scenario;  // empty: none
  bool console = false;            // text-console boot for this run
  // Instrument time at which the power switch asks the instrument to switch
  // off, as a user does (0: never; the run lasts until it switches off).
  uint32_t timeoutMs = 60000;
  // Instrument time at which the battery is pulled: every process of the
  // instrument stops at once, wherever it is (0: never).
  uint32_t pullBatteryAtMs = 0;
  // Instrument time at which one process is killed (SIGKILL), as a crash or
  // a user's kill -9 would end it: killProgram "shell", "firmware" (the
  // program the shell started) or "switch" (this process). 0: never.
  uint32_t killAtMs = 0;
  std::string killProgram;
  double speed = 1.0;             // instrument time per wall time (--speed N)
  bool asFastAsPossible = false;  // --speed max
  PowerCycleObserver* observer = nullptr;
  // Set (to SIGINT or SIGTERM) by a signal handler of the caller: the power
  // switch then switches the instrument off as at the time-out.
  const std::atomic<int>* stopSignal = nullptr;
  // Made readable by the same handler (an eventfd it writes to, which is
  // async-signal-safe), so that the switch wakes for the signal instead of
  // looking for it on a short time-out; -1: none, the switch then looks
  // every few milliseconds.
  int stopSignalFd = -1;
};

// How long the instrument may take to switch off once the power switch asked
// for it (instrument time); after that its processes are killed. A switch-off
// takes some 200 ms: the firmware's modules end, the shell tidies the stores.
constexpr uint32_t kSwitchOffGraceMs = 10000;

struct PowerCycleResult {
  CycleEnd end = CycleEnd::NotStarted;
  uint32_t shellExitCode = 0;
  uint64_t shellPeakRssKiB = 0;  // the shell's (and its children's) peak memory
  uint64_t wallMs = 0;           // from power-on to the end, host time
  uint64_t instrumentMs = 0;     // the same on the instrument clock
  uint64_t powerOnMicros = 0;    // the instrument clock at power-on (its time goes on across cycles)
  std::string speed;             // "1", "10", "max"
  std::string deadlock;          // the clock's report when the end is Deadlocked
  // Why the power switch asked the instrument to switch off ("the time-out",
  // "SIGTERM"; empty: it did not ask) and at what instrument time.
  std::string switchOffAskedFor;
  // What --kill-at killed: "FirmwareMain.exe (pid 1234)", or "" when no such
  // process ran at that instant.
  std::string killed;
  uint32_t killedAt = 0;  // the instant, 0 without --kill-at
  uint64_t switchOffAskedAtMs = 0;
  // The instrument's processes still running at the end, which the power
  // switch ended: "NAME (pid N)".
  std::vector<std::string> endedProcesses;
  std::string error;
  // The registry was damaged at power-on: where it was kept and why.
  std::filesystem::path damagedRegistryKeptAs;
  std::string damagedRegistryWhy;
};

// The parameter file the shell applies after the product's own: the
// scenario's [Parameters] and, for the console, g_bULMIXSHELL_GUI_ON=false.
bool WriteParameterOverrides(const std::filesystem::path& deviceRoot, const std::filesystem::path& scenario,
                             bool console, std::string* error);

// Prepares the device (image when new, hardware, programs, scenario) and runs
// the cycle; the shell's console output goes to this process's stdout.
PowerCycleResult RunPowerCycle(const PowerCycleOptions& options);

}  // namespace host
