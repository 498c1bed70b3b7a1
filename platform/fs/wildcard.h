// Wildcard names as the instrument's file system matches them: '*' any run
// of characters, '?' one character, letters compared ignoring case, and
// "*.*" meaning every name (with or without a dot).
#pragma once

#include "platform/text/text.h"

namespace plat::fs::detail {

bool MatchWildcard(WStringView pattern, WStringView name);

}  // namespace plat::fs::detail
