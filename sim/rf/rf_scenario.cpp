/*
 * Turns the scenario's text values for the RF side into the plain fault structs that the models
 * and InstallRfHardware take. Each reader starts from the struct's defaults and overwrites only
 * what the scenario gives, so an empty scenario yields a working revision 2 board.
 */
#include "sim/rf/rf_scenario.h"

#include "sim/scenario_lists.h"
#include "sim/scenario_values.h"

namespace sim::rf {
namespace {

// The values were checked against the scenario table when it was read.
StuckRegister Stuck(const Scenario& s, const char* section) {
  StuckRegister r;
  // Without the key, or when the text does not parse, the fault stays inactive.
  if (const std::string* v = s.Value(section, "StuckRegister"))
    r.active = ParseRegisterValue(*v, &r.reg, &r.value);
  return r;
}

}  // namespace

FpgaFaults ReadFpgaFaults(const Scenario& s) {
  FpgaFaults f;
  f.missing = s.Flag("FPGA", "Missing");
  f.stopped = s.Flag("FPGA", "Stopped");
  f.loadedAtPowerOn = s.Flag("FPGA", "Loaded");
  uint64_t status = 0;
  // The default of -1 lies outside the 16-bit range, so a forced status of 0 still differs from
  // none.
  if (const std::string* v = s.Value("FPGA", "DownloadStatus"); v && ParseWholeText(*v, 0xFFFF, &status))
    f.forcedStatus = static_cast<int>(status);
  f.stuck = Stuck(s, "FPGA");
  return f;
}

DdcFaults ReadDdcFaults(const Scenario& s) {
  DdcFaults f;
  f.missing = s.Flag("DDC", "Missing");
  f.initFails = s.Flag("DDC", "InitFails");
  f.writeFails = s.Flag("DDC", "WriteFails");
  f.readFails = s.Flag("DDC", "ReadFails");
  f.pagedWritesFail = s.Flag("DDC", "BaseSetupWriteFails");
  f.clockNeverLocks = s.Flag("DDC", "ClockFault");
  f.clockCheckWrong = s.Flag("DDC", "ClockCheckFault");
  f.stuck = Stuck(s, "DDC");
  return f;
}

RfFaults ReadRfFaults(const Scenario& s) {
  RfFaults f;
  uint64_t rev = 0;
  // Limited to 15 because the board model puts the revision into one nibble of an input port.
  if (const std::string* v = s.Value("RF", "Revision"); v && ParseWholeText(*v, 15, &rev))
    f.revision = static_cast<uint8_t>(rev);
  f.lockReadFails = s.Flag("RF", "LockReadFails");
  for (int i = 0; i < 5; ++i) {
    const std::string* v = s.Value("RF", "Pll" + std::to_string(i + 1));
    if (v == nullptr) continue;
    // Other texts, "auto" among them, leave the override at Auto.
    if (IEquals(*v, "locked")) f.pll[i] = LockOverride::Locked;
    if (IEquals(*v, "unlocked")) f.pll[i] = LockOverride::Unlocked;
  }
  return f;
}

}  // namespace sim::rf
