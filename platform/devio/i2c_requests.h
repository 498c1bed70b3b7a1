// Requests of the I2C bus channels "I2C1:", "I2C2:", "I2C3:".
//
// Address fields: the instrument's blocks hold 32-bit caller addresses. Here
// every non-address field stays at its documented offset, the 32-bit slot of
// an address stays in place (written 0, never read) and the host pointer
// follows the documented block. That keeps offsets checkable against the
// instrument's layout on a 64-bit host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::devio::i2c {

constexpr uint32_t kIoctlSetFrequency = 0x2A2EF8;  // input: u32 frequency in Hz
constexpr uint32_t kIoctlTransfer = 0x2A2F04;      // input: TransferRequest

constexpr uint8_t kDirectionWrite = 1;
constexpr uint8_t kDirectionRead = 2;

// Per-packet results the bus driver fills in.
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultNoAck = -7;       // the device did not acknowledge
constexpr int32_t kResultBusError = -5;    // arbitration lost / bus stuck
constexpr int32_t kResultNotStarted = -1;  // an earlier packet of the transfer failed

constexpr uint32_t kMaxPackets = 2;  // one packet, or write then read (repeated start)

struct Packet {
  uint8_t address;    // 0: 7-bit device address
  uint8_t direction;  // 1: kDirectionWrite / kDirectionRead
  uint8_t reserved0[2];
  uint32_t dataSlot;  // 4: instrument address of the data (unused)
  uint16_t length;    // 8
  uint8_t reserved1[2];
  uint32_t resultSlot;  // 12: instrument address of the result (unused)
  // Host addresses (after the 16-byte instrument block).
  uint8_t* data;
  int32_t* result;
};
static_assert(offsetof(Packet, address) == 0 && offsetof(Packet, direction) == 1);
static_assert(offsetof(Packet, dataSlot) == 4 && offsetof(Packet, length) == 8);
static_assert(offsetof(Packet, resultSlot) == 12 && offsetof(Packet, data) == 16);
static_assert(sizeof(Packet) == 16 + 2 * sizeof(void*));

struct TransferRequest {
  uint32_t packetsSlot;  // 0: instrument address of the first packet (unused)
  uint32_t packetCount;  // 4
  Packet* packets;       // host address of the first packet
};
static_assert(offsetof(TransferRequest, packetCount) == 4 && offsetof(TransferRequest, packets) == 8);
static_assert(sizeof(TransferRequest) == 8 + sizeof(void*));

}  // namespace plat::devio::i2c
