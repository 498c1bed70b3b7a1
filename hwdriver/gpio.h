// GPIO pins through "GIO1:": the pin table and the pin operations.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "platform/text/text.h"

// Direction and mode values of a pin definition.
enum eGPIO_DEF_VALUES : uint32_t { INPUT = 0, OUTPUT, LOW_LEV, HIGH_LEV, RISE_EDGE, FALL_EDGE, NONE };

struct sGPIO_PIN_DEF {
  uint32_t port;       // 1-3
  uint32_t pin;        // bit number
  uint32_t direction;  // 0 input, 1 output, or the bit mask of a multi-bit field
  uint32_t mode;
  uint32_t reserved;
  uint32_t value;  // last value set or read
  char16_t name[28];
};

constexpr uint16_t GPIO_LASTERR_OPEN = 1;
constexpr uint16_t GPIO_LASTERR_INIT = 2;

constexpr int GPIO_PIN_COUNT = 22;
// The pin table, in the documented order. Values change as pins are used.
extern sGPIO_PIN_DEF g_asGPIO_PINS[GPIO_PIN_COUNT];
extern sGPIO_PIN_DEF& sLED_SR;
extern sGPIO_PIN_DEF& sLED_SG;
// The table entry of that name (exact), nullptr when there is none.
sGPIO_PIN_DEF* GPIODEF_Find(plat::WStringView name);

// Opens "GIO1:" and sends its initialisation request (last error 1 / 2, 408).
eReturnCode GPIO_Open();
void GPIO_Close();
uint16_t GPIO_GetLastError();

// Drives the pin to pin->value. 404 for nullptr, 408 when the request fails.
eReturnCode GPIODEF_PinSet(sGPIO_PIN_DEF* pin);
// Reads the level into pin->value (unchanged on failure). 404 / 408.
eReturnCode GPIODEF_PinGet(sGPIO_PIN_DEF* pin);
