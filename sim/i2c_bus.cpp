// Routing, bus time, results and faults of one simulated I2C bus.
#include "sim/i2c_bus.h"

#include "platform/kernel/trace.h"
#include "sim/bus_time.h"
#include "sim/timebase.h"

namespace sim {

using plat::devio::i2c::Packet;
namespace i2c = plat::devio::i2c;

// Moves packets between callers and the device models registered under 7-bit addresses, and keeps
// a timeline for the bus. Transfer does the main work: it finds each packet's device, lets a
// planned fault override it, adds up the bits sent, journals the outcome and waits until those
// bits would have ended. The mutex stays held through that wait, so the other locking methods
// block until a running transfer is over. Device models are called under the same mutex, which is
// not recursive, so a model must not call a locking method of its own bus.
void I2cBus::Attach(uint8_t address, std::shared_ptr<I2cDevice> device) {
  std::lock_guard lock(mutex_);
  devices_[address & 0x7F] = std::move(device);
}

void I2cBus::Detach(uint8_t address) {
  std::lock_guard lock(mutex_);
  devices_.erase(address & 0x7F);
}

std::shared_ptr<I2cDevice> I2cBus::DeviceAt(uint8_t address) const {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(address & 0x7F);
  return it == devices_.end() ? nullptr : it->second;
}

bool I2cBus::SetFrequency(uint32_t hz) {
  if (hz == 0) return false;
  std::lock_guard lock(mutex_);
  frequency_ = hz;
  return true;
}

uint32_t I2cBus::Frequency() const {
  std::lock_guard lock(mutex_);
  return frequency_;
}

// A one-byte write followed by a two-byte read gives 2 + 18 + 27 + 1 = 48 bits, or 480 us at 100
// kHz.
uint64_t I2cBus::BitsOf(const Packet* packets, uint32_t count) {
  uint64_t bits = 2;  // start and stop
  for (uint32_t i = 0; i < count; ++i) {
    bits += 9u * (1u + packets[i].length);  // address byte and data bytes, each with its ack bit
    if (i > 0) bits += 1;                   // repeated start
  }
  return bits;
}

void I2cBus::InjectFault(uint8_t address, I2cFault fault, uint32_t skip, uint32_t count) {
  std::lock_guard lock(mutex_);
  faults_[address & 0x7F] = FaultPlan{fault, skip, count};
}

void I2cBus::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// The caller holds mutex_ and passes an address already masked to 7 bits. The plan advances once
// per packet that is reached, so a write then read at one address uses two steps. With skip 2 and
// count 1, two packets pass, the third fails and later ones pass.
bool I2cBus::TakeFault(uint8_t address, I2cFault* fault) {
  auto it = faults_.find(address);
  if (it == faults_.end()) return false;
  FaultPlan& p = it->second;
  if (p.skip > 0) {
    --p.skip;
    return false;
  }
  if (p.count == 0) return false;
  // UINT32_MAX stands for "until cleared", so it must not count down.
  if (p.count != UINT32_MAX) --p.count;
  *fault = p.fault;
  return true;
}

void I2cBus::CountTimeIn(std::shared_ptr<HardwareState> state) {
  std::lock_guard lock(mutex_);
  timeCount_ = std::move(state);
}

bool I2cBus::Transfer(Packet* packets, uint32_t count) {
  if (!packets || count == 0 || count > i2c::kMaxPackets) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const Packet& p = packets[i];
    if ((p.direction != i2c::kDirectionWrite && p.direction != i2c::kDirectionRead) ||
        (p.length > 0 && !p.data))
      return false;
  }
  std::unique_lock lock(mutex_);
  // Back-to-back transfers (a polling loop) follow each other on the bus's
  // own timeline: the host's wake-up latency after each short wait is not
  // the bus's time, and would otherwise add up over hundreds of polls.
  const uint64_t now = NowMicros();
  uint64_t start = now;
  // If the last transfer ended at 10000 and now is 10300, the gap of 300 is under 500 and this one
  // starts at 10000.
  if (start > lastEnd_ && start - lastEnd_ < kBackToBackMicros) start = lastEnd_;
  uint64_t bits = 2;  // start and stop
  const uint32_t hz = frequency_;
  ++transfers_;

