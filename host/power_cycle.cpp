#include "host/power_cycle.h"

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <memory>

#include "image/layout.h"
#include "modules/firmware_standin/firmware_journal.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/process/process.h"
#include "sim/factory_hw.h"
#include "sim/hw_state.h"
#include "host/factory_device.h"
#include "host/program_install.h"
#include "sim/parameter_line.h"
#include "sim/power_switch.h"
#include "sim/scenario.h"

namespace host {
namespace {

constexpr uint32_t kPollMs = 2;
// After the power-off key the shell has nothing left to do but return.
constexpr uint32_t kShellEndAfterOffMs = 2000;

bool Fail(PowerCycleResult& r, const std::string& message) {
  r.error = message;
  return false;
}

bool PrepareDevice(const PowerCycleOptions& o, PowerCycleResult& r) {
  std::string error;
  std::error_code ec;
  sim::Scenario checked;
  if (!o.scenario.empty() && !sim::LoadScenario(o.scenario, &checked, &error)) return Fail(r, error);
  // A device that exists keeps its files (a test may have removed one on purpose).
  if (!std::filesystem::exists(o.deviceRoot / "fs", ec) && !LayOutFactoryDevice(o.deviceRoot, false, &error))
    return Fail(r, "factory device: " + error);
  if (!sim::LayOutFactoryHardware(o.deviceRoot, false, &error)) return Fail(r, "factory hardware: " + error);
  if (!InstallPrograms(o.deviceRoot, BuildPrograms(), &error)) return Fail(r, error);
  if (!WriteParameterOverrides(o.deviceRoot, o.scenario, o.console, &error)) return Fail(r, error);
  standin::ResetJournal(o.deviceRoot);
  std::filesystem::remove(o.deviceRoot / "hw" / "explorer.log", ec);
  if (!sim::PowerOnInstrument(o.deviceRoot, o.scenario, &error)) return Fail(r, error);
  return true;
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
        if (!sim::ParameterOverrideLine(key, value, &line, &why)) {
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
  if (!PrepareDevice(o, r)) return r;
  std::unique_ptr<plat::Process> shell = plat::Process::Start(u"\\Windows\\UlmixShell.exe", u"");
  if (!shell) {
    r.error = "\\Windows\\UlmixShell.exe cannot be started";
    return r;
  }
  // Kept open for the whole cycle: each poll then only takes the state's
  // lock for a moment, instead of re-opening and mapping the state file
  // under it every 2 ms while the shell waits for the same lock.
  const std::shared_ptr<sim::HardwareState> held = sim::HardwareState::Open(o.deviceRoot, nullptr);
  const uint64_t start = plat::CurrentClock().MonotonicMs();
  for (;;) {
    if (sim::InstrumentIsOff(o.deviceRoot)) {
      r.end = CycleEnd::SwitchedOff;
      if (!shell->Wait(kShellEndAfterOffMs)) ::kill(shell->HostPid(), SIGKILL);
      break;
    }
    if (shell->HasEnded()) {
      // The key may have come just before the end.
      r.end = sim::InstrumentIsOff(o.deviceRoot) ? CycleEnd::SwitchedOff : CycleEnd::ShellEnded;
      break;
    }
    if (plat::CurrentClock().MonotonicMs() - start >= o.timeoutMs) {
      r.end = CycleEnd::TimedOut;
      ::kill(shell->HostPid(), SIGKILL);
      break;
    }
    plat::Sleep(kPollMs);
  }
  shell->Wait();
  r.shellExitCode = shell->ExitCode();
  r.shellPeakRssKiB = ChildrenPeakRssKiB();
  return r;
}

}  // namespace host
