/*
 * Finds, reads and removes the modules' journal file; reading and removal take the path from one
 * function, so they meet the same file.
 */
#include "sim/module_journal.h"

#include <fstream>

namespace sim {

std::filesystem::path ModuleJournalPath(const std::filesystem::path& deviceRoot) {
  return deviceRoot / "hw" / "modules.log";
}

std::vector<std::string> ReadModuleJournal(const std::filesystem::path& deviceRoot) {
  std::vector<std::string> lines;
  std::ifstream in(ModuleJournalPath(deviceRoot), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void ResetModuleJournal(const std::filesystem::path& deviceRoot) {
  // The error code keeps remove from throwing; failures are dropped.
  std::error_code ec;
  std::filesystem::remove(ModuleJournalPath(deviceRoot), ec);
}

}  // namespace sim
