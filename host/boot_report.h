// The boot report of a power cycle: what the boot left in the registry, the
// firmware's journal and the hardware state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/power_cycle.h"

namespace host {

std::string BootReport(const std::filesystem::path& deviceRoot, const PowerCycleResult& result);

}  // namespace host
