// The data-logger module's device settings.
#pragma once

#include "common/return_code.h"
#include "modules/rtdb_records.h"

// Makes settings the device settings in force (the system data's copy).
eReturnCode DL_SetDevSettings(const sDEVICE_SETTINGS* settings);
