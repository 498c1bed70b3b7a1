// The instrument time the I2C bus models made pass since power-on, counted
// by every program of the instrument in DIR/hw/bus_time.bin (a volatile
// block: it starts at zero at every power-on); a host tool's own transfers
// are left out (Instrument::LeaveBusTimeUncounted). A transfer counts what it
// waited for its bits (back-to-back transfers overlap their predecessor's
// tail and count only what they added), so that the instrument time of a
// boot splits into its own waits and the modelled bus time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "sim/hw_state.h"

namespace sim {

// Layout of DIR/hw/bus_time.bin, little-endian, fixed offsets.
struct BusTimeLayout {
  uint32_t magic;      // kBusTimeMagic
  uint32_t version;    // kBusTimeVersion
  uint64_t micros;     // instrument time the bus models waited
  uint64_t transfers;  // transfers that took part
};
static_assert(std::endian::native == std::endian::little, "the block is little-endian as mapped");
static_assert(sizeof(BusTimeLayout) == 24);
static_assert(offsetof(BusTimeLayout, micros) == 8 && offsetof(BusTimeLayout, transfers) == 16);
constexpr uint32_t kBusTimeMagic = 0x54425355;  // "USBT"
constexpr uint32_t kBusTimeVersion = 1;

struct BusTime {
  uint64_t micros = 0;
  uint64_t transfers = 0;
};

// Adds one transfer's waited time to the root's count.
void AddBusTime(HardwareState& state, uint64_t micros);
// The count of this power cycle.
BusTime ReadBusTime(HardwareState& state);
// The same for a device root (zero when it has no hardware state).
BusTime ReadBusTime(const std::filesystem::path& deviceRoot);

// What this process's bus models waited, counted or not (a host tool reports
// its own share of its instrument time with it).
void AddProcessBusTime(uint64_t micros);
BusTime ProcessBusTime();

}  // namespace sim
