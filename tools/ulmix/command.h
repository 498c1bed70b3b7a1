// Subcommands of the `ulmix` tool. Each cmd_*.cpp defines one and registers
// it with a static Registration object that also declares its options:
//
//   int RunIni(ulmix::Args& args) { ... args.TakeFlag("int") ... }
//   ulmix::Registration reg{"ini", "read and write INI files", kIniHelp, RunIni,
//                           {ulmix::Flag("int"), ulmix::Value("default")}};
//
// main() parses the command line once against that table, so every command
// reports the same mistake with the same words (unknown option, missing
// value, a value for a flag, an option given twice) before it runs.
//
// Exit status: 0 success, 1 a failure the command reports, 2 bad usage.
// Errors go to stderr, naming the file and line where there is one.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {
class RootLock;
}

namespace ulmix {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct OptionSpec {
  const char* name;  // without the leading "--"
  bool takesValue;
};
constexpr OptionSpec Flag(const char* name) {
  return {name, false};
}
constexpr OptionSpec Value(const char* name) {
  return {name, true};
}
// "--root DIR", read by ApplyRoot.
constexpr OptionSpec kRootOption = Value("root");

// A command line after the subcommand name, parsed against the command's
// declared options: "--name VALUE", "--name=VALUE", "--name" for a flag, and
// "--" to end the options. Anything else is a positional argument.
class Args {
 public:
  // Returns the parsed arguments, or nullopt with the reason in *error.
  static std::optional<Args> Parse(const std::vector<OptionSpec>& options,
                                   const std::vector<std::string>& argv, std::string* error);
  // Test helper and for commands without options: positional arguments only.
  explicit Args(std::vector<std::string> positional = {}) : rest_(std::move(positional)) {}

  // The value of a declared "--name VALUE" option, if given. Asking for an
  // option the command did not declare is a programming error and aborts.
  std::optional<std::string> TakeOption(const std::string& name);
  // Whether a declared "--name" flag was given.
  bool TakeFlag(const std::string& name);
  // The positional arguments, in order.
  const std::vector<std::string>& Rest() const { return rest_; }
  // The first option given that the command did not take: one that does not
  // apply to the subcommand at hand (reported like an unknown one).
  std::optional<std::string> UnknownOption() const;

 private:
  std::map<std::string, bool> declared_;  // name -> takes a value
  std::map<std::string, std::optional<std::string>> given_;
  std::vector<std::string> order_;  // given options, as typed
  std::set<std::string> taken_;
  std::vector<std::string> rest_;
};

using CommandFn = int (*)(Args& args);

// The words each positional argument takes, from the first on, for shell
// completion and the manual page: {{"query", "add"}, {}} (an empty list is
// free text: a file name, a key).
using Positionals = std::initializer_list<std::initializer_list<const char*>>;

struct Command {
  const char* name;
  const char* summary;
  const char* help;  // full usage text for `ulmix NAME --help`
  CommandFn run;
  std::vector<OptionSpec> options;
  std::vector<std::vector<std::string>> positionals;
};

struct Registration {
  Registration(const char* name, const char* summary, const char* help, CommandFn run,
               std::initializer_list<OptionSpec> options = {}, Positionals positionals = {});
};

// An installed tool takes the instrument's programs and the factory image
// from under its prefix instead of from the build tree.
void UseInstalledFilesWhenInstalled();

// Every registered command, by name.
const std::map<std::string, Command>& AllCommands();
// "ulmix version 0.1 (commit 0123456789ab)".
std::string VersionLine();
// The overview `ulmix --help` prints, and the help of one command with the
// exit statuses every command shares when its own text gives none.
std::string OverviewText();
std::string CommandHelpText(const Command& c);
// Writes DIR/man1/ulmix.1, DIR/man1/ulmix-NAME.1 for every command and
// DIR/completion/ulmix (bash), all from the commands' tables and help texts.
// False and *error when a file cannot be written.
bool WriteReferenceFiles(const std::string& dir, std::string* error);

// Prints "ulmix NAME: message" to stderr and returns kExitUsage.
int UsageError(const char* command, const std::string& message);
// "unexpected argument WORD", and for a word that looks like an option (as
// after "--", where every word is an argument) where options go instead.
std::string UnexpectedArgument(const std::string& word);
// Applies "--root DIR" (default $ULMIX_ROOT, else ./ulmix-device) to the
// platform: device root, registry and the application directory "\Windows\".
// Returns the chosen directory. The command declares kRootOption.
std::string ApplyRoot(Args& args);
// For the commands that change the device: true, after one line on stderr
// naming the run that holds the root, when `ulmix run` has it; the command
// then changes nothing and exits with kExitFailure. Show-only commands and
// `hw set` (made to act on a running instrument) do not ask.
bool RefuseWhenRootInUse(const char* command, const std::string& root);
// For a command whose change takes a while and must not meet another
// writer half way (a store's TOC is loaded, changed and saved over the
// whole command): takes the root into *hold (left empty when the root does
// not exist) for the command, so that neither a run nor another such
// command starts on it meanwhile. False, after one line on stderr naming the
// holder, when a run or another command has it; the command then changes
// nothing and exits with kExitFailure. Processes that a run which did not
// end in order left running are ended and named first, as the next run
// would.
bool HoldRootForChange(const char* command, const std::string& root, std::unique_ptr<host::RootLock>* hold);

}  // namespace ulmix
