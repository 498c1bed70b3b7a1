// Scripted key presses for `ulmix run --keys "MS:KEY ..."`: each item presses
// (and releases) an instrument key at MS milliseconds after power-on, for
// example "2500:F8" presses Pause at 2.5 s. Key names as in
// docs/keyboard.md ("F1" ... "F12", "F15", "F16", "F20", "Space", "Return",
// "Escape", digits, arrows, "Alt").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ScriptedKey {
  uint32_t ms = 0;
  std::string name;  // as the key table spells it
  uint32_t vk = 0;
  uint32_t scan = 0;
};

// Items separated by spaces, commas or line breaks. On a bad item returns
// false with *error naming it: "item 2 \"25x0:F8\": bad time". The result is
// in time order (items of one time keep their order).
bool ParseKeyScript(const std::string& text, std::vector<ScriptedKey>* out, std::string* error);

}  // namespace host
