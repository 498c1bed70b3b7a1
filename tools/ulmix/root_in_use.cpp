// The one check of the commands that change a device: not while a run has it.
#include <cstdio>
#include <filesystem>

#include "host/root_lock.h"
#include "tools/ulmix/command.h"

namespace ulmix {

bool RefuseWhenRootInUse(const char* command, const std::string& root) {
  std::string owner;
  const std::filesystem::path dir = std::filesystem::absolute(root);
  if (!host::RootInUse(dir, &owner)) return false;
  std::fprintf(stderr, "ulmix %s: the device root %s is in use by ulmix run (%s); nothing changed\n", command,
               dir.string().c_str(), owner.c_str());
  return true;
}

}  // namespace ulmix
