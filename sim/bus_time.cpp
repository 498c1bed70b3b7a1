// DIR/hw/bus_time.bin (bus_time.h).
#include "sim/bus_time.h"

#include <atomic>
#include <cstring>

namespace sim {
namespace {

constexpr const char* kBlock = "bus_time";

// Kept in this process's memory, apart from the shared block, so they start at zero with each
// process.
std::atomic<uint64_t> g_processMicros{0};
std::atomic<uint64_t> g_processTransfers{0};

void InitBlock(uint8_t* data, size_t size) {
  std::memset(data, 0, size);
  BusTimeLayout header{kBusTimeMagic, kBusTimeVersion, 0, 0};
  std::memcpy(data, &header, sizeof header);
}

// Call it with the state's lock held, because it may rewrite the block. A block with a foreign
// magic or version is reset, and its counts restart at zero. Null means that no block of
// sufficient size is available.
BusTimeLayout* Block(HardwareState& state) {
  SharedBlock b = state.Volatile(kBlock, sizeof(BusTimeLayout), InitBlock);
  if (!b.data || b.size < sizeof(BusTimeLayout)) return nullptr;
  auto* l = reinterpret_cast<BusTimeLayout*>(b.data);  // mapped, page-aligned
  if (l->magic != kBusTimeMagic || l->version != kBusTimeVersion) InitBlock(b.data, b.size);
  return l;
}

}  // namespace

void AddBusTime(HardwareState& state, uint64_t micros) {
  // Held over both additions, so ReadBusTime never sees a time without its transfer.
  HardwareState::Lock lock(state);
  if (BusTimeLayout* l = Block(state)) {
    l->micros += micros;
    ++l->transfers;
  }
}

BusTime ReadBusTime(HardwareState& state) {
  HardwareState::Lock lock(state);
  const BusTimeLayout* l = Block(state);
  return l ? BusTime{l->micros, l->transfers} : BusTime{};
}

BusTime ReadBusTime(const std::filesystem::path& deviceRoot) {
  std::shared_ptr<HardwareState> state = HardwareState::Open(deviceRoot, nullptr);
  return state ? ReadBusTime(*state) : BusTime{};
}

void AddProcessBusTime(uint64_t micros) {
  g_processMicros.fetch_add(micros, std::memory_order_relaxed);
  g_processTransfers.fetch_add(1, std::memory_order_relaxed);
}

// The two loads are separate, so a transfer added between them may show in only one of the
// numbers.
BusTime ProcessBusTime() {
  return BusTime{g_processMicros.load(std::memory_order_relaxed),
                 g_processTransfers.load(std::memory_order_relaxed)};
}

}  // namespace sim
