// The scenario keys of the RF side of the virtual instrument (sections
// [FPGA], [DDC] and [RF]; see docs/scenarios.md). Section and key names
// are case-insensitive; the scenario reader has checked every value.
#pragma once

#include <cstdint>
#include <string>

#include "sim/scenario.h"

namespace sim::rf {

// A register that always reads one value ("StuckRegister = 8:0x3FF").
struct StuckRegister {
  bool active = false;
  uint32_t reg = 0;
  uint32_t value = 0;
};

struct FpgaFaults {
  bool missing = false;          // "FPG1:" cannot be opened
  int forcedStatus = -1;         // DownloadStatus: every download answers this status
  bool stopped = false;          // Stopped: the recorder address stands still
  bool loadedAtPowerOn = false;  // Loaded: a program is in the FPGA from power-on
  StuckRegister stuck;
};

struct DdcFaults {
  bool missing = false;
  bool initFails = false;
  bool writeFails = false;
  bool readFails = false;
  bool pagedWritesFail = false;  // BaseSetupWriteFails: writes to a register page fail
  bool clockNeverLocks = false;  // ClockFault: the clock never locks
  bool clockCheckWrong = false;  // ClockCheckFault: locks, but the check values are off
  StuckRegister stuck;           // an unpaged register (0xFFFF page)
};

enum class LockOverride : uint8_t { Auto, Locked, Unlocked };

struct RfFaults {
  uint8_t revision = 2;        // Revision: the board revision nibble
  LockOverride pll[5] = {};    // Pll1 ... Pll5 = auto | locked | unlocked
  bool lockReadFails = false;  // LockReadFails: the lock lines' input ports do not answer
};

FpgaFaults ReadFpgaFaults(const Scenario& s);
DdcFaults ReadDdcFaults(const Scenario& s);
RfFaults ReadRfFaults(const Scenario& s);

}  // namespace sim::rf
