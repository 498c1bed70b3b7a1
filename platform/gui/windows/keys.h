// Virtual key codes of the instrument's keyboard, as they arrive in the
// wParam of WM_KEYDOWN / WM_KEYUP.
#pragma once

#include <cstdint>

namespace plat {

enum : uint32_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_MENU = 0x12,  // Alt
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_0 = 0x30,  // digits 0x30-0x39
  VK_9 = 0x39,
  VK_NUMPAD0 = 0x60,  // numeric pad 0x60-0x69
  VK_NUMPAD9 = 0x69,
  VK_DECIMAL = 0x6E,
  VK_F1 = 0x70,  // F1-F24 are 0x70-0x87
  VK_F12 = 0x7B,
  VK_F15 = 0x7E,
  VK_F16 = 0x7F,
  VK_F20 = 0x83,
  VK_OFF = 0xDF,  // the power-off key
};

}  // namespace plat
