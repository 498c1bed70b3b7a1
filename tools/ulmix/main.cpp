// `ulmix`: the command line tool of the virtual instrument.
//
//   ulmix [--version] [--help] [--root DIR] COMMAND [ARGS]
//   ulmix help [COMMAND]
//
// As with git: options before the command are the tool's own (--root there
// applies to every command that works on a device), `ulmix help COMMAND`
// equals `ulmix COMMAND --help`, and --help anywhere before a "--" wins over
// any mistake elsewhere on the line.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/fs/fs.h"
#include "tools/ulmix/command.h"
#include "tools/ulmix/version.h"

namespace ulmix {
namespace {

// Holds the table of commands and runs the one named by the first word. Registration objects at
// namespace scope fill the table before main starts; it lives inside a function so that it is
// constructed on first use, whichever source file is initialized first. main parses the remaining
// words against the chosen command's options and returns that command's status.
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

// "--root DIR" given before the command.
std::optional<std::string>& GlobalRoot() {
  static std::optional<std::string> root;
  return root;
}

constexpr char kUsage[] = "usage: ulmix [--version] [--help] [--root DIR] COMMAND [ARGS]";

constexpr char kSharedExitStatus[] =
    "Exit status: 0 success, 1 a failure the command reports (on stderr), 2 bad usage.\n";

int ToolUsageError(const std::string& message) {
  std::fprintf(stderr, "ulmix: %s\n%s\n", message.c_str(), kUsage);
  return kExitUsage;
}

bool IsWord(const char* arg, const char* word) {
  return std::strcmp(arg, word) == 0;
}

}  // namespace

Registration::Registration(const char* name, const char* summary, const char* help, CommandFn run,
                           std::initializer_list<OptionSpec> options, Positionals positionals) {
  Command c{name, summary, help, run, std::vector<OptionSpec>(options), {}};
  for (const auto& words : positionals) c.positionals.emplace_back(words.begin(), words.end());
  Commands()[name] = std::move(c);
}

std::string OverviewText() {
  std::string text = std::string(kUsage) +
                     "\n\n"
                     "  --root DIR   the virtual instrument's folder for the command (default\n"
                     "               $ULMIX_ROOT, else ./ulmix-device); also accepted after it\n"
                     "  --version    the version and the commit this tool was built from\n\n"
                     "commands:\n";
  for (const auto& [name, c] : Commands())
    text += "  " + name + std::string(name.size() < 10 ? 10 - name.size() : 0, ' ') + " " + c.summary + "\n";
  text += "\n'ulmix help COMMAND' or 'ulmix COMMAND --help' shows a command's options and exit statuses.\n";
  text += kSharedExitStatus;
  return text;
}

std::string CommandHelpText(const Command& c) {
  std::string text = c.help;
  if (text.find("Exit status:") == std::string::npos) text += std::string("\n") + kSharedExitStatus;
  return text;
}

const std::map<std::string, Command>& AllCommands() {
  return Commands();
}

std::string VersionLine() {
  return std::string("ulmix version ") + ULMIX_VERSION + " (commit " + ULMIX_COMMIT + ")";
}

std::string UnexpectedArgument(const std::string& word) {
  std::string message = "unexpected argument " + word;
  if (word.rfind('-', 0) == 0) message += " (after \"--\" every word is an argument: options go before it)";
  return message;
}

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "ulmix %s: %s\n", command, message.c_str());
  return kExitUsage;
}

std::string ApplyRoot(Args& args) {
  std::string root;
  if (auto r = args.TakeOption("root")) {
    root = *r;
  } else if (GlobalRoot()) {
    root = *GlobalRoot();
  } else if (const char* env = std::getenv("ULMIX_ROOT"); env && *env) {
    root = env;
  } else {
    root = "ulmix-device";
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(root, ec);
  plat::fs::SetDeviceRoot(ec ? std::filesystem::path(root) : absolute);
  return root;
}

}  // namespace ulmix

