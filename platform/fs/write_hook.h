// The fault-injection point every write-type operation passes first.
#pragma once

#include "platform/text/text.h"

namespace plat::fs::detail {

// Counts the operation, calls the installed hook and ends the process when
// ULMIX_FS_CUT_AFTER_WRITES says this is the operation the power fails at.
void BeforeWrite(WStringView instrumentPath);

}  // namespace plat::fs::detail
