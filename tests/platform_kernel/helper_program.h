// Installs the helper child program into the device's "\Windows\" folder, as
// the factory image installs the real programs.
#pragma once

#include <filesystem>

namespace core_test {

inline void InstallHelper(const std::filesystem::path& root) {
  const std::filesystem::path dir = root / "fs" / "Windows";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(ULMIX_CORE_HELPER, dir / "Helper.exe",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(dir / "Helper.exe", std::filesystem::perms::owner_all);
}

}  // namespace core_test
