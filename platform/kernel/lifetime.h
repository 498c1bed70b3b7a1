// The instrument's processes live no longer than the power switch that
// switched it on: the switch names itself to them in ULMIX_POWER_SWITCH
// ("PID START"), and each process that finds it there watches that very
// process (a pidfd, opened and then checked against the start time, so a
// reused pid is never taken for it) and ends at once when it has ended,
// however it ended (kill -9 included). A process started by another
// instrument process inherits the name, so the firmware the shell starts is
// tied to the power switch too. The shell leads a process group of its own,
// so that a terminal's SIGINT reaches the power switch only.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

inline constexpr char kPowerSwitchEnv[] = "ULMIX_POWER_SWITCH";

// When a host process started: clock ticks since boot (/proc/PID/stat), which
// with its pid names it for good; 0 when it has ended or cannot be read.
// An ended process that its parent has not collected yet counts as ended.
uint64_t ProcessStartTime(int32_t pid);
// "PID START" of a live process; "" when it has ended.
std::string ProcessIdentity(int32_t pid);

// A pidfd of process pid, but only when it is still the process that
// started at startTime: -1 otherwise (ended, or its pid reused).
int OpenProcessIfSame(int32_t pid, uint64_t startTime);

namespace detail {
// Run once at program start (a static initialiser of the kernel library):
// starts the watch when ULMIX_POWER_SWITCH is set; ends the process at once
// when the power switch named there is gone already.
bool EndWithPowerSwitch();
}  // namespace detail

}  // namespace plat
