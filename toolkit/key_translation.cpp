// TranslateVirtualKey (key_translation.h).
#include "toolkit/key_translation.h"

#include "platform/gui/windows/keys.h"

using namespace plat;

// Maps virtual key codes to the instrument's key indices, first by range and then by single keys.
// Digits 1 to 9 give 19 to 27 from either block: 0x35 and 0x65 both give 23. Zero follows at 28,
// and unlisted codes give KEY_NONE.
int32_t TranslateVirtualKey(uint32_t vk) {
  if (vk >= VK_F1 && vk <= VK_F12) return int32_t(vk - VK_F1);
  if (vk >= 0x31 && vk <= 0x39) return int32_t(19 + vk - 0x31);
  if (vk >= 0x61 && vk <= 0x69) return int32_t(19 + vk - 0x61);
  switch (vk) {
    case VK_SPACE:
      return 12;
    case VK_RETURN:
      return 13;
    case VK_ESCAPE:
      return 14;
    case VK_BACK:
      return 15;
    case VK_TAB:
      return 16;
    case VK_LEFT:
      return 17;
    case VK_RIGHT:
      return 18;
    case VK_0:
    case VK_NUMPAD0:
      return 28;
    case VK_MENU:
    case VK_DECIMAL:
      return 29;
    case VK_F15:
      return 30;
    case VK_F16:
      return 31;
    case VK_F20:
      return 32;
    default:
      return KEY_NONE;
  }
}
