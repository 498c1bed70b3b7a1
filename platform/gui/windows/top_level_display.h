// What the window manager needs of the display above it, given to it by the
// display (platform/gui/display/display.cpp) before main: that a process of
// the instrument draws on the instrument's display from its first top-level
// window on, unless it opened a display of its own, and which instrument
// display the process attached (its window table lives there).
#pragma once

#include <memory>

namespace plat {

namespace display {
class Mapping;
}

// Called before a top-level window is made; set once, never replaced.
void SetTopLevelDisplay(void (*ensureDisplay)());
void EnsureTopLevelDisplay();

// The instrument display this process draws into (null when not attached);
// the display sets it when it attaches and closes.
std::shared_ptr<display::Mapping> AttachedInstrumentDisplay();
void SetAttachedInstrumentDisplay(std::shared_ptr<display::Mapping> mapping);

}  // namespace plat
