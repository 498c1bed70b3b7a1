// The host tools' own instrument clock (tool_clock.h).
#include "tools/ulmix/tool_clock.h"

#include <cstdio>
#include <string>

#include "platform/kernel/clock.h"
#include "sim/bus_time.h"
#include "tools/ulmix/number_option.h"

namespace ulmix {

std::optional<plat::InstrumentClockSettings> TakeSpeed(Args& args, const char* command) {
  plat::InstrumentClockSettings settings;
  settings.asFastAsPossible = true;
  const std::optional<std::string> v = args.TakeOption("speed");
  if (!v || *v == "max") return settings;
  const std::optional<double> speed = ParseDecimal(*v, 0.1, 1000);
  if (!speed) {
    UsageError(command, BadNumber("--speed", *v, "0.1 to 1000, or max"));
    return std::nullopt;
  }
  settings.asFastAsPossible = false;
  settings.speed = *speed;
  return settings;
}

ToolClock::ToolClock(const plat::InstrumentClockSettings& settings) {
  // Looked at, never held: the device's clock stays as its instrument left it.
  uint64_t start = 0;
  if (auto device = plat::InstrumentClock::Open(plat::InstrumentClock::Role::Observer))
    start = device->NowMicros();
  clock_ = plat::InstrumentClock::OwnClock(settings, start);
  if (!clock_) return;  // out of memory for the block: the host's clock then
  previous_ = &plat::CurrentClock();
  plat::SetClock(clock_.get());
  startMicros_ = clock_->NowMicros();
  startBusMicros_ = sim::ProcessBusTime().micros;
}

ToolClock::~ToolClock() {
  if (clock_) plat::SetClock(previous_);
}

uint64_t ToolClock::InstrumentMicros() const {
  return clock_ ? clock_->NowMicros() - startMicros_ : 0;
}

uint64_t ToolClock::BusMicros() const {
  return sim::ProcessBusTime().micros - startBusMicros_;
}

void ToolClock::Report() const {
  std::printf("instrument_ms=%.1f\nbus_ms=%.1f\n", static_cast<double>(InstrumentMicros()) / 1000.0,
              static_cast<double>(BusMicros()) / 1000.0);
}

}  // namespace ulmix
