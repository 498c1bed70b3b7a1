// Translation of the platform's virtual key codes into the instrument's key
// indices 0-33: 0-11 the softkeys (F1-F12; touched softkeys use the same
// indices), 12-32 the other keys, 33 no key.
#pragma once

#include <cstdint>

constexpr int32_t KEY_NONE = 33;
constexpr int32_t KEY_SOFTKEY_LAST = 11;

int32_t TranslateVirtualKey(uint32_t virtualKey);
