// The accessories as the modules know them from the firmware's commands
// (what the firmware screen shows).
#pragma once

#include <cstdint>

namespace modules {

enum class Accessory { Antenna, Cable, DirAntenna, ExtDevice, ActiveAntennaHandle, Count };

void SetAccessoryAttached(Accessory a, bool attached);
bool AccessoryAttached(Accessory a);
const char* AccessoryName(Accessory a);
// Counts of command blocks received and ended.
uint32_t CommandBlocksEnded();
void NoteBlock(bool start);
bool InsideBlock();
// Nothing attached, no blocks (a new start in the same process).
void ResetAccessoryView();

}  // namespace modules
