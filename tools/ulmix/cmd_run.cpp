// `ulmix run`: the power switch of the virtual instrument.
#include <cstdlib>
#include <string>

#include "host/boot_report.h"
#include "host/power_cycle.h"
#include "sim/scenario.h"
#include "tools/ulmix/command.h"

namespace {

const char kRunHelp[] =
    "usage: ulmix run [--root DIR] [--scenario FILE] [--console] [--timeout S] [--speed N|max]\n"
    "\n"
    "Switches the virtual instrument on: lays out the factory image when DIR has\n"
    "none, installs this build's UlmixShell and stand-in programs into\n"
    "\\Windows\\, applies the scenario (its [Parameters] section sets device\n"
    "parameters for this run), starts \\Windows\\UlmixShell.exe as the OS does and\n"
    "passes its console output through. Ends at the power-off key, when the\n"
    "shell ends without switching off, or after the time-out (default 60 s of\n"
    "instrument time), then prints the boot report.\n"
    "\n"
    "  --console   text-console boot (g_bULMIXSHELL_GUI_ON off for this run)\n"
    "  --speed N   instrument time runs N times as fast as the wall clock\n"
    "              (0.1 to 1000; default 1, real time)\n"
    "  --speed max as fast as possible: time jumps to the next deadline whenever\n"
    "              every instrument thread waits; a deadlock ends the run\n"
    "\n"
    "The console's durations and the report's times are instrument time, the\n"
    "same at every speed.\n"
    "\n"
    "Exit status: 0 switched off normally, 1 otherwise, 2 bad usage (also a\n"
    "scenario with an error, reported as FILE:LINE: [Section] Key: reason).\n";

int RunRun(ulmix::Args& args) {
  host::PowerCycleOptions options;
  options.deviceRoot = std::filesystem::absolute(ulmix::ApplyRoot(args));
  if (auto s = args.TakeOption("scenario")) options.scenario = std::filesystem::absolute(*s);
  options.console = args.TakeFlag("console");
  if (auto t = args.TakeOption("timeout")) {
    char* end = nullptr;
    const double seconds = std::strtod(t->c_str(), &end);
    if (t->empty() || *end || !(seconds > 0) || seconds > 86400) return ulmix::UsageError("run", "bad --timeout " + *t);
    options.timeoutMs = static_cast<uint32_t>(seconds * 1000.0);
  }
  if (auto v = args.TakeOption("speed")) {
    if (*v == "max") {
      options.asFastAsPossible = true;
    } else {
      char* end = nullptr;
      const double speed = std::strtod(v->c_str(), &end);
      if (v->empty() || *end || !(speed >= 0.1 && speed <= 1000))
        return ulmix::UsageError("run", "bad --speed " + *v + " (0.1 to 1000, or max)");
      options.speed = speed;
    }
  }
  if (!args.Rest().empty()) return ulmix::UsageError("run", "unexpected argument " + args.Rest().front());

  // A scenario that is not what the user meant must stop the run before
  // anything is powered on or laid out.
  if (!options.scenario.empty()) {
    sim::Scenario scenario;
    std::string error;
    if (!sim::LoadScenario(options.scenario, &scenario, &error)) return ulmix::UsageError("run", error);
  }
  const host::PowerCycleResult result = host::RunPowerCycle(options);
  if (result.end == host::CycleEnd::NotStarted) {
    std::fprintf(stderr, "ulmix run: %s\n", result.error.c_str());
    return ulmix::kExitFailure;
  }
  std::fputs(host::BootReport(options.deviceRoot, result).c_str(), stdout);
  return result.end == host::CycleEnd::SwitchedOff ? ulmix::kExitOk : ulmix::kExitFailure;
}

ulmix::Registration reg{"run", "power the virtual instrument on and report its boot", kRunHelp, RunRun,
                         {ulmix::kRootOption, ulmix::Value("scenario"), ulmix::Flag("console"), ulmix::Value("timeout"), ulmix::Value("speed")}};

}  // namespace