  Record rec;
  rec.micros = start;
  rec.address = packets[0].address & 0x7F;
  bool ok = true;
  std::shared_ptr<I2cDevice> addressed;
  for (uint32_t i = 0; i < count; ++i) {
    Packet& p = packets[i];
    int32_t result = i2c::kResultOk;
    if (!ok) {
      result = i2c::kResultNotStarted;
    } else {
      const uint8_t address = p.address & 0x7F;
      auto it = devices_.find(address);
      std::shared_ptr<I2cDevice> dev = it == devices_.end() ? nullptr : it->second;
      I2cFault fault{};
      // The running sum also dates the address byte: for a first packet at 100 kHz, Acknowledges
      // gets start + (2 + 9) * 10 us.
      if (i > 0) bits += 1;  // repeated start
      if (TakeFault(address, &fault)) {
        result = fault == I2cFault::NoAck ? i2c::kResultNoAck : i2c::kResultBusError;
        bits += 9;
      } else if (!dev || !dev->Acknowledges(start + (bits + 9) * 1000000ull / hz)) {
        // Only the address byte goes out; the master stops at the missing ack.
        result = i2c::kResultNoAck;
        bits += 9;
      } else {
        bits += 9u * (1u + p.length);
        // Set before the data moves, so a device that refuses a data byte still gets its Stop.
        addressed = dev;
        const bool good =
            p.direction == i2c::kDirectionWrite ? dev->Write(p.data, p.length) : dev->Read(p.data, p.length);
        if (!good) result = i2c::kResultNoAck;
      }
      if (p.direction == i2c::kDirectionWrite && p.data)
        rec.written.assign(p.data, p.data + p.length);
      else if (p.direction == i2c::kDirectionRead)
        rec.readLength = p.length;
    }
    if (result != i2c::kResultOk) ok = false;
    if (p.result) *p.result = result;
    rec.results.push_back(result);
  }
  rec.ok = ok;
  // Until the journal is full journalNext_ stays 0; from then on it marks the oldest record, the
  // next to be overwritten.
  if (journal_.size() < kJournalCapacity) {
    journal_.push_back(std::move(rec));
  } else {
    journal_[journalNext_] = std::move(rec);
    journalNext_ = (journalNext_ + 1) % kJournalCapacity;
  }
  // Rounded up, so the bus is never released early: 29 bits at 400 kHz take 72.5 us and count as
  // 73.
  const uint64_t micros = (bits * 1000000ull + hz - 1) / hz;
  lastEnd_ = start + micros;
  // Only time still ahead of the caller counts. A 290 us transfer placed at 10000 ends at 10290,
  // so with now at 10300 nothing is waited.
  const uint64_t waited = lastEnd_ > now ? lastEnd_ - now : 0;
  AddProcessBusTime(waited);
  if (timeCount_) AddBusTime(*timeCount_, waited);
  {
    const plat::TraceWaitLabel label("I2C bus transfer");
    WaitUntilMicros(lastEnd_);
  }
  // The stop condition ends the bits (an EEPROM's write cycle starts here).
  if (addressed) addressed->Stop(lastEnd_);
  return ok;
}

std::vector<I2cBus::Record> I2cBus::Journal() const {
  std::lock_guard lock(mutex_);
  std::vector<Record> out;
  out.reserve(journal_.size());
  // Starts at the oldest record. An empty journal never enters the loop, so the modulo cannot
  // divide by zero.
  for (size_t i = 0; i < journal_.size(); ++i) out.push_back(journal_[(journalNext_ + i) % journal_.size()]);
  return out;
}

void I2cBus::ClearJournal() {
  std::lock_guard lock(mutex_);
  journal_.clear();
  journalNext_ = 0;
}

uint64_t I2cBus::TransferCount() const {
  std::lock_guard lock(mutex_);
  return transfers_;
}

}  // namespace sim