int main(int argc, char** argv) {
  using namespace ulmix;
  UseInstalledFilesWhenInstalled();
  int i = 1;
  // The tool's own options, before the command.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const char* a = argv[i];
    if (IsWord(a, "--help") || IsWord(a, "-h")) {
      std::fputs(OverviewText().c_str(), stdout);
      return kExitOk;
    }
    if (IsWord(a, "--version")) {
      std::printf("%s\n", VersionLine().c_str());
      return kExitOk;
    }
    // Hidden: the build writes the manual pages and the shell completion
    // with it (from the same tables as the help).
    if (IsWord(a, "--write-reference-files")) {
      if (i + 2 != argc) return ToolUsageError("--write-reference-files takes one folder");
      std::string error;
      if (WriteReferenceFiles(argv[i + 1], &error)) return kExitOk;
      std::fprintf(stderr, "ulmix: %s\n", error.c_str());
      return kExitFailure;
    }
    if (IsWord(a, "--root") || !std::strncmp(a, "--root=", 7)) {
      if (GlobalRoot()) return ToolUsageError("--root is given twice");
      if (a[6] == '=') {
        GlobalRoot() = std::string(a + 7);
      } else if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
        GlobalRoot() = std::string(argv[++i]);
      } else {
        return ToolUsageError("--root needs a value");
      }
      continue;
    }
    return ToolUsageError(std::string("unknown option ") + a);
  }
  if (i >= argc) {
    // Missing command: the overview is the error.
    std::fputs(OverviewText().c_str(), stderr);
    return kExitUsage;
  }
  const std::string verb = argv[i++];
  if (verb == "help") {
    if (i == argc) {
      std::fputs(OverviewText().c_str(), stdout);
      return kExitOk;
    }
    if (i + 1 < argc) return ToolUsageError("help takes one command name");
    const auto it = Commands().find(argv[i]);
    if (it == Commands().end())
      return ToolUsageError(std::string("no such command '") + argv[i] + "' (ulmix help lists them)");
    std::fputs(CommandHelpText(it->second).c_str(), stdout);
    return kExitOk;
  }
  auto it = Commands().find(verb);
  if (it == Commands().end()) {
    std::fprintf(stderr, "ulmix: unknown command '%s'\n", verb.c_str());
    std::fputs(OverviewText().c_str(), stderr);
    return kExitUsage;
  }
  const std::vector<std::string> words(argv + i, argv + argc);
  // Help wins over any mistake elsewhere on the line, up to a "--".
  bool rootAfter = false;
  for (const std::string& w : words) {
    if (w == "--") break;
    if (w == "--help" || w == "-h") {
      std::fputs(CommandHelpText(it->second).c_str(), stdout);
      return kExitOk;
    }
    if (w == "--root" || w.rfind("--root=", 0) == 0) rootAfter = true;
  }
  if (rootAfter && GlobalRoot())
    return UsageError(it->second.name, "--root is given both before and after the command");
  std::string error;
  std::optional<Args> args = Args::Parse(it->second.options, words, &error);
  if (!args) return UsageError(it->second.name, error + " (see ulmix help " + it->second.name + ")");
  // An empty name is no folder; "." is the way to name this one.
  for (const OptionSpec& o : it->second.options)
    if (std::string(o.name) == "root") {
      const std::optional<std::string> root = args->TakeOption("root");
      if ((root && root->empty()) || (!root && GlobalRoot() && GlobalRoot()->empty()))
        return UsageError(it->second.name, "--root needs a folder, not an empty name");
    }
  try {
    return it->second.run(*args);
  } catch (const std::exception& e) {
    // The commands report their failures themselves; this is the last line
    // for one they did not foresee, so it never ends as an abort.
    std::fprintf(stderr, "ulmix %s: %s\n", it->second.name, e.what());
    return kExitFailure;
  }
}
