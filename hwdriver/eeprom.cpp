// EEPROM reads, page-split writes and acknowledge polling.
#include "hwdriver/eeprom.h"

#include <cstring>

#include "platform/devio/i2c_requests.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/trace.h"

namespace {

// Reads and writes the EEPROM over I2C, each transfer starting with a two-byte address, high byte
// first. EEPROM_Write cuts the data at page boundaries and lets PollAcknowledge wait out the write
// cycle after each page. The poll count is kept per thread for EEPROM_LastWritePolls.
thread_local uint32_t t_lastPolls = 0;

// Overflow-safe range test: the whole access lies within the array, and an
// empty access is refused too.
bool InRange(uint32_t address, uint32_t length) {
  return length != 0 && address < EEPROM_SIZE && length <= EEPROM_SIZE - address;
}

// Repeats a write of the address bytes alone until the part acknowledges it; only a missing
// acknowledge is retried.
eReturnCode PollAcknowledge(tsI2C_DEVICES device, const uint8_t addressBytes[2]) {
  const plat::TraceWaitLabel label("EEPROM write cycle");
  const uint32_t start = plat::GetTickCount();
  for (uint32_t m = 1;; ++m) {
    ++t_lastPolls;
    int32_t result = 0;
    if (I2C_Write(device, addressBytes, 2, &result) == RC_OK && result == 0) return RC_OK;
    if (result != plat::devio::i2c::kResultNoAck) return RC_DEVICE;
    // The unsigned difference stays right when the tick counter wraps.
    if (m % 100 == 0 && plat::GetTickCount() - start > 20) return RC_TIMEOUT;
  }
}

}  // namespace

eReturnCode EEPROM_Read(const sI2C_DEVICES_DEF* device, uint32_t address, uint32_t length, void* buffer,
                        uint32_t bufferSize) {
  if (!device || !buffer || !InRange(address, length) || length > bufferSize) return RC_ARGUMENT;
  const uint8_t addressBytes[2] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF)};
  int32_t wr = 0, rr = 0;
  return I2C_WriteRead(device->device, addressBytes, 2, &wr, static_cast<uint8_t*>(buffer),
                       static_cast<uint16_t>(length), &rr) == RC_OK
             ? RC_OK
             : RC_DEVICE;
}

eReturnCode EEPROM_Write(const sI2C_DEVICES_DEF* device, uint32_t address, const void* data,
                         uint32_t length) {
  t_lastPolls = 0;
  if (!device || !data || !InRange(address, length)) return RC_ARGUMENT;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  // The first chunk ends at the page boundary, as a page write running past it would wrap within
  // the page. Address 1340 with length 40 gives chunks of 4, 32 and 4.
  uint32_t chunk = EEPROM_PAGE_SIZE - (address % EEPROM_PAGE_SIZE);
  if (chunk > length) chunk = length;
  uint32_t done = 0;
  while (done < length) {
    uint8_t packet[EEPROM_PAGE_SIZE + 2];
    packet[0] = static_cast<uint8_t>(address >> 8);
    packet[1] = static_cast<uint8_t>(address & 0xFF);
    std::memcpy(packet + 2, src + done, chunk);
    int32_t result = 0;
    if (I2C_Write(device->device, packet, static_cast<uint16_t>(chunk + 2), &result) != RC_OK)
      return RC_DEVICE;
    // The packet starts with the address bytes, so it serves for polling too. On a failure here,
    // pages sent earlier stay written.
    if (const eReturnCode rc = PollAcknowledge(device->device, packet); rc != RC_OK) return rc;
    address += chunk;
    done += chunk;
    const uint32_t remaining = length - done;
    chunk = remaining < EEPROM_PAGE_SIZE ? remaining : EEPROM_PAGE_SIZE;
    if (address + chunk > EEPROM_SIZE) chunk = EEPROM_SIZE - address;
  }
  return RC_OK;
}

uint32_t EEPROM_LastWritePolls() {
  return t_lastPolls;
}
