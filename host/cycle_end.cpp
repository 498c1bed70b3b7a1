#include "host/cycle_end.h"

#include <signal.h>

namespace host {

const std::vector<CycleEndInfo>& EndKinds() {
  // 128 + the signal's number for a signal, as a shell reports a program the
  // signal ended: a caller (timeout, a CI runner, a service manager) sees
  // what it sent, and the instrument was still switched off in order.
  static const std::vector<CycleEndInfo> kinds = {
      {CycleEnd::SwitchedOff, "switched_off", "switched off", 0},
      {CycleEnd::SwitchedOffAtTimeout, "switched_off_at_timeout", "switched off at the time-out", 0},
      {CycleEnd::ShellEnded, "shell_ended", "shell ended without switching off", 1},
      {CycleEnd::Deadlocked, "deadlocked", "deadlocked", 1},
      {CycleEnd::BatteryPulled, "battery_pulled", "battery pulled", 1},
      {CycleEnd::DidNotSwitchOff, "did_not_switch_off", "did not switch off", 1},
      {CycleEnd::Interrupted, "interrupted", "switched off on SIGINT", 128 + SIGINT},
      {CycleEnd::Terminated, "terminated", "switched off on SIGTERM", 128 + SIGTERM},
      {CycleEnd::NotStarted, "not_started", "not started", 1},
  };
  return kinds;
}

const CycleEndInfo& EndInfo(CycleEnd end) {
  for (const CycleEndInfo& k : EndKinds())
    if (k.end == end) return k;
  return EndKinds().back();
}

std::string_view EndText(CycleEnd end) {
  return EndInfo(end).text;
}

int ExitStatus(CycleEnd end) {
  return EndInfo(end).exitStatus;
}

}  // namespace host
