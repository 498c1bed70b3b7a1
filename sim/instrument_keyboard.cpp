/*
 * Turns an injected key into a press or release for a single window.
 */
#include "sim/instrument_keyboard.h"

#include "platform/devio/devio.h"
#include "platform/gui/display/instrument_display.h"
#include "platform/gui/windows/window.h"

namespace sim {

bool DeliverInjectedKey(const std::filesystem::path& deviceRoot, uint8_t virtualKey, uint32_t flags) {
  const bool down = (flags & plat::devio::kKeyEventKeyUp) == 0;
  // Once a display opens its answer is final: a key it refuses is not offered to the local window.
  if (auto view = plat::InstrumentDisplayView::Open(deviceRoot)) return view->PressKey(virtualKey, down, 0);
  return plat::PostKeyEvent(virtualKey, down, 0);
}

}  // namespace sim
