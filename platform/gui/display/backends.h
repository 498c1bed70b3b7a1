// Internal: the display backends, chosen by name in display.cpp.
#pragma once

#include <memory>

#include "platform/gui/display/display.h"

namespace plat {

std::unique_ptr<DisplayBackend> CreateHeadlessBackend();
// Null when SDL cannot open a window (no display, no video driver).
std::unique_ptr<DisplayBackend> CreateSdlBackend(int32_t width, int32_t height);

}  // namespace plat
