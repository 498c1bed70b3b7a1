// A damaged registry at power-on: the power switch, as the instrument's OS
// does with a hive it cannot load, keeps the damaged file aside (renamed,
// never deleted), lets the instrument start from the factory registry and
// says so in the trace log and the boot report.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// Before the device is prepared. *kept is set when the registry was damaged
// and has been moved aside (then the factory registry must be laid out
// again); false only when a damaged registry could not be moved.
bool KeepDamagedRegistryAside(const std::filesystem::path& deviceRoot, std::filesystem::path* kept,
                              std::string* why, std::string* error);

// After the factory registry is back: one line in the instrument's trace log.
void TraceRegistryRecovery(const std::filesystem::path& kept, const std::string& why);

}  // namespace host
