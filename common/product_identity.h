// The product identifier the device uses before its EEPROM identity is known:
// the factory identity file "\NAND Flash\Device\DevConfig.ini" (volume and
// device directory from the global parameters) names the variant in
// [Device] ProductName; the variants file turns that name into the product
// identifier, as the identity import does on a device with a blank EEPROM.
// The tool uses it when no product is given.
#pragma once

#include <cstdint>

// False (out empty) when the file, the key or a matching variant is missing.
bool COMMON_GetFactoryProductId(char16_t* out, int32_t size);
