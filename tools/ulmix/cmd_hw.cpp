// `ulmix hw`: show and set the virtual hardware of a device root.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/device_root.h"
#include "platform/kernel/instrument_clock.h"
#include "sim/gpio_model.h"
#include "sim/hw_state.h"
#include "sim/module_settings.h"
#include "sim/power_adc_model.h"
#include "sim/scenario.h"
#include "sim/scenario_schema.h"
#include "sim/timebase.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/tool_instrument.h"

namespace {

// Shows the hardware state of a device root as text, or changes inputs in it. RunHw parses and
// checks the whole command line before it opens the state. For show it also loads the scenario
// kept beside the state and lets Show print from a locked copy; for set it applies the settings to
// a copy and stores that back under one lock, so other users of the state see the old values or
// the complete new ones. The modules are told of a control change after the lock is released.
const char kHelp[] =
    "usage: ulmix hw [--root DIR] show\n"
    "       ulmix hw [--root DIR] set Section.Key=VALUE ...\n"
    "\n"
    "show: every key of the scenario table as Section.Key=VALUE: the hardware\n"
    "      inputs as they are now, then the keys that apply at power-on as the\n"
    "      scenario in force gives them (or their defaults); then the power state,\n"
    "      every pin with its level and the history of the output pins.\n"
    "set:  changes hardware inputs of the running instrument, all or nothing;\n"
    "      Section.Key as in the scenario file (docs/scenarios.md), e.g.\n"
    "      Charger.Connected=1. A key that is not a hardware input or a value\n"
    "      that does not parse is bad usage (exit 2).\n";

// The keys of one row: its fixed key, or every name a placeholder row takes
// (for open sets such as [Parameters] NAME: those the scenario gives).
std::vector<std::string> RowKeys(const sim::ScenarioKey& row, const sim::Scenario& scenario) {
  if (!row.names.canonical) return {row.key};
  if (row.names.all) return row.names.all();
  // If the scenario has no such section the list stays empty and the row prints no line.
  std::vector<std::string> keys;
  if (const auto it = scenario.other.find(row.section); it != scenario.other.end())
    for (const auto& [key, value] : it->second) keys.push_back(key);
  return keys;
}

// Two passes over the same table: rows that can show a current value come first, and rows without
// an apply function follow with the scenario's value or, if it gives none, the default.
void ShowTable(const sim::HwStateData& d, const sim::Scenario& scenario, uint64_t now) {
  for (const sim::ScenarioKey& row : sim::ScenarioSchema())
    if (row.input.show)
      for (const std::string& key : RowKeys(row, scenario))
        std::printf("%s.%s=%s\n", row.section, key.c_str(), row.input.show(d, key, now).c_str());
  std::printf("# applied at power-on (scenario in force, else the default):\n");
  for (const sim::ScenarioKey& row : sim::ScenarioSchema()) {
    if (row.input.apply) continue;
    for (const std::string& key : RowKeys(row, scenario)) {
      const std::string* v = scenario.Value(row.section, key);
      std::printf("%s.%s=%s\n", row.section, key.c_str(), v ? v->c_str() : row.defaultValue);
    }
  }
}

int Show(sim::HardwareState& s, const sim::Scenario& scenario) {
  // Held until the function returns, so the copy below is the state of one moment.
  sim::HardwareState::Lock l(s);
  // Derived on a copy: showing the state leaves the shared one as it was.
  sim::HwStateData d = s.Data();
  sim::RefreshDerivedInputs(d);
  const uint64_t now = sim::NowMicros();
  ShowTable(d, scenario, now);
  std::printf("power=%s\npower.cycles=%u\n", d.powered ? "on" : "off", d.powerCycles);
  for (const sim::PinWiring& p : sim::PinTable()) {
    // Inputs and outputs are kept in separate words per bank, with one bit per pin: with bits
    // 0x14, pin 4 gives 0x14 >> 4 = 1 and so level 1. Banks count from 0 but ports are printed
    // from 1.
    const uint32_t bits = p.input ? d.gpioInputs[p.bank] : d.gpioOutputs[p.bank];
    std::printf("pin.%s=%u (%s, port %u pin %u)\n", p.name, (bits >> p.pin) & 1u, p.input ? "in" : "out",
                p.bank + 1u, static_cast<unsigned>(p.pin));
  }
  // The events are in a ring and the count keeps growing past its capacity. With a capacity of 4
  // and a count of 6, n is 4 and i runs from 2 to 5, reading slots 2, 3, 0, 1: the oldest kept
  // event first.
  const uint32_t n = d.pinEventCount < sim::kPinEventCapacity ? d.pinEventCount : sim::kPinEventCapacity;
  for (uint32_t i = d.pinEventCount - n; i < d.pinEventCount; ++i) {
    const sim::PinEvent& e = d.pinEvents[i % sim::kPinEventCapacity];
    // Stays "?" when the event's bank and pin match no entry in the pin table.
    const char* name = "?";
    for (const sim::PinWiring& p : sim::PinTable())
      if (p.bank == e.bank && p.pin == e.pin) name = p.name;
    // Times count from the last power-on: an event 1500000 microseconds after it prints 1500.0 ms.
    // An event from before it is shown as 0.0.
    const double ms = e.micros >= d.powerOnMicros ? (e.micros - d.powerOnMicros) / 1000.0 : 0.0;
    std::printf("history=%.1f ms %s=%u\n", ms, name, e.value);
  }
  return ulmix::kExitOk;
}

int RunHw(ulmix::Args& args) {
  const std::string root = ulmix::ApplyRoot(args);
  // Comes before the clock and the state are opened, so the words are looked at here ahead of the
  // usage check, which is why an empty list is tested first.
  if (!args.Rest().empty() && args.Rest()[0] == "show") plat::LookAtReadOnlyRoot();
  // The hardware's time stamps (and the battery's discharge) count on the
  // instrument's clock, which this tool reads but never holds.
  const std::unique_ptr<plat::InstrumentClock> clock =
      plat::InstrumentClock::Open(plat::InstrumentClock::Role::Observer);
  // Stays empty if no clock could be opened. It is declared after the clock it refers to and so is
  // destroyed before it.
  std::optional<plat::ScopedClock> useClock;
  if (clock) useClock.emplace(*clock);
  const auto& rest = args.Rest();
  if (rest.empty() || (rest[0] != "show" && rest[0] != "set"))
    return ulmix::UsageError("hw", "expected show or set");
  if (rest[0] == "show" && rest.size() > 1)
    return ulmix::UsageError("hw", "unexpected argument '" + rest[1] + "'");
  if (rest[0] == "set" && rest.size() < 2) return ulmix::UsageError("hw", "set needs KEY=VALUE");
  std::vector<sim::Setting> settings;
  for (size_t i = 1; i < rest.size(); ++i) {
    // The split is at the first '=', so a value may contain more of them: A.B=x=y gives key A.B
    // and value x=y.
    const size_t eq = rest[i].find('=');
    if (eq == std::string::npos) return ulmix::UsageError("hw", "expected KEY=VALUE: " + rest[i]);
    settings.push_back({rest[i].substr(0, eq), rest[i].substr(eq + 1)});
  }
  // Every setting is checked against the table before the device is touched.
  std::string error;
  for (const sim::Setting& setting : settings) {
    // Each setting is tried on fresh defaults, so an error here depends on that setting alone and
    // not on its neighbours.
    sim::HwStateData scratch{};
    sim::HardwareState::SetDefaults(scratch);
    if (!sim::ApplySetting(scratch, setting, 0, &error)) return ulmix::UsageError("hw", error);
  }
  if (!ulmix::DeviceExists(root, "hw")) return ulmix::kExitFailure;
  auto state = sim::HardwareState::Open(root, &error);
  if (!state) {
    std::fprintf(stderr, "ulmix hw: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  if (rest[0] == "show") {
    sim::Scenario scenario;
    const std::filesystem::path kept = state->Directory() / "scenario.ini";
    std::error_code ec;
    // A kept scenario that does not load is reported, but the state is still shown.
    if (std::filesystem::exists(kept, ec) && !sim::LoadScenario(kept, &scenario, &error))
      std::fprintf(stderr, "ulmix hw: %s\n", error.c_str());
    return Show(*state, scenario);
  }
  bool controlChanged = false;
  {
    sim::HardwareState::Lock l(*state);
    // All or nothing: a command that reports a rejected setting must not leave
    // the settings before it applied to the running instrument.
    sim::HwStateData changed = state->Data();
    // One time for the whole command, so settings given together carry the same stamp.
    const uint64_t now = sim::NowMicros();
    for (size_t i = 0; i < settings.size(); ++i) {
      if (!sim::ApplySetting(changed, settings[i], now, &error)) {
        std::fprintf(stderr, "ulmix hw: %s\n", error.c_str());
        // Leaves with the shared state untouched: the settings applied so far are in the copy,
        // which is dropped.
        return ulmix::kExitFailure;
      }
    }
    // Has to be compared before the copy is stored, because afterwards both counts are the same.
    controlChanged = changed.modules.control.changeCount != state->Data().modules.control.changeCount;
    state->Data() = changed;
  }
  if (controlChanged) sim::TellModulesTheControlChanged();
  return ulmix::kExitOk;
}

ulmix::Registration g_reg{
    "hw", "show and set the virtual hardware", kHelp, RunHw, {ulmix::kRootOption}, {{"show", "set"}}};

}  // namespace
