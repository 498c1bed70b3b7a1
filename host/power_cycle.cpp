#include "host/power_cycle.h"

#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "factory_image/layout.h"
#include "host/device_display.h"
#include "host/factory_device.h"
#include "host/instrument_processes.h"
#include "host/parameter_line.h"
#include "host/program_install.h"
#include "host/registry_recovery.h"
#include "host/root_lock.h"
#include "host/start_program.h"
#include "platform/kernel/calendar.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/instrument_clock.h"
#include "platform/kernel/lifetime.h"
#include "platform/process/process.h"
#include "sim/factory_hw.h"
#include "sim/firmware_journal.h"
#include "sim/hw_state.h"
#include "sim/module_journal.h"
#include "sim/module_settings.h"
#include "sim/power_switch.h"
#include "sim/scenario.h"
#include "sim/timebase.h"

namespace host {
namespace {

// How often the switch looks for what nobody announces to it (the shell's
// end, a signal) where the kernel cannot tell it: without a pidfd, or
// without a signal descriptor from the caller.
constexpr uint32_t kPollMs = 20;
// After the power-off key the shell has nothing left to do but return; host
// time, generous: a sanitizer's leak check at the exit of a loaded machine
// takes seconds, and only a stuck shell ever uses all of it.
constexpr uint32_t kShellEndAfterOffMs = 10000;
// A killed process is gone within microseconds; this only bounds a stuck one.
constexpr uint32_t kProcessEndWaitMs = 2000;
// What the wall clock allows beyond the instrument time a run should take,
// for a run whose instrument time stands still (a thread that computes for
// ever holds it).
constexpr std::chrono::seconds kWallSlack{10};

bool Fail(PowerCycleResult& r, const std::string& message) {
  r.error = message;
  return false;
}

using HostClock = std::chrono::steady_clock;

// [Clock] Start = YYYY-MM-DD hh:mm:ss: the instrument's local time at power-on.
bool ClockStart(const std::filesystem::path& scenario, int64_t* epochMs, std::string* error) {
  *epochMs = 0;
  if (scenario.empty()) return true;
  sim::Scenario s;
  if (!sim::LoadScenario(scenario, &s, error)) return false;
  for (const auto& [section, keys] : s.other) {
    if (::strcasecmp(section.c_str(), "Clock") != 0) continue;
    for (const auto& [key, value] : keys) {
      plat::SystemTime t;
      unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
      char tail = 0;
      if (::strcasecmp(key.c_str(), "Start") != 0 ||
          std::sscanf(value.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) {
        if (error) *error = scenario.string() + ": [Clock] " + key + ": expected Start = YYYY-MM-DD hh:mm:ss";
        return false;
      }
      t.year = static_cast<uint16_t>(y);
      t.month = static_cast<uint16_t>(mo);
      t.day = static_cast<uint16_t>(d);
      t.hour = static_cast<uint16_t>(h);
      t.minute = static_cast<uint16_t>(mi);
      t.second = static_cast<uint16_t>(se);
      if (!plat::detail::ValidLocalTime(t) || y < 1980) {
        if (error) *error = scenario.string() + ": [Clock] Start: no such date " + value;
        return false;
      }
      *epochMs = plat::detail::ToEpochMs(t);
    }
  }
  return true;
}

std::string SpeedText(const PowerCycleOptions& o) {
  if (o.asFastAsPossible) return "max";
  char text[32];
  std::snprintf(text, sizeof text, "%g", o.speed);
  return text;
}

// The program name of a live host process; "" when it has ended (a zombie
// has ended too: only its parent's wait is missing).
std::string LiveProcessName(int32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return {};
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) return {};
  if (text[close + 2] == 'Z' || text[close + 2] == 'X') return {};
  // The kernel keeps 15 characters of the name; the program file has all.
  std::error_code ec;
  const std::filesystem::path exe =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (!ec && !exe.filename().empty()) return exe.filename().string();
  return text.substr(open + 1, close - open - 1);
}

// A host process's end as a file descriptor (any process, not only our
// children): readable once it has ended; -1 where the kernel has none.
int OpenProcessEnd(int32_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Waits until each process has ended or until, bounded: on their ends
// where the kernel tells them (a killed process is gone within a
// millisecond or so; sleeping in steps would add up to a step each), else by
// looking every millisecond.
void AwaitEnds(const std::vector<int32_t>& pids, const std::vector<int>& endFds,
               HostClock::time_point until) {
  for (size_t i = 0; i < pids.size(); ++i) {
    for (;;) {
      if (LiveProcessName(pids[i]).empty()) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - HostClock::now());
      if (left.count() <= 0) break;
      if (endFds[i] >= 0) {
        pollfd pfd{endFds[i], POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  for (int fd : endFds)
    if (fd >= 0) ::close(fd);
}

// Wakes the switch's loop for host events the clock cannot see: the shell's
// end for the kernel (the clock only sees its main thread end, a moment
// before, and cannot see a killed one at all) and a stop signal, which the
// caller's handler announces on signalFd.
class HostEventWatch {
 public:
  HostEventWatch(int32_t pid, int signalFd, plat::InstrumentClock& clock)
      : endFd_(OpenProcessEnd(pid)), signalFd_(signalFd) {
    if (endFd_ < 0) return;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) return;
    thread_ = std::thread([this, &clock] {
      pollfd fds[3] = {{stopFd_, POLLIN, 0}, {endFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
      for (;;) {
        if (::poll(fds, 3, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[0].revents != 0) return;
        if (fds[1].revents != 0) {
          fds[1].fd = -1;  // stays readable: told once
          clock.NudgeObservers();
        }
        if (fds[2].revents != 0) {
          uint64_t count = 0;
          if (::read(signalFd_, &count, sizeof count) < 0 && errno != EAGAIN && errno != EINTR)
            fds[2].fd = -1;
          clock.NudgeObservers();
        }
      }
    });
  }
  ~HostEventWatch() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
      }
      thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    if (endFd_ >= 0) ::close(endFd_);
  }
  HostEventWatch(const HostEventWatch&) = delete;
  HostEventWatch& operator=(const HostEventWatch&) = delete;

  // Whether it tells the shell's end, and a signal when there is a signalFd.
  bool Watches() const { return thread_.joinable(); }
  bool WatchesSignals() const { return Watches() && signalFd_ >= 0; }

 private:
  int endFd_ = -1;
  int signalFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

// The instant instrument time never passes: the pull, the time-out, or once
// the instrument was asked to switch off the end of the grace (0: none).
// A kill still to come holds time at its instant too, so that it comes there
// at every speed.
uint64_t StopAtMs(const PowerCycleOptions& o, uint64_t graceEndsAtMs, bool killPending) {
  uint64_t stop = graceEndsAtMs != 0 ? graceEndsAtMs : o.timeoutMs;
  for (const uint64_t at : {uint64_t{o.pullBatteryAtMs}, killPending ? uint64_t{o.killAtMs} : 0})
    if (at != 0) stop = stop != 0 ? std::min<uint64_t>(stop, at) : at;
  return stop;
}

// poweredOnAt: the host instant just before the instrument clock started,
// from which the report's wall time counts, as instrument time does.
bool PrepareDevice(const PowerCycleOptions& o, PowerCycleResult& r, HostClock::time_point* poweredOnAt) {
  std::string error;
  std::error_code ec;
  sim::Scenario checked;
  if (!o.scenario.empty() && !sim::LoadScenario(o.scenario, &checked, &error)) return Fail(r, error);
  // A damaged registry is kept aside; the layout then brings the factory one.
  if (!KeepDamagedRegistryAside(o.deviceRoot, &r.damagedRegistryKeptAs, &r.damagedRegistryWhy, &error))
    return Fail(r, error);
  const bool registryRecovered = !r.damagedRegistryKeptAs.empty();
  // A device that exists keeps its files (a test may have removed one on purpose).
  if ((registryRecovered || !std::filesystem::exists(o.deviceRoot / "fs", ec)) &&
      !LayOutFactoryDevice(o.deviceRoot, false, &error))
    return Fail(r, "factory device: " + error);
  if (registryRecovered) TraceRegistryRecovery(r.damagedRegistryKeptAs, r.damagedRegistryWhy);
  if (!sim::LayOutFactoryHardware(o.deviceRoot, false, &error)) return Fail(r, "factory hardware: " + error);
  if (!InstallPrograms(o.deviceRoot, BuildPrograms(), &error)) return Fail(r, error);
  if (!WriteParameterOverrides(o.deviceRoot, o.scenario, o.console, &error)) return Fail(r, error);
  if (!ApplyStartProgram(o.deviceRoot, checked, &error)) return Fail(r, error);
  sim::ResetJournal(o.deviceRoot);
  sim::ResetModuleJournal(o.deviceRoot);
  std::filesystem::remove(o.deviceRoot / "hw" / "explorer.log", ec);
  plat::InstrumentClockSettings clock;
  clock.speed = o.speed;
  clock.asFastAsPossible = o.asFastAsPossible;
  // Time stands still at the pull (nothing the instrument does after it
  // counts) and at the time-out until the power switch has asked the
  // instrument to switch off there, at the same instant at every speed.
  clock.stopAtMs = StopAtMs(o, 0, o.killAtMs != 0);
  if (!ClockStart(o.scenario, &clock.localTimeAtPowerOn, &error)) return Fail(r, error);
  *poweredOnAt = HostClock::now();
  if (!plat::InstrumentClock::PowerOn(clock, &error)) return Fail(r, error);
  if (!MakeDeviceDisplay(o.deviceRoot, &error)) return Fail(r, "display: " + error);
  return true;
}

// The way a user switches the instrument off: the firmware is asked to quit
// (as `ulmix hw set Modules.quit=1` does), its modules end and the shell
// tidies up and presses the power-off key. A firmware not started yet finds
// the request when it starts.
void AskToSwitchOff(sim::HardwareState* state) {
  if (!state) return;
  {
    sim::HardwareState::Lock l(*state);
    std::string error;
    sim::HwStateData changed = state->Data();
    if (!sim::ApplySetting(changed, sim::Setting{"Modules.quit", "1"}, sim::NowMicros(), &error)) return;
    state->Data() = changed;
  }
  sim::TellModulesTheControlChanged();
}

uint64_t ChildrenPeakRssKiB() {
  struct rusage usage = {};
  if (::getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
  return static_cast<uint64_t>(usage.ru_maxrss);  // KiB on Linux
}

}  // namespace

bool WriteParameterOverrides(const std::filesystem::path& deviceRoot, const std::filesystem::path& scenario,
                             bool console, std::string* error) {
  std::string text;
  if (!scenario.empty()) {
    sim::Scenario s;
    if (!sim::LoadScenario(scenario, &s, error)) return false;
    if (const auto it = s.other.find("Parameters"); it != s.other.end())
      for (const auto& [key, value] : it->second) {
        // The scenario reader refused every value that has no such line.
        std::string line, why;
        if (!ParameterOverrideLine(key, value, &line, &why)) {
          if (error) *error = scenario.string() + ": [Parameters] " + key + ": " + why;
          return false;
        }
        text += line + "\n";
      }
  }
  if (console) text += "g_bULMIXSHELL_GUI_ON=false\n";
  const std::filesystem::path file = deviceRoot / "fs" / "Windows" / "ParamOverride.ini";
  std::error_code ec;
  if (text.empty()) {
    std::filesystem::remove(file, ec);
    return true;
  }
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "; Written by the power switch for this run; applied after the product's parameter files.\n" << text;
  if (!out.flush()) {
    if (error) *error = file.string() + ": cannot be written";
    return false;
  }
  return true;
}

PowerCycleResult RunPowerCycle(const PowerCycleOptions& o) {
  PowerCycleResult r;
  r.speed = SpeedText(o);
  // The root is this run's from before anything is laid out until the end.
  RootOwner owner;
  std::string previous;
  const std::unique_ptr<RootLock> lock = RootLock::Take(o.deviceRoot, &owner, &previous, &r.error);
  if (!lock) {
    if (!owner.pid.empty())
      r.error = "the device root " + o.deviceRoot.string() + " is in use by " + owner.Describe("another run");
    return r;
  }
  // A run that died may have left processes that outlived it (a build
  // without the lifetime watch, a process stopped when its switch died):
  // they would work on this root beside the new boot.
  for (const std::string& p : EndLeftByDeadRun(previous))
    std::fprintf(stderr, "ulmix run: ended %s, left running by an earlier run that did not end in order\n",
                 p.c_str());
  HostClock::time_point wallStart;
  if (!PrepareDevice(o, r, &wallStart)) return r;
  // This process reads the instrument's time (the hardware state's stamps,
  // the time-out) but is not part of the instrument: it never holds time.
  std::unique_ptr<plat::InstrumentClock> clock =
      plat::InstrumentClock::Open(plat::InstrumentClock::Role::Observer);
  if (!clock) {
    r.error = "the instrument clock cannot be opened";
    return r;
  }
  plat::ScopedClock useClock(*clock);
  std::string error;
  if (!sim::PowerOnInstrument(o.deviceRoot, o.scenario, &error)) {
    r.error = error;
    return r;
  }
  if (o.observer) o.observer->SwitchingOn();
  // Every process of the instrument becomes a descendant of this one and
  // stays one when its parent ends, and each ends when this process ends.
  BecomeSubreaper();
  // The shell and every program it starts run on the instrument clock and
  // know this power switch; this process's own environment stays as it is.
  const plat::EnvironmentChange shellEnvironment[] = {{plat::kInstrumentClockEnv, "1"},
                                                      {plat::kPowerSwitchEnv, PowerSwitchIdentity()}};
  std::unique_ptr<plat::Process> shell =
      plat::Process::Start(u"\\Windows\\UlmixShell.exe", u"", shellEnvironment);
  if (!shell) {
    r.error = "\\Windows\\UlmixShell.exe cannot be started";
    return r;
  }
  // Only now: the shell is in the clock's account, so a scripted key's
  // moment cannot pull instrument time forward before the shell runs.
  if (o.observer) o.observer->SwitchedOn();
  // Kept open for the whole cycle: each poll then only takes the state's
  // lock for a moment, instead of re-opening and mapping the state file
  // under it every 2 ms while the shell waits for the same lock.
  const std::shared_ptr<sim::HardwareState> held = sim::HardwareState::Open(o.deviceRoot, nullptr);
  // The time-out counts instrument time; the wall clock bounds a run whose
  // instrument time stands still (a thread that computes for ever).
  const double wallPerInstrument = o.asFastAsPossible ? 1.0 : 1.0 / o.speed;
  auto wallFor = [&](uint64_t instrumentMs) {
    return std::chrono::milliseconds(
        static_cast<int64_t>(static_cast<double>(instrumentMs) * wallPerInstrument));
  };
  const HostEventWatch hostEvents(shell->HostPid(), o.stopSignalFd, *clock);
  const bool pulls = o.pullBatteryAtMs != 0 && (o.timeoutMs == 0 || o.pullBatteryAtMs < o.timeoutMs);
  bool killPending = o.killAtMs != 0;
  // Once asked to switch off: the end it then has, and until when (the grace).
  CycleEnd asked = CycleEnd::NotStarted;
  uint64_t graceEndsAtMs = 0;
  HostClock::time_point graceEndsWall{};
  auto askToSwitchOff = [&](CycleEnd why, const char* reason) {
    asked = why;
    r.switchOffAskedFor = reason;
    r.switchOffAskedAtMs = clock->MonotonicMs();
    graceEndsAtMs = r.switchOffAskedAtMs + kSwitchOffGraceMs;
    graceEndsWall = HostClock::now() + wallFor(kSwitchOffGraceMs) + std::chrono::seconds(2);
    AskToSwitchOff(held.get());
    clock->MoveStop(StopAtMs(o, graceEndsAtMs, killPending));
  };
  for (;;) {
    // Taken before looking: whatever happens after the look moves it, and
    // the wait below then returns at once.
    const uint32_t seen = clock->ObserverEvents();
    const bool askedBefore = asked != CycleEnd::NotStarted;
    if (sim::InstrumentIsOff(o.deviceRoot)) {
      r.end = askedBefore ? asked : CycleEnd::SwitchedOff;
      AwaitEnds({shell->HostPid()}, {OpenProcessEnd(shell->HostPid())},
                HostClock::now() + std::chrono::milliseconds(kShellEndAfterOffMs));
      break;
    }
    if (shell->HasEnded()) {
      // The key may have come just before the end.
      r.end = sim::InstrumentIsOff(o.deviceRoot) ? (askedBefore ? asked : CycleEnd::SwitchedOff)
                                                 : CycleEnd::ShellEnded;
      break;
    }
    r.deadlock = clock->DeadlockReport();
    if (!r.deadlock.empty()) {
      r.end = CycleEnd::Deadlocked;
      break;
    }
    const uint64_t nowMs = clock->MonotonicMs();
    if (pulls && nowMs >= o.pullBatteryAtMs) {
      r.end = CycleEnd::BatteryPulled;
      break;
    }
    if (killPending && nowMs >= o.killAtMs) {
      killPending = false;
      if (o.killProgram == "switch") {
        std::fflush(nullptr);
        ::kill(::getpid(), SIGKILL);
      }
      r.killed = KillOneProgram(o.killProgram == "shell" ? "UlmixShell.exe" : "");
      r.killedAt = o.killAtMs;
      // Without its shell the cycle is over, and the rest of the instrument
      // is ended below: time stays at the kill meanwhile, or the firmware
      // would run on (record, quit, press power-off) for as long as the host
      // takes to get there.
      if (o.killProgram != "shell") clock->MoveStop(StopAtMs(o, graceEndsAtMs, false));
      continue;
    }
    if (askedBefore) {
      if (nowMs >= graceEndsAtMs || HostClock::now() >= graceEndsWall) {
        r.end = CycleEnd::DidNotSwitchOff;
        break;
      }
    } else if (const int signal = o.stopSignal ? o.stopSignal->load() : 0; signal != 0) {
      askToSwitchOff(signal == SIGINT ? CycleEnd::Interrupted : CycleEnd::Terminated,
                     signal == SIGINT ? "SIGINT" : "SIGTERM");
      continue;
    } else if (o.timeoutMs != 0 &&
               (nowMs >= o.timeoutMs || HostClock::now() - wallStart >= wallFor(o.timeoutMs) + kWallSlack)) {
      askToSwitchOff(CycleEnd::SwitchedOffAtTimeout, "the time-out");
      continue;
    }
    // The instrument time the loop must look at next: the pull, the
    // time-out or the grace's end (time stands still at the last of them,
    // so none can be jumped over).
    uint64_t lookAtMs = plat::kNoDeadline;
    if (askedBefore)
      lookAtMs = graceEndsAtMs;
    else if (o.timeoutMs != 0)
      lookAtMs = o.timeoutMs;
    if (pulls) lookAtMs = std::min<uint64_t>(lookAtMs, o.pullBatteryAtMs);
    if (killPending) lookAtMs = std::min<uint64_t>(lookAtMs, o.killAtMs);
    // The clock wakes the switch when time reaches the instant above, when
    // a process of the instrument ends, at a deadlock and at the power-off
    // key; the watch at the shell's end for the kernel and at a signal. The
    // host time-out is the wall limit's, or a short one for what is not
    // announced.
    const auto wallLimit = askedBefore        ? graceEndsWall
                           : o.timeoutMs != 0 ? wallStart + wallFor(o.timeoutMs) + kWallSlack
                                              : HostClock::time_point::max();
    uint64_t hostMicros = plat::kNoDeadline;
    if (wallLimit != HostClock::time_point::max())
      hostMicros = static_cast<uint64_t>(std::max<int64_t>(
          1, std::chrono::duration_cast<std::chrono::microseconds>(wallLimit - HostClock::now()).count()));
    const bool signalsTold = hostEvents.WatchesSignals() || o.stopSignal == nullptr || askedBefore;
    if (!hostEvents.Watches() || !signalsTold)
      hostMicros = std::min<uint64_t>(hostMicros, uint64_t{kPollMs} * 1000);
    clock->AwaitObserverEvent(seen, lookAtMs, hostMicros);
  }
  // Switched off or given up: nothing the instrument started may go on
  // running (and writing) into the next power cycle.
  if (r.end == CycleEnd::ShellEnded && shell->ExitCode() < 128) {
    // A shell that returned (start mode Shell) leaves the desktop it started
    // to run on: what it left is given a moment to end by itself first.
    std::vector<InstrumentProcess> left = LiveDescendants();
    std::vector<int32_t> pids;
    std::vector<int> endFds;
    for (InstrumentProcess& p : left) {
      pids.push_back(p.pid);
      endFds.push_back(p.pidfd);  // AwaitEnds closes them
    }
    AwaitEnds(pids, endFds, HostClock::now() + std::chrono::milliseconds(kShellEndAfterOffMs));
  }
  // Everything of the instrument that still runs, the shell included: they
  // are all descendants of this process, which is their subreaper.
  r.endedProcesses =
      EndProcesses(LiveDescendants, r.end == CycleEnd::BatteryPulled ? EndHow::PullBattery : EndHow::Kill,
                   kProcessEndWaitMs);
  shell->Wait();
  CollectAdoptedChildren(shell->HostPid());
  r.wallMs = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(HostClock::now() - wallStart).count());
  r.instrumentMs = clock->MonotonicMs();
  r.powerOnMicros = clock->PowerOnMicros();
  if (o.observer) o.observer->CycleEnded();
  r.shellExitCode = shell->ExitCode();
  r.shellPeakRssKiB = ChildrenPeakRssKiB();
  return r;
}

}  // namespace host
