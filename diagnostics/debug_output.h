// The debug output of the host build: the process's standard error, UTF-8.
#pragma once

#include "platform/text/text.h"

void DIAG_DebugOutput(plat::WStringView text);
