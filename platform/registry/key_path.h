// Key paths and names: a run of backslashes is one separator, leading and
// trailing ones are ignored; names compare by their ASCII-folded form and
// keep the case they were created with.
#pragma once

#include <string>
#include <vector>

#include "platform/text/text.h"

namespace plat::reg::detail {

std::vector<WString> SplitKeyPath(WStringView path);
WString JoinKeyPath(const std::vector<WString>& parts);
// The stored comparison form (UTF-8 of the ASCII-uppercased name).
std::string Fold(WStringView name);

}  // namespace plat::reg::detail
