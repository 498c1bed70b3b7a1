// `ulmix`: the command line tool of the virtual instrument.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/fs/fs.h"
#include "tools/ulmix/command.h"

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

void PrintOverview(FILE* out) {
  std::fprintf(out, "usage: ulmix COMMAND [options]   (ulmix COMMAND --help for details)\n\ncommands:\n");
  for (const auto& [name, c] : Commands()) std::fprintf(out, "  %-10s %s\n", name.c_str(), c.summary);
}

}  // namespace

Registration::Registration(const char* name, const char* summary, const char* help, CommandFn run,
                           std::initializer_list<OptionSpec> options) {
  // Only the pointers are stored, so the texts must last as long as the program. A second command
  // of the same name would replace the first.
  Commands()[name] = Command{name, summary, help, run, std::vector<OptionSpec>(options)};
}

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "ulmix %s: %s\n", command, message.c_str());
  return kExitUsage;
}

std::string ApplyRoot(Args& args) {
  std::string root;
  if (auto r = args.TakeOption("root")) {
    root = *r;
  } else if (const char* env = std::getenv("ULMIX_ROOT"); env && *env) {
    root = env;
  } else {
    root = "ulmix-device";
  }
  // The platform gets an absolute path, while the caller gets the folder as given.
  plat::fs::SetDeviceRoot(std::filesystem::absolute(root));
  return root;
}

}  // namespace ulmix

int main(int argc, char** argv) {
  using namespace ulmix;
  // argc is tested first, so argv[1] is not examined when it is missing.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    // Asked for: the overview is the answer; missing command: it is the error.
    PrintOverview(argc < 2 ? stderr : stdout);
    return argc < 2 ? kExitUsage : kExitOk;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("ulmix %s\n", ULMIX_VERSION);
    return kExitOk;
  }
  auto it = Commands().find(argv[1]);
  if (it == Commands().end()) {
    std::fprintf(stderr, "ulmix: unknown command '%s'\n", argv[1]);
    PrintOverview(stderr);
    return kExitUsage;
  }
  // With no words after the command, both ends are equal and the list is empty.
  const std::vector<std::string> words(argv + 2, argv + argc);
  // Help wins over any mistake elsewhere on the line, up to a "--".
  for (const std::string& w : words) {
    if (w == "--") break;
    if (w == "--help" || w == "-h") {
      std::fputs(it->second.help, stdout);
      return kExitOk;
    }
  }
  std::string error;
  std::optional<Args> args = Args::Parse(it->second.options, words, &error);
  if (!args) return UsageError(it->second.name, error + " (see ulmix " + it->second.name + " --help)");
  return it->second.run(*args);
}
