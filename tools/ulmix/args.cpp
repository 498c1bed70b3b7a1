// The tool's one command-line parser; see command.h for the rules.
#include <cstdio>
#include <cstdlib>

#include "tools/ulmix/command.h"

namespace ulmix {

// Sorts the command line into declared options and positional arguments, then lets the command
// collect them by name. Parse stops at the first error, fills the error text and returns nothing.
// TakeOption and TakeFlag mark names as taken even when they weren't given, so UnknownOption is
// meaningful only after the command has made all its Take calls.
std::optional<Args> Args::Parse(const std::vector<OptionSpec>& options, const std::vector<std::string>& argv,
                                std::string* error) {
  Args args;
  for (const OptionSpec& o : options) args.declared_[o.name] = o.takesValue;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--") {
      args.rest_.insert(args.rest_.end(), argv.begin() + static_cast<long>(i) + 1, argv.end());
      break;
    }
    // A lone dash, an empty string and single-dash words such as -x count as positional.
    if (a.size() <= 2 || a.compare(0, 2, "--") != 0) {
      args.rest_.push_back(a);
      continue;
    }
    const size_t eq = a.find('=');
    // For --out=x, eq is 5, so the name is the 3 characters from index 2.
    const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const auto declared = args.declared_.find(name);
    if (declared == args.declared_.end()) {
      *error = "unknown option --" + name;
      return std::nullopt;
    }
    if (args.given_.count(name)) {
      *error = "--" + name + " is given twice";
      return std::nullopt;
    }
    std::optional<std::string> value;
    if (!declared->second) {
      if (eq != std::string::npos) {
        *error = "--" + name + " takes no value";
        return std::nullopt;
      }
    } else if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (i + 1 < argv.size() && argv[i + 1].compare(0, 2, "--") != 0) {
      // A value that starts with "--" must be written as --name=VALUE.
      value = argv[++i];
    } else {
      *error = "--" + name + " needs a value";
      return std::nullopt;
    }
    // A flag is stored without a value; its presence in the map is what TakeFlag tests.
    args.given_[name] = std::move(value);
    args.order_.push_back(name);
  }
  return args;
}

namespace {
// Asking for an undeclared name is a programming error, not a user error, hence the abort.
[[noreturn]] void Undeclared(const std::string& name, bool asValue) {
  std::fprintf(stderr, "ulmix: internal error: --%s is not declared as %s\n", name.c_str(),
               asValue ? "an option with a value" : "a flag");
  std::abort();
}
}  // namespace

std::optional<std::string> Args::TakeOption(const std::string& name) {
  const auto declared = declared_.find(name);
  if (declared == declared_.end() || !declared->second) Undeclared(name, true);
  taken_.insert(name);
  const auto it = given_.find(name);
  // No value means the option was absent; --name= yields an empty string instead.
  if (it == given_.end()) return std::nullopt;
  return it->second;
}

bool Args::TakeFlag(const std::string& name) {
  const auto declared = declared_.find(name);
  if (declared == declared_.end() || declared->second) Undeclared(name, false);
  taken_.insert(name);
  return given_.count(name) != 0;
}

std::optional<std::string> Args::UnknownOption() const {
  // Walking order_ reports the first untaken option as typed, not the alphabetically first.
  for (const std::string& name : order_)
    if (!taken_.count(name)) return "--" + name;
  return std::nullopt;
}

}  // namespace ulmix
