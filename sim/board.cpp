// The board table (board.h).
#include "sim/board.h"

#include "platform/devio/module_requests.h"

namespace sim {

const std::vector<BoardDevice>& Board() {
  using P = BoardPart;
  using M = BoardModel;
  // clang-format off
  static const std::vector<BoardDevice> rows = {
      // part, bus, address, model, state file, accessory slot, EEPROM
      {P::Instrument, 2, 0x52, M::Eeprom, "eeprom_cpu", -1, 0},
      {P::Instrument, 2, 0x51, M::Eeprom, "eeprom_mainboard", -1, 1},
      {P::Instrument, 3, 0x50, M::Eeprom, "eeprom_rfboard", -1, 2},
      {P::Instrument, 1, 0x51, M::Eeprom, "eeprom_antenna", 0, 3},
      {P::Instrument, 1, 0x50, M::Eeprom, "eeprom_cable", 1, 4},
      {P::Instrument, 1, 0x52, M::Eeprom, "eeprom_antenna_handle", 2, 5},
      {P::Instrument, 1, 0x53, M::Eeprom, "eeprom_ext_device", 3, 6},
      {P::Instrument, 2, 0x4F, M::TempSensor, "i2c2_4f_temp", -1, -1},
      {P::Instrument, 2, 0x21, M::Compass, "", -1, -1},
      {P::Instrument, 1, 0x4D, M::UartBridge, "i2c1_4d_bridge", -1, -1},
      {P::Instrument, 1, 0x0A, M::RegisterDevice, "i2c1_0a_lnb", -1, -1},
      // The auxiliary expander (0x24) is fitted from the board's revision 2 on.
      {P::RfBoard, 3, 0x20, M::RfExpander, "", -1, -1},
      {P::RfBoard, 3, 0x21, M::RfExpander, "", -1, -1},
      {P::RfBoard, 3, 0x22, M::RfExpander, "", -1, -1},
      {P::RfBoard, 3, 0x23, M::RfExpander, "", -1, -1},
      {P::RfBoard, 3, 0x24, M::RfExpander, "", -1, -1},
      {P::RfBoard, 3, 0x48, M::RfTempSensor, "", -1, -1},
      {P::RfBoard, 3, 0x10, M::RfDac, "", -1, -1},
      {P::Modules, modreq::kDirAntennaBus, modreq::kDirAntennaAddress, M::DirAntenna, "", -1, -1},
      // In front of the accessory EEPROMs: the same addresses, attached again.
      {P::Modules, 1, 0x51, M::AccessoryIdentity, "", 0, 3},
      {P::Modules, 1, 0x50, M::AccessoryIdentity, "", 1, 4},
      {P::Modules, 1, 0x52, M::AccessoryIdentity, "", 2, 5},
      {P::Modules, 1, 0x53, M::AccessoryIdentity, "", 3, 6},
  };
  // clang-format on
  return rows;
}

}  // namespace sim
