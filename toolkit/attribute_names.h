// Attribute names of the functionality file's entries.
#pragma once

#include "platform/text/text.h"

extern const plat::WString g_wstrATTRIBUTE_NAME;           // "name"
extern const plat::WString g_wstrATTRIBUTE_INFO;           // "info"
extern const plat::WString g_wstrATTRIBUTE_VERSION_INDEX;  // "VersionIndex"
extern const plat::WString g_wstrATTRIBUTE_TEMPORARY;      // "temporary"
