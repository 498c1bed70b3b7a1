// FirmwareStandIn: records its start and command line, then ends with the
// exit code the scenario plans for this start (or, told to hang, waits for
// an event that nobody sets).
#include <cstdio>

#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/sync.h"
#include "platform/process/process.h"
#include "platform/text/text.h"
#include "sim/bus_time.h"
#include "sim/firmware_journal.h"
#include "sim/programs/exit_code_plan.h"
#include "sim/timebase.h"

int main(int argc, char** argv) {
  plat::SetCommandLine(argc, argv);
  const std::filesystem::path root = plat::DeviceRoot();
  std::string error;
  const std::vector<uint32_t> codes = standin::ScenarioExitCodes(root, &error);
  if (!error.empty()) std::fprintf(stderr, "FirmwareStandIn: %s\n", error.c_str());
  // The journal counts the starts of this power cycle.
  sim::FirmwareStart start;
  start.startedMicros = sim::NowMicros();
  start.busMicros = sim::ReadBusTime(root).micros;
  start.number = static_cast<uint32_t>(sim::ReadStarts(root).size()) + 1;
  start.exitCode = standin::ExitCodeForStart(codes, start.number);
  start.program = plat::WideToUtf8(plat::GetModuleFileName());
  start.commandLine = plat::WideToUtf8(plat::GetCommandLine());
  // Written as it begins: a start that hangs or is killed is still one.
  start.ended = false;
  sim::AppendStart(root, start);
  if (const uint32_t ms = standin::ScenarioRunMs(root)) plat::Sleep(ms);
  std::string hangError;
  if (standin::ScenarioHangs(root, &hangError)) {
    const std::unique_ptr<plat::Event> never = plat::Event::Create(u"FirmwareStandInNeverSet", true, false);
    if (never) never->Wait(UINT32_MAX);
  }
  if (!hangError.empty()) std::fprintf(stderr, "FirmwareStandIn: %s\n", hangError.c_str());
  sim::AppendEnd(root, start.number, start.exitCode);
  return static_cast<int>(start.exitCode);
}
