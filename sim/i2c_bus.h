// One simulated I2C bus: routes transfers to the device models by address,
// takes the bus time the bits need at the set frequency, fills per-packet
// results (0, or -7 when nobody acknowledges) and injects faults.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/devio/i2c_requests.h"
#include "sim/i2c_device.h"

namespace sim {

class HardwareState;  // hw_state.h

enum class I2cFault {
  NoAck,     // the device does not acknowledge (packet result -7)
  BusError,  // the transfer fails with a bus error (packet result -5)
};

class I2cBus {
 public:
  explicit I2cBus(int number) : number_(number) {}
  int Number() const { return number_; }

  void Attach(uint8_t address, std::shared_ptr<I2cDevice> device);
  void Detach(uint8_t address);
  std::shared_ptr<I2cDevice> DeviceAt(uint8_t address) const;

  // Counts the instrument time every transfer waits in the device root's
  // bus time (bus_time.h); without it nothing is counted (unit tests).
  void CountTimeIn(std::shared_ptr<HardwareState> state);

  // 0 Hz is refused (false).
  bool SetFrequency(uint32_t hz);
  uint32_t Frequency() const;

  // Runs one transfer of 1 or 2 packets (write, read, or write then read with
  // a repeated start). False when any packet failed; every packet's result is
  // filled (packets after a failed one: -1, not started).
  bool Transfer(plat::devio::i2c::Packet* packets, uint32_t count);

  // Test back door: transfers addressed to address fail with fault, after
  // skip good ones, count times (UINT32_MAX: until cleared).
  void InjectFault(uint8_t address, I2cFault fault, uint32_t skip = 0, uint32_t count = UINT32_MAX);
  void ClearFaults();

  // What went over the bus (the last kJournalCapacity transfers).
  struct Record {
    uint64_t micros = 0;  // start of the transfer
    uint8_t address = 0;
    bool ok = false;
    std::vector<uint8_t> written;  // data of the write packet (if any)
    uint16_t readLength = 0;       // length of the read packet (if any)
    std::vector<int32_t> results;  // per packet
  };
  static constexpr size_t kJournalCapacity = 4096;
  std::vector<Record> Journal() const;
  void ClearJournal();
  uint64_t TransferCount() const;  // since creation
  // Bits of one transfer that every device acknowledges: start, address and
  // data bytes with their acknowledge bits, repeated start, stop (a NACKed
  // address ends the transfer after its byte).
  static uint64_t BitsOf(const plat::devio::i2c::Packet* packets, uint32_t count);

 private:
  struct FaultPlan {
    I2cFault fault;
    uint32_t skip;
    uint32_t count;
  };
  bool TakeFault(uint8_t address, I2cFault* fault);

  const int number_;
  mutable std::mutex mutex_;  // one transfer at a time, as on a real bus
  std::map<uint8_t, std::shared_ptr<I2cDevice>> devices_;
  std::map<uint8_t, FaultPlan> faults_;
  uint32_t frequency_ = 100000;
  std::vector<Record> journal_;
  size_t journalNext_ = 0;
  uint64_t transfers_ = 0;
  uint64_t lastEnd_ = 0;  // end of the last transfer on the bus's timeline
  std::shared_ptr<HardwareState> timeCount_;
  static constexpr uint64_t kBackToBackMicros = 500;
};

}  // namespace sim
