// Subcommands of the `ulmix` tool. Each cmd_*.cpp defines one and registers
// it with a static Registration object:
//
//   static int RunIni(ulmix::Args& args) { ... }
//   static ulmix::Registration reg{"ini", "read and write INI files", kIniHelp, RunIni};
//
// Exit status: 0 success, 1 a failure the command reports, 2 bad usage.
// Errors go to stderr, naming the file and line where there is one.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace ulmix {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The arguments after the subcommand name, with small helpers for options.
class Args {
 public:
  explicit Args(std::vector<std::string> v) : v_(std::move(v)) {}
  // Removes "--name VALUE" or "--name=VALUE" and returns VALUE.
  std::optional<std::string> TakeOption(const std::string& name);
  // Removes a "--name" flag and returns whether it was there.
  bool TakeFlag(const std::string& name);
  // The remaining positional arguments (options already taken are gone).
  const std::vector<std::string>& Rest() const { return v_; }
  // The first unknown "--option" left, if any (to report bad usage).
  std::optional<std::string> UnknownOption() const;
  bool WantsHelp() const;

 private:
  std::vector<std::string> v_;
};

using CommandFn = int (*)(Args& args);

struct Command {
  const char* name;
  const char* summary;
  const char* help;  // full usage text for `ulmix NAME --help`
  CommandFn run;
};

struct Registration {
  Registration(const char* name, const char* summary, const char* help, CommandFn run);
};

// Prints "ulmix NAME: message" to stderr and returns kExitUsage.
int UsageError(const char* command, const std::string& message);
// Applies "--root DIR" (default $ULMIX_ROOT, else ./ulmix-device) to the
// platform: device root, registry and the application directory "\Windows\".
// Returns the chosen directory.
std::string ApplyRoot(Args& args);

}  // namespace ulmix
