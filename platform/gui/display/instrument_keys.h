// The instrument's keys by name (docs/keyboard.md), as scripts and the
// desktop window press them: virtual key and PC set-1 scan code.
#pragma once

#include <cstdint>
#include <string_view>

namespace plat {

struct InstrumentKey {
  const char* name;  // "F1" ... "F12", "F15", "F16", "F20", "Space", "Return", ...
  uint32_t vk;
  uint32_t scan;
};

// Compared without case; null for a name that is no instrument key.
const InstrumentKey* FindInstrumentKey(std::string_view name);
// The key of a virtual key (the first name listed for it), or null.
const InstrumentKey* InstrumentKeyOf(uint32_t vk);
// Every name, separated by spaces (for help and error texts).
const char* InstrumentKeyNames();

}  // namespace plat
