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
// tests that name it in a start file) and the desktop of this build.
std::vector<ProgramFile> BuildPrograms();
// Copies each program into DIR/fs/Windows/ when the build changed it (other
// size or newer); false and *error when one is missing or cannot be copied.
bool InstallPrograms(const std::filesystem::path& deviceRoot, const std::vector<ProgramFile>& programs,
                     std::string* error);

}  // namespace host
