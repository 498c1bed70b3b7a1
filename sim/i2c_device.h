// A device model on a simulated I2C bus (a Zephyr-style emulator below the
// system's real driver): the bus routes each packet of a transfer to the
// model at the packet's 7-bit address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // Whether the device acknowledges its address at atMicros, the time of
  // the address byte on the bus's timeline (false: not plugged in, busy in a
  // write cycle). The packet then fails with -7.
  virtual bool Acknowledges(uint64_t /*atMicros*/) { return true; }
  // A write packet: the bytes after the address byte. Returning false
  // leaves a data byte unacknowledged (the packet fails with -7).
  virtual bool Write(const uint8_t* data, size_t length) = 0;
  // A read packet: fills length bytes (the master acknowledges all but the last).
  virtual bool Read(uint8_t* data, size_t length) = 0;
  // The stop condition at atMicros that ends a transfer in which the device
  // was addressed.
  virtual void Stop(uint64_t /*atMicros*/) {}
};

}  // namespace sim
