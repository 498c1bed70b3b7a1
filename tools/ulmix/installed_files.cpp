// An installed tool (PREFIX/bin/ulmix, by `cmake --install` or the Debian
// package) takes the instrument's programs and the factory image from under
// its prefix; one run from the build tree takes those of its build.
#include <filesystem>
#include <system_error>

#include "factory_image/layout.h"
#include "host/program_install.h"
#include "tools/ulmix/command.h"

namespace ulmix {

void UseInstalledFilesWhenInstalled() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const fs::path bin(ULMIX_INSTALL_BIN_DIR);
  if (bin.is_absolute()) return;
  fs::path prefix = exe.parent_path();
  for (auto it = bin.begin(); it != bin.end(); ++it) prefix = prefix.parent_path();
  const fs::path data = prefix / ULMIX_INSTALL_DATA_DIR;
  // The registry seed is the one file every factory image has.
  if (!fs::is_regular_file(data / "image" / "registry.reg", ec)) return;
  UseFactoryImageFolders(data / "image", data / "image-gen");
  host::UseInstalledPrograms(prefix / ULMIX_INSTALL_PROGRAM_DIR);
}

}  // namespace ulmix
