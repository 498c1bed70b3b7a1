// The instrument clock a host tool runs the instrument's code on: a clock of
// the tool's own (plat::InstrumentClock::OwnClock), as fast as possible
// unless --speed asks for the instrument's pace. The waits the instrument's
// code prescribes (a rebuild's 5 ms per file, an EEPROM's bus time and write
// cycles) then pass in instrument time, which the tool reports, instead of
// on the wall clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/kernel/instrument_clock.h"
#include "tools/ulmix/command.h"

namespace ulmix {

// "--speed N|max" of the commands that run on a ToolClock.
constexpr OptionSpec kSpeedOption = Value("speed");
// The help text's lines for it.
#define ULMIX_SPEED_HELP                                                           \
  "  --speed max   (default) the instrument's waits pass at once, in instrument\n" \
  "                time of the tool's own, reported as instrument_ms= and\n"       \
  "                bus_ms= (what the I2C buses took of it)\n"                      \
  "  --speed N     the instrument's pace: N times real time (0.1 to 1000)\n"

// Reads --speed; nullopt after the usage error has been reported.
std::optional<plat::InstrumentClockSettings> TakeSpeed(Args& args, const char* command);

// Installs the tool's own instrument clock for its lifetime. Its time starts
// where the device root's instrument time stands (ApplyRoot first).
class ToolClock {
 public:
  explicit ToolClock(const plat::InstrumentClockSettings& settings);
  ~ToolClock();
  ToolClock(const ToolClock&) = delete;
  ToolClock& operator=(const ToolClock&) = delete;

  // Instrument time since the tool started, and the I2C buses' share of it.
  uint64_t InstrumentMicros() const;
  uint64_t BusMicros() const;
  // "instrument_ms=T\nbus_ms=B\n" on stdout.
  void Report() const;

 private:
  std::unique_ptr<plat::InstrumentClock> clock_;
  plat::Clock* previous_ = nullptr;
  uint64_t startMicros_ = 0;
  uint64_t startBusMicros_ = 0;
};

}  // namespace ulmix
