// Power-on with a scenario, power-off.
#include "sim/power_switch.h"

#include <strings.h>

#include "sim/hw_state.h"
#include "sim/instrument.h"
#include "sim/scenario.h"
#include "sim/timebase.h"

namespace sim {
namespace {

// Callers cast the index to EepromId, so the order of the names must follow that enumeration. Case
// is ignored: "RFBoard" gives 2.
int EepromByName(const std::string& name) {
  static const char* const names[kEepromCount] = {"cpu",   "mainboard",      "rfboard",   "antenna",
                                                  "cable", "antenna_handle", "ext_device"};
  for (int i = 0; i < kEepromCount; ++i)
    if (::strcasecmp(names[i], name.c_str()) == 0) return i;
  return -1;
}

}  // namespace

bool PowerOnInstrument(const std::filesystem::path& deviceRoot, const std::filesystem::path& scenarioFile,
                       std::string* error) {
  Scenario scenario;
  // Loaded before anything is opened or changed, so a scenario that fails to load leaves the kept
  // file and the hardware state as they were.
  if (!scenarioFile.empty() && !LoadScenario(scenarioFile, &scenario, error)) return false;
  std::shared_ptr<HardwareState> state = HardwareState::Open(deviceRoot, error);
  if (!state) return false;
  std::error_code ec;
  const std::filesystem::path kept = state->Directory() / "scenario.ini";
  if (scenarioFile.empty()) {
    // The result is ignored because having no earlier scenario to remove is normal.
    std::filesystem::remove(kept, ec);
  } else if (std::filesystem::absolute(scenarioFile, ec) != std::filesystem::absolute(kept, ec)) {
    // Reached only when the source is not the kept file itself, since copying a file onto itself
    // is an error.
    std::filesystem::copy_file(scenarioFile, kept, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = kept.string() + ": " + ec.message();
      return false;
    }
  }
  HardwareState::Lock l(*state);
  HwStateData& d = state->Data();
  // Inputs back to their defaults, the output latches and history kept per cycle.
  const uint32_t cycles = d.powerCycles;
  HardwareState::SetDefaults(d);
  d.powerCycles = cycles;
  state->PowerOn();
  const uint64_t now = NowMicros();
  // BatteryVoltsNow counts the discharge from this moment, and the initial settings below are
  // applied with the same time.
  d.batterySetMicros = now;
  for (const Setting& s : scenario.initial) ApplySetting(d, s, now, nullptr);
  for (const std::string& e : scenario.erasedEeproms) {
    const int i = EepromByName(e);
    SharedBlock b = state->Persistent(EepromImageName(static_cast<EepromId>(i)), 4096, 0xFF);
    // The image outlives power cycles, so old contents have to be overwritten explicitly.
    if (b.data) std::fill(b.data, b.data + b.size, 0xFF);
  }
  // Corruption follows erasure, so an EEPROM in both lists ends up as all 0xFF except for the
  // chosen byte, which becomes 0xA5.
  for (const auto& [e, offset] : scenario.corruptedEeproms) {
    const int i = EepromByName(e);
    SharedBlock b = state->Persistent(EepromImageName(static_cast<EepromId>(i)), 4096, 0xFF);
    // XOR with a nonzero mask changes the byte whatever it held, where a fixed value might already
    // be there.
    if (b.data) b.data[offset] ^= 0x5A;
  }
  return true;
}

// A state that cannot be opened counts as off, and the reason is dropped.
bool InstrumentIsOff(const std::filesystem::path& deviceRoot) {
  std::shared_ptr<HardwareState> state = HardwareState::Open(deviceRoot, nullptr);
  if (!state) return true;
  HardwareState::Lock l(*state);
  return state->Data().powered == 0;
}

void PowerOffInstrument(const std::filesystem::path& deviceRoot) {
  if (std::shared_ptr<HardwareState> state = HardwareState::Open(deviceRoot, nullptr)) state->PowerOff();
}

}  // namespace sim
