#include "host/program_install.h"

#include "host/program_paths.h"
#include "platform/fs/temp_files.h"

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
    // Beside the target and renamed over it: a copy cut short (a full disk)
    // never leaves a partial program to be started; the file layer removes
    // the leftover of a killed copy.
    const uintmax_t bytes = fs::file_size(p.hostFile, ec);
    const fs::path temp = dir / plat::fs::detail::TempNameBeside(p.deviceName);
    fs::copy_file(p.hostFile, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(temp, fs::perms::owner_all, fs::perm_options::add, ec);
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      const fs::space_info space = fs::space(dir, ignored);
      // A full disk may show as another error (an I/O error of the copy):
      // the free space tells.
      const bool full = !ignored && space.available < bytes + (1u << 20);
      if (error)
        *error = target.string() + ": " +
                 (full ? "not enough space on the disk (the program needs " + std::to_string(bytes >> 20) +
                             " MiB, " + std::to_string(space.available >> 20) + " MiB are free)"
                       : ec.message());
      return false;
    }
  }
  return true;
}

}  // namespace host
