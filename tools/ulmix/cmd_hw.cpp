// `ulmix hw`: show and set the virtual hardware of a device root.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/instrument_clock.h"
#include "sim/factory_hw.h"
#include "sim/gpio_model.h"
#include "sim/hw_state.h"
#include "sim/power_adc_model.h"
#include "sim/scenario.h"
#include "sim/timebase.h"
#include "tools/ulmix/command.h"

namespace {

const char kHelp[] =
    "usage: ulmix hw [--root DIR] show\n"
    "       ulmix hw [--root DIR] set KEY=VALUE ...\n"
    "\n"
    "show: pins with their levels, battery and charger, temperatures, accessories,\n"
    "      power state and the history of the output pins (LEDs, LC_ENA ...).\n"
    "set:  changes inputs of the running instrument; KEY as in the scenario file\n"
    "      (Section.Key, see docs/scenarios.md), e.g. Charger.Connected=1.\n";

int Show(sim::HardwareState& s) {
  sim::HardwareState::Lock l(s);
  sim::HwStateData& d = s.Data();
  sim::RefreshDerivedInputs(d);
  const uint64_t now = sim::NowMicros();
  std::printf("power=%s\npower.cycles=%u\n", d.powered ? "on" : "off", d.powerCycles);
  std::printf("battery.voltage=%.3f\nbattery.discharge_per_hour=%.3f\nbattery.lithium=%.3f\n",
              sim::BatteryVoltsNow(d, now), d.dischargeVoltsPerHour, d.lithiumVolts);
  std::printf("charger.connected=%u\n", d.chargerConnected);
  std::printf("temperature.mainboard=%.2f\ntemperature.rfboard=%.2f\n", d.mainboardTempC, d.rfboardTempC);
  std::printf("compass.present=%u\ncompass.heading=%.1f\n", d.compassPresent, d.compassHeadingDeg);
  const char* acc[] = {"antenna", "cable", "antenna_handle", "ext_device"};
  for (int i = 0; i < 4; ++i) std::printf("accessory.%s=%u\n", acc[i], d.accessoryPlugged[i]);
  for (const sim::PinWiring& p : sim::PinTable()) {
    const uint32_t bits = p.input ? d.gpioInputs[p.bank] : d.gpioOutputs[p.bank];
    std::printf("pin.%s=%u (%s, port %u pin %u)\n", p.name, (bits >> p.pin) & 1u, p.input ? "in" : "out",
                p.bank + 1u, static_cast<unsigned>(p.pin));
  }
  const uint32_t n = d.pinEventCount < sim::kPinEventCapacity ? d.pinEventCount : sim::kPinEventCapacity;
  for (uint32_t i = d.pinEventCount - n; i < d.pinEventCount; ++i) {
    const sim::PinEvent& e = d.pinEvents[i % sim::kPinEventCapacity];
    const char* name = "?";
    for (const sim::PinWiring& p : sim::PinTable())
      if (p.bank == e.bank && p.pin == e.pin) name = p.name;
    const double ms = e.micros >= d.powerOnMicros ? (e.micros - d.powerOnMicros) / 1000.0 : 0.0;
    std::printf("history=%.1f ms %s=%u\n", ms, name, e.value);
  }
  return ulmix::kExitOk;
}

int RunHw(ulmix::Args& args) {
  const std::string root = ulmix::ApplyRoot(args);
  // The hardware's time stamps (and the battery's discharge) count on the
  // instrument's clock, which this tool reads but never holds.
  const std::unique_ptr<plat::InstrumentClock> clock =
      plat::InstrumentClock::Open(plat::InstrumentClock::Role::Observer);
  std::optional<plat::ScopedClock> useClock;
  if (clock) useClock.emplace(*clock);
  const auto& rest = args.Rest();
  if (rest.empty() || (rest[0] != "show" && rest[0] != "set")) return ulmix::UsageError("hw", "expected show or set");
  if (rest[0] == "show" && rest.size() > 1) return ulmix::UsageError("hw", "unexpected argument '" + rest[1] + "'");
  if (rest[0] == "set" && rest.size() < 2) return ulmix::UsageError("hw", "set needs KEY=VALUE");
  std::vector<sim::Setting> settings;
  for (size_t i = 1; i < rest.size(); ++i) {
    const size_t eq = rest[i].find('=');
    if (eq == std::string::npos) return ulmix::UsageError("hw", "expected KEY=VALUE: " + rest[i]);
    settings.push_back({rest[i].substr(0, eq), rest[i].substr(eq + 1)});
  }
  std::string error;
  if (!sim::LayOutFactoryHardware(root, false, &error)) {
    std::fprintf(stderr, "ulmix hw: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  auto state = sim::HardwareState::Open(root, &error);
  if (!state) {
    std::fprintf(stderr, "ulmix hw: %s\n", error.c_str());
    return ulmix::kExitFailure;
  }
  if (rest[0] == "show") return Show(*state);
  sim::HardwareState::Lock l(*state);
  // All or nothing: a command that reports a rejected setting must not leave
  // the settings before it applied to the running instrument.
  sim::HwStateData changed = state->Data();
  const uint64_t now = sim::NowMicros();
  for (size_t i = 0; i < settings.size(); ++i) {
    if (!sim::ApplySetting(changed, settings[i], now, &error)) {
      std::fprintf(stderr, "ulmix hw: %s\n", error.c_str());
      return ulmix::kExitFailure;
    }
  }
  state->Data() = changed;
  return ulmix::kExitOk;
}

ulmix::Registration g_reg{"hw", "show and set the virtual hardware", kHelp, RunHw,
                         {ulmix::kRootOption}};

}  // namespace
