#include "host/program_install.h"

#include "host/program_paths.h"

namespace host {

namespace {
std::filesystem::path& InstalledFolder() {
  static std::filesystem::path folder;
  return folder;
}
}  // namespace

void UseInstalledPrograms(const std::filesystem::path& folder) {
  InstalledFolder() = folder;
}

std::vector<ProgramFile> BuildPrograms() {
  std::vector<ProgramFile> programs{{ULMIX_PROGRAM_SHELL, "UlmixShell.exe"},
                                    {ULMIX_PROGRAM_FIRMWARE, "FirmwareMain.exe"},
                                    {ULMIX_PROGRAM_FIRMWARE_STANDIN, "FirmwareStandIn.exe"},
                                    {ULMIX_PROGRAM_EXPLORER, "explorer.exe"}};
  if (!InstalledFolder().empty())
    for (ProgramFile& p : programs) p.hostFile = InstalledFolder() / p.hostFile.filename();
  return programs;
}

bool InstallPrograms(const std::filesystem::path& deviceRoot, const std::vector<ProgramFile>& programs,
                     std::string* error) {
  namespace fs = std::filesystem;
  const fs::path dir = deviceRoot / "fs" / "Windows";
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const ProgramFile& p : programs) {
    const fs::path target = dir / p.deviceName;
    if (!fs::is_regular_file(p.hostFile, ec)) {
      if (error) *error = p.hostFile.string() + ": program not found (not built, or not installed)";
      return false;
    }
    const bool current = fs::exists(target, ec) &&
                         fs::file_size(target, ec) == fs::file_size(p.hostFile, ec) &&
                         fs::last_write_time(target, ec) >= fs::last_write_time(p.hostFile, ec);
    if (current) continue;
    fs::copy_file(p.hostFile, target, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(target, fs::perms::owner_all, fs::perm_options::add, ec);
    if (ec) {
      if (error) *error = target.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace host
