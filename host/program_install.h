// Installing the programs of the build into the device's "\Windows\", as the
// instrument's OS image carries them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct ProgramFile {
  std::filesystem::path hostFile;  // the build's executable
  std::string deviceName;          // file name in "\Windows\"
};

// The shell, the firmware, the stand-in firmware (scripted exit codes, for
// tests that name it in a start file) and the desktop of this build: from
// the build tree, or from FOLDER after UseInstalledPrograms(FOLDER).
std::vector<ProgramFile> BuildPrograms();
// An installed tool takes the programs from the folder they were installed
// into (the same file names as in the build tree).
void UseInstalledPrograms(const std::filesystem::path& folder);
// Copies each program into DIR/fs/Windows/ when the build changed it (other
// size or newer); false and *error when one is missing or cannot be copied.
bool InstallPrograms(const std::filesystem::path& deviceRoot, const std::vector<ProgramFile>& programs,
                     std::string* error);

}  // namespace host
