// The I2C bus channels and their transfer requests.
#include "hwdriver/i2c.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/devio/devio.h"
#include "platform/devio/i2c_requests.h"

namespace i2c = plat::devio::i2c;

// Each row holds {bus, address}, two device parameters and a name. The references below pick rows
// by index, so the order here must match them. The same address may occur on different buses, as
// 0x51 does on 1 and 2; only the pair identifies a device.
const sI2C_DEVICES_DEF g_asI2C_DEVICES[I2C_DEVICE_COUNT] = {
    {{2, 0x4F}, 0x0F, 0x0C, u"Mainboard_Temp"},        {{2, 0x52}, 0x10, 0, u"CPU-Modul EEPROM"},
    {{2, 0x51}, 0x10, 0, u"Mainboard EEPROM"},         {{3, 0x50}, 0x10, 0, u"RFboard EEPROM"},
    {{1, 0x51}, 0x10, 0, u"Antenna EEPROM"},           {{1, 0x50}, 0x10, 0, u"Cable EEPROM"},
    {{1, 0x52}, 0x10, 0, u"Active Ant Handle EEPROM"}, {{1, 0x53}, 0x10, 0, u"Ext Device EEPROM"},
    {{1, 0x0A}, 0, 0, u"LNB Control LNBH23"},          {{1, 0x4D}, 0, 0, u"I2C_Bridge SC16IS750"},
    {{2, 0x21}, 0, 0, u"I2C_CompInt_HMC6352"},
};
const sI2C_DEVICES_DEF& sMainboardTemp = g_asI2C_DEVICES[0];
const sI2C_DEVICES_DEF& sCpuModuleEeprom = g_asI2C_DEVICES[1];
const sI2C_DEVICES_DEF& sMainboardEeprom = g_asI2C_DEVICES[2];
const sI2C_DEVICES_DEF& sRfBoardEeprom = g_asI2C_DEVICES[3];
const sI2C_DEVICES_DEF& sAntennaEeprom = g_asI2C_DEVICES[4];
const sI2C_DEVICES_DEF& sCableEeprom = g_asI2C_DEVICES[5];
const sI2C_DEVICES_DEF& sAntHandleEeprom = g_asI2C_DEVICES[6];
const sI2C_DEVICES_DEF& sExtDeviceEeprom = g_asI2C_DEVICES[7];
const sI2C_DEVICES_DEF& sLnbControl = g_asI2C_DEVICES[8];
const sI2C_DEVICES_DEF& sI2cBridge = g_asI2C_DEVICES[9];
const sI2C_DEVICES_DEF& sCompass = g_asI2C_DEVICES[10];

namespace {

// State of one bus. The mutex covers opening, closing and copying the device pointer, not the
// transfers; lastError is atomic because it is written and read outside the lock.
struct Bus {
  std::mutex openMutex;  // opening races between the shell's threads are harmless but not free
  std::shared_ptr<plat::devio::Device> device;
  std::atomic<uint16_t> lastError{0};
};

// Indexed by bus number minus 1, so ValidBus has to pass before any access.
Bus g_buses[3];

bool ValidBus(uint8_t bus) {
  return bus >= 1 && bus <= 3;
}

// Returns a counted copy taken under the lock. A transfer in progress thus keeps its device alive
// when I2C_DeInit drops the bus's own reference.
std::shared_ptr<plat::devio::Device> DeviceOf(uint8_t bus) {
  std::lock_guard lock(g_buses[bus - 1].openMutex);
  return g_buses[bus - 1].device;
}

// Fills a packet with the caller's pointers and copies no data: both the data and the result
// variable must stay alive until Send has returned.
i2c::Packet MakePacket(uint8_t address, uint8_t direction, const uint8_t* data, uint16_t length,
                       int32_t* result) {
  i2c::Packet p{};
  p.address = address;
  p.direction = direction;
  p.length = length;
  p.data = const_cast<uint8_t*>(data);  // write packets are only read by the driver
  p.result = result;
  return p;
}

// Expects a bus number its callers have already tested. All packets travel in one driver request,
// and a bus that was never opened fails like a failed transfer. stepOnFailure records which kind
// of operation went wrong; a later success does not clear it.
eReturnCode Send(tsI2C_DEVICES device, i2c::Packet* packets, uint32_t count, uint16_t stepOnFailure) {
  Bus& bus = g_buses[device.bus - 1];
  std::shared_ptr<plat::devio::Device> dev = DeviceOf(device.bus);
  if (!dev) {
    bus.lastError = stepOnFailure;
    return RC_DEVICE;
  }
  i2c::TransferRequest req{};
  req.packetCount = count;
  req.packets = packets;
  if (!dev->IoControl(i2c::kIoctlTransfer, &req, sizeof req, nullptr, 0)) {
    bus.lastError = stepOnFailure;
    return RC_DEVICE;
  }
  return RC_OK;
}

}  // namespace

