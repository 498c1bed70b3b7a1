// How a power cycle ended: one kind per way a run of the power switch can
// end, each with the boot report's text and the exit status of `ulmix run`.
// The one table of them is in cycle_end.cpp; everything that reports an end
// (the boot report, the exit status, the help) takes it from there.
#pragma once

#include <string_view>
#include <vector>

namespace host {

enum class CycleEnd {
  SwitchedOff,           // the power-off key: by the user, a key script or a quit
  SwitchedOffAtTimeout,  // the power switch asked for the switch-off at the time-out, and it came
  ShellEnded,            // the shell ended without switching off
  Deadlocked,            // every thread of the instrument waits for something nobody gives
  BatteryPulled,         // --pull-battery: every process stopped in one instant
  DidNotSwitchOff,       // asked to switch off (time-out, signal), it did not within the grace
  Interrupted,           // SIGINT: switched off on the signal
  Terminated,            // SIGTERM: switched off on the signal
  NotStarted,            // the instrument could not be switched on
};

struct CycleEndInfo {
  CycleEnd end;
  std::string_view key;   // a stable identifier for machine readers: "switched_off"
  std::string_view text;  // the boot report's "End: TEXT"
  int exitStatus;         // of `ulmix run`
};

const CycleEndInfo& EndInfo(CycleEnd end);
// Every kind, in the order of the help's table.
const std::vector<CycleEndInfo>& EndKinds();
std::string_view EndText(CycleEnd end);
int ExitStatus(CycleEnd end);

}  // namespace host
