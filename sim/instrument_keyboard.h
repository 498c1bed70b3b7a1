// Keys the instrument's programs inject (keybd_event: the directional
// antenna handle's buttons) reach the instrument's foreground window, as the
// instrument's OS delivers them: through the shared display when the power
// switch made one, otherwise to this process's focus window.
#pragma once

#include <cstdint>
#include <filesystem>

namespace sim {

// False when no window took the key.
bool DeliverInjectedKey(const std::filesystem::path& deviceRoot, uint8_t virtualKey, uint32_t flags);

}  // namespace sim
