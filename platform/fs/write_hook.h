// The fault-injection point every write-type operation passes first.
#pragma once

#include "platform/text/text.h"

namespace plat::fs::detail {

// Counts the operation and calls the installed hook (tests install one that
// cuts the power at a chosen operation).
void BeforeWrite(WStringView instrumentPath);

}  // namespace plat::fs::detail
