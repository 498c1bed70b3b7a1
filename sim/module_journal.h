// DIR/hw/modules.log: the command journal of the firmware's modules, one line
// per command or lifecycle event, written through "MOD1:" and read by tests
// and the boot report. Emptied at every power-on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sim {

std::filesystem::path ModuleJournalPath(const std::filesystem::path& deviceRoot);
// The lines in order (without line ends); empty when there is no journal.
std::vector<std::string> ReadModuleJournal(const std::filesystem::path& deviceRoot);
void ResetModuleJournal(const std::filesystem::path& deviceRoot);

}  // namespace sim
