// The instrument's key names (instrument_keys.h).
#include "platform/gui/display/instrument_keys.h"

#include <strings.h>

#include <string>

#include "platform/gui/windows/keys.h"

namespace plat {
namespace {

// Translates between key names and key codes by searching one constant table from the top. Order
// matters where a virtual key is listed twice: Enter, Esc and Menu stand last so that a lookup by
// code finds Return, Escape and Alt. Lookups return pointers into the table, which callers must
// not free.
const InstrumentKey kKeys[] = {
    {"F1", VK_F1, 0x3B},
    {"F2", 0x71, 0x3C},
    {"F3", 0x72, 0x3D},
    {"F4", 0x73, 0x3E},
    {"F5", 0x74, 0x3F},
    {"F6", 0x75, 0x40},
    {"F7", 0x76, 0x41},
    {"F8", 0x77, 0x42},
    {"F9", 0x78, 0x43},
    {"F10", 0x79, 0x44},
    {"F11", 0x7A, 0x57},
    {"F12", VK_F12, 0x58},
    {"F15", VK_F15, 0x66},
    {"F16", VK_F16, 0x67},
    {"F20", VK_F20, 0x6B},
    {"Space", VK_SPACE, 0x39},
    {"Return", VK_RETURN, 0x1C},
    {"Escape", VK_ESCAPE, 0x01},
    {"Backspace", VK_BACK, 0x0E},
    {"Tab", VK_TAB, 0x0F},
    {"Left", VK_LEFT, 0x4B},
    {"Right", VK_RIGHT, 0x4D},
    {"Up", VK_UP, 0x48},
    {"Down", VK_DOWN, 0x50},
    {"Alt", VK_MENU, 0x38},
    {"0", 0x30, 0x0B},
    {"1", 0x31, 0x02},
    {"2", 0x32, 0x03},
    {"3", 0x33, 0x04},
    {"4", 0x34, 0x05},
    {"5", 0x35, 0x06},
    {"6", 0x36, 0x07},
    {"7", 0x37, 0x08},
    {"8", 0x38, 0x09},
    {"9", 0x39, 0x0A},
    {"Enter", VK_RETURN, 0x1C},
    {"Esc", VK_ESCAPE, 0x01},
    {"Menu", VK_MENU, 0x38},
};

}  // namespace

const InstrumentKey* FindInstrumentKey(std::string_view name) {
  // The length test keeps "Esc" from matching "Escape", and the bounded compare allows a name
  // without a terminator.
  for (const InstrumentKey& k : kKeys)
    if (name.size() == std::char_traits<char>::length(k.name) &&
        ::strncasecmp(k.name, name.data(), name.size()) == 0)
      return &k;
  return nullptr;
}

const InstrumentKey* InstrumentKeyOf(uint32_t vk) {
  for (const InstrumentKey& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

const char* InstrumentKeyNames() {
  // Built once, on the first call; being static, it keeps the returned pointer valid after the
  // function ends. Aliases are listed too.
  static const std::string names = [] {
    std::string s;
    for (const InstrumentKey& k : kKeys) s += (s.empty() ? "" : " ") + std::string(k.name);
    return s;
  }();
  return names.c_str();
}

}  // namespace plat