// Calling it again on an open bus changes nothing and succeeds. The lock is held across the open,
// so two threads cannot both open the same bus.
eReturnCode I2C_Init(uint8_t bus) {
  if (!ValidBus(bus)) return RC_ARGUMENT;
  Bus& b = g_buses[bus - 1];
  std::lock_guard lock(b.openMutex);
  if (b.device) return RC_OK;
  // Bus 2 gives "I2C2:". The single digit is enough because ValidBus admits only 1 to 3.
  const char16_t name[] = {u'I', u'2', u'C', static_cast<char16_t>(u'0' + bus), u':', 0};
  std::unique_ptr<plat::devio::Device> dev = plat::devio::Device::Open(name);
  if (!dev) {
    b.lastError = I2C_LASTERR_OPEN;
    return RC_DEVICE;
  }
  b.device = std::move(dev);
  return RC_OK;
}

// Needs I2C_Init first: without an open device it records I2C_LASTERR_FREQUENCY and returns
// RC_DEVICE.
eReturnCode I2C_SetFrequency(uint8_t bus, uint32_t hz) {
  if (!ValidBus(bus)) return RC_ARGUMENT;
  std::shared_ptr<plat::devio::Device> dev = DeviceOf(bus);
  if (!dev || !dev->IoControl(i2c::kIoctlSetFrequency, &hz, sizeof hz, nullptr, 0)) {
    g_buses[bus - 1].lastError = I2C_LASTERR_FREQUENCY;
    return RC_DEVICE;
  }
  return RC_OK;
}

// Also clears the last error, so a caller that wants it must read it before closing the bus.
void I2C_DeInit(uint8_t bus) {
  if (!ValidBus(bus)) return;
  std::lock_guard lock(g_buses[bus - 1].openMutex);
  g_buses[bus - 1].device.reset();
  g_buses[bus - 1].lastError = 0;
}

// A null data pointer is accepted only with length 0. On RC_ARGUMENT *result is left untouched;
// after that test it is set whether or not the transfer succeeds.
eReturnCode I2C_Write(tsI2C_DEVICES device, const uint8_t* data, uint16_t length, int32_t* result) {
  if (!ValidBus(device.bus) || (!data && length)) return RC_ARGUMENT;
  // The driver reports through this local, which lets the caller pass a null result. If the
  // request never reaches the driver, the preset value is what the caller gets.
  int32_t r = i2c::kResultNotStarted;
  i2c::Packet p = MakePacket(device.address, i2c::kDirectionWrite, data, length, &r);
  const eReturnCode rc = Send(device, &p, 1, I2C_LASTERR_WRITE);
  if (result) *result = r;
  return rc;
}

// Works like I2C_Write with the direction reversed: the driver fills data, which must have room
// for length bytes.
eReturnCode I2C_Read(tsI2C_DEVICES device, uint8_t* data, uint16_t length, int32_t* result) {
  if (!ValidBus(device.bus) || (!data && length)) return RC_ARGUMENT;
  int32_t r = i2c::kResultNotStarted;
  i2c::Packet p = MakePacket(device.address, i2c::kDirectionRead, data, length, &r);
  const eReturnCode rc = Send(device, &p, 1, I2C_LASTERR_READ);
  if (result) *result = r;
  return rc;
}

// Sends the write and the read to the same device as two packets of a single request, in that
// order, so a caller can write a position and read from it without issuing a second request. Each
// packet has its own result, which shows which half failed.
eReturnCode I2C_WriteRead(tsI2C_DEVICES device, const uint8_t* writeData, uint16_t writeLength,
                          int32_t* writeResult, uint8_t* readData, uint16_t readLength, int32_t* readResult) {
  if (!ValidBus(device.bus) || (!writeData && writeLength) || (!readData && readLength)) return RC_ARGUMENT;
  int32_t wr = i2c::kResultNotStarted, rr = i2c::kResultNotStarted;
  i2c::Packet p[2] = {MakePacket(device.address, i2c::kDirectionWrite, writeData, writeLength, &wr),
                      MakePacket(device.address, i2c::kDirectionRead, readData, readLength, &rr)};
  const eReturnCode rc = Send(device, p, 2, I2C_LASTERR_WRITEREAD);
  if (writeResult) *writeResult = wr;
  if (readResult) *readResult = rr;
  return rc;
}

// An invalid bus number gives 0, the same as a bus without a recorded error.
uint16_t I2C_GetLastError(uint8_t bus) {
  return ValidBus(bus) ? g_buses[bus - 1].lastError.load() : 0;
}
