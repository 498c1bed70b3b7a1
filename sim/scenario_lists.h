// Parsers of the list and pair values of scenario keys (device addresses,
// EEPROM names and offsets, registers, exit codes).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/scenario_values.h"

namespace sim {

struct I2cAddress {
  int bus = 0;
  uint8_t address = 0;
};
// "BUS:ADDRESS[, ...]" (bus 1-3, address up to 0x7F).
bool ParseI2cAddressList(const std::string& text, std::vector<I2cAddress>* out);
// EEPROM names: cpu, mainboard, rfboard, antenna, cable, antenna_handle, ext_device.
bool IsEepromName(const std::string& name);
bool ParseEepromOffsets(const std::string& text, std::vector<std::pair<std::string, uint32_t>>* out);
// "R:V": register and value, numbers decimal or 0x hexadecimal.
bool ParseRegisterValue(const std::string& text, uint32_t* reg, uint32_t* value);
// Comma-separated exit codes 0-255, at least one.
bool ParseExitCodeList(const std::string& text, std::vector<uint32_t>* out);

bool CheckI2cAddressList(const ValueParser&, const std::string&, const std::string& value,
                         std::string* reason);
bool CheckEepromList(const ValueParser&, const std::string&, const std::string& value, std::string* reason);
bool CheckEepromOffsets(const ValueParser&, const std::string&, const std::string& value,
                        std::string* reason);
bool CheckOutputPinList(const ValueParser&, const std::string&, const std::string& value,
                        std::string* reason);
bool CheckAdcList(const ValueParser&, const std::string&, const std::string& value, std::string* reason);
bool CheckRegisterValue(const ValueParser&, const std::string&, const std::string& value,
                        std::string* reason);
// "YYYY-MM-DD hh:mm:ss", a valid date from 1980 on.
bool CheckLocalDateTime(const ValueParser&, const std::string&, const std::string& value,
                        std::string* reason);
bool CheckExitCodes(const ValueParser&, const std::string&, const std::string& value, std::string* reason);

}  // namespace sim
