// Hardware initialisation: opens and initialises every device channel and
// the boards behind them, in a fixed order.
#pragma once

#include "common/return_code.h"

// Every step runs whatever the earlier ones returned; 408 when anything of
// the rotary encoder, the channels, the buses, the mainboard temperature
// sensor or the RF board failed, else 0. The DDC base setup and the bridge
// set-up that follow do not count.
eReturnCode HWD_Init();

// Closes every channel and bus HWD_Init opens (what was not open is left
// alone), so that the next HWD_Init starts as after a power cycle.
void HWD_Close();
