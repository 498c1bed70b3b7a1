// The virtual instrument's board, described in one place: every device on
// its I2C buses with the model behind it, the model's file in DIR/hw/ and the
// accessory slot it sits in. The instrument (instrument.cpp), the RF board
// (rf/install_rf.cpp) and the modules' hardware (install_module_hardware.cpp)
// each attach the rows of their part from this table.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

enum class BoardPart {
  Instrument,  // the CPU module and the mainboard, and the accessory EEPROMs
  RfBoard,
  Modules,  // what only the firmware's modules talk to
};

enum class BoardModel {
  Eeprom,             // EepromModel
  TempSensor,         // Ds1631Model
  Compass,            // CompassModel
  UartBridge,         // UartBridgeModel
  RegisterDevice,     // RegisterDeviceModel
  RfExpander,         // the RF board's I/O expanders
  RfTempSensor,       // the RF board's DS1631
  RfDac,              // the RF board's DAC
  DirAntenna,         // DirAntennaModel
  AccessoryIdentity,  // AccessoryIdentityModel in front of an accessory's EEPROM
};

struct BoardDevice {
  BoardPart part;
  int bus;  // 1-3
  uint8_t address;
  BoardModel model;
  const char* stateFile;  // the model's file in DIR/hw/ without ".bin"; "" when it keeps none of its own
  int accessory;          // the accessory slot (index into accessoryPlugged); -1 when always there
  int eeprom;             // the EepromId of an EEPROM and of the identity in front of it; -1 for others
};

// Every row, in the order the devices are attached.
const std::vector<BoardDevice>& Board();

}  // namespace sim
