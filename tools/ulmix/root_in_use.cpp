// The one check of the commands that change a device: not while a run has it.
#include <cstdio>
#include <filesystem>

#include "host/root_lock.h"
#include "tools/ulmix/command.h"

namespace ulmix {

bool RefuseWhenRootInUse(const char* command, const std::string& root) {
  host::RootOwner owner;
  const std::filesystem::path dir = std::filesystem::absolute(root);
  if (!host::RootInUse(dir, &owner)) return false;
  std::fprintf(stderr, "ulmix %s: the device root %s is in use by %s; nothing changed\n", command,
               dir.string().c_str(), owner.Describe("ulmix run").c_str());
  return true;
}

bool HoldRootForChange(const char* command, const std::string& root, std::unique_ptr<host::RootLock>* hold) {
  const std::filesystem::path dir = std::filesystem::absolute(root);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return true;  // nothing there to share; the command says so
  host::RootOwner owner;
  std::string previous, error;
  auto lock = host::RootLock::Take(dir, &owner, &previous, &error, command);
  if (!lock) {
    if (owner.pid.empty())
      std::fprintf(stderr, "ulmix %s: %s; nothing changed\n", command, error.c_str());
    else
      std::fprintf(stderr, "ulmix %s: the device root %s is in use by %s; nothing changed\n", command,
                   dir.string().c_str(), owner.Describe("ulmix run").c_str());
    return false;
  }
  for (const std::string& p : host::EndLeftByDeadRun(previous))
    std::fprintf(stderr, "ulmix %s: ended %s, left running by an earlier run that did not end in order\n",
                 command, p.c_str());
  *hold = std::move(lock);
  return true;
}

}  // namespace ulmix
