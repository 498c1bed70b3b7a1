// `ulmix`: the command line tool of the virtual instrument.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/fs/fs.h"
#include "tools/ulmix/command.h"

namespace ulmix {
namespace {

std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintOverview(FILE* out) {
  std::fprintf(out, "usage: ulmix COMMAND [options]   (ulmix COMMAND --help for details)\n\ncommands:\n");
  for (const auto& [name, c] : Commands()) std::fprintf(out, "  %-10s %s\n", name.c_str(), c.summary);
}

}  // namespace

Registration::Registration(const char* name, const char* summary, const char* help, CommandFn run) {
  Commands()[name] = Command{name, summary, help, run};
}

std::optional<std::string> Args::TakeOption(const std::string& name) {
  const std::string flag = "--" + name;
  for (size_t i = 0; i < v_.size(); ++i) {
    if (v_[i] == flag && i + 1 < v_.size()) {
      std::string value = v_[i + 1];
      v_.erase(v_.begin() + static_cast<long>(i), v_.begin() + static_cast<long>(i) + 2);
      return value;
    }
    if (v_[i].rfind(flag + "=", 0) == 0) {
      std::string value = v_[i].substr(flag.size() + 1);
      v_.erase(v_.begin() + static_cast<long>(i));
      return value;
    }
  }
  return std::nullopt;
}

bool Args::TakeFlag(const std::string& name) {
  auto it = std::find(v_.begin(), v_.end(), "--" + name);
  if (it == v_.end()) return false;
  v_.erase(it);
  return true;
}

std::optional<std::string> Args::UnknownOption() const {
  for (const auto& a : v_)
    if (a.size() > 2 && a.rfind("--", 0) == 0) return a;
  return std::nullopt;
}

bool Args::WantsHelp() const {
  return std::any_of(v_.begin(), v_.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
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
  plat::fs::SetDeviceRoot(std::filesystem::absolute(root));
  return root;
}

}  // namespace ulmix

int main(int argc, char** argv) {
  using namespace ulmix;
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    // Asked for: the overview is the answer; missing command: it is the error.
    PrintOverview(argc < 2 ? stderr : stdout);
    return argc < 2 ? kExitUsage : kExitOk;
  }
  auto it = Commands().find(argv[1]);
  if (it == Commands().end()) {
    std::fprintf(stderr, "ulmix: unknown command '%s'\n", argv[1]);
    PrintOverview(stderr);
    return kExitUsage;
  }
  Args args(std::vector<std::string>(argv + 2, argv + argc));
  if (args.WantsHelp()) {
    std::fputs(it->second.help, stdout);
    return kExitOk;
  }
  return it->second.run(args);
}
