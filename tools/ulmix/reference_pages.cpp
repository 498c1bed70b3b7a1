// The manual pages and the bash completion of `ulmix`, written from the same
// tables the command line is parsed with and the same texts --help prints, so
// that neither can fall behind a command. The build runs
// `ulmix --write-reference-files DIR` and installs what it writes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/ulmix/command.h"
#include "tools/ulmix/version.h"

namespace ulmix {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// One line of text as troff shows it literally: backslashes and hyphens
// escaped, a leading control character defused.
std::string Roff(const std::string& line) {
  std::string out;
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out = "\\&";
  for (const char c : line) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// Lines shown as they are (the help texts are laid out for a terminal).
void Verbatim(std::ostream& out, const std::vector<std::string>& lines) {
  out << ".nf\n";
  for (const std::string& l : lines) out << (l.empty() ? std::string() : Roff(l)) << "\n";
  out << ".fi\n";
}

struct HelpParts {
  std::vector<std::string> synopsis;     // the usage block, without "usage: "
  std::vector<std::string> description;  // what follows, up to the exit statuses
  std::vector<std::string> exitStatus;   // the "Exit status:" paragraph
};

HelpParts SplitHelp(const std::string& help) {
  HelpParts parts;
  const std::vector<std::string> lines = SplitLines(help);
  size_t i = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    std::string l = lines[i];
    // "usage: " and the alignment of the lines below it are both 7 wide.
    if (l.rfind("usage: ", 0) == 0 || l.rfind("       ", 0) == 0) l = l.substr(7);
    parts.synopsis.push_back(l);
  }
  for (; i < lines.size() && lines[i].empty(); ++i) {
  }
  for (; i < lines.size(); ++i) {
    if (lines[i].rfind("Exit status:", 0) == 0) {
      for (; i < lines.size() && !lines[i].empty(); ++i) parts.exitStatus.push_back(lines[i]);
      continue;
    }
    parts.description.push_back(lines[i]);
  }
  while (!parts.description.empty() && parts.description.back().empty()) parts.description.pop_back();
  return parts;
}

// What the help says of "--name" where a line introduces it
// ("  --speed N   instrument time runs ..." and the lines below it indented
// as far as that text): the value's name ("N", empty when none is shown) and
// the text, joined into one paragraph. Empty text when no line does.
struct OptionText {
  std::string value;
  std::string text;
};
OptionText DescribeOption(const std::string& help, const std::string& name) {
  const std::vector<std::string> lines = SplitLines(help);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t start = line.find_first_not_of(' ');
    const std::string flag = "--" + name;
    if (start == std::string::npos || line.compare(start, flag.size(), flag) != 0) continue;
    const size_t after = start + flag.size();
    if (after < line.size() && line[after] != ' ') continue;  // --name is a prefix of another option
    const size_t gap = line.find("  ", after);
    if (gap == std::string::npos) continue;
    const size_t column = line.find_first_not_of(' ', gap);
    if (column == std::string::npos) continue;
    OptionText o;
    const size_t valueStart = line.find_first_not_of(' ', after);
    if (valueStart < gap) o.value = line.substr(valueStart, gap - valueStart);
    o.text = line.substr(column);
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const std::string& next = lines[j];
      if (next.find_first_not_of(' ') != column) break;
      o.text += " " + next.substr(column);
    }
    return o;
  }
  return {};
}

std::string TitleHeader(const std::string& page, const std::string& title) {
  return ".TH " + Upper(page) + " 1 \"\" \"ulmix " + ULMIX_VERSION + "\" \"Ulmix Manual\"\n" +
         // No hyphenation, ragged right: options and paths stay whole.
         ".nh\n.ad l\n.SH NAME\n" + page + " \\- " + Roff(title) + "\n";
}

std::string CommandPage(const Command& c) {
  const HelpParts parts = SplitHelp(CommandHelpText(c));
  std::ostringstream out;
  out << TitleHeader(std::string("ulmix-") + c.name, c.summary);
  out << ".SH SYNOPSIS\n";
  Verbatim(out, parts.synopsis);
  if (!parts.description.empty()) {
    out << ".SH DESCRIPTION\n";
    Verbatim(out, parts.description);
  }
  if (!c.options.empty()) {
    out << ".SH OPTIONS\n";
    for (const OptionSpec& o : c.options) {
      OptionText d = DescribeOption(c.help, o.name);
      if (std::string(o.name) == "root")
        d = {"DIR", "the virtual instrument's folder (default $ULMIX_ROOT, else ./ulmix-device)"};
      if (d.value.empty()) d.value = "VALUE";
      out << ".TP\n.B \\-\\-" << Roff(o.name) << (o.takesValue ? " \\fI" + Roff(d.value) + "\\fR" : "")
          << "\n";
      out << (d.text.empty() ? std::string("See DESCRIPTION.") : Roff(d.text)) << "\n";
    }
    out << ".TP\n.B \\-\\-help\nThis page's text, on the terminal.\n";
  }
  out << ".SH EXIT STATUS\n";
  Verbatim(out, parts.exitStatus);
  out << ".SH SEE ALSO\n.BR ulmix (1)\n";
  return out.str();
}

std::string OverviewPage() {
  const HelpParts parts = SplitHelp(OverviewText());
  std::ostringstream out;
  out << TitleHeader("ulmix", "the command line tool of the virtual instrument");
  out << ".SH SYNOPSIS\n";
  Verbatim(out, {"ulmix [--version] [--help] [--root DIR] COMMAND [ARGS]", "ulmix help [COMMAND]"});
  out << ".SH DESCRIPTION\n";
  Verbatim(out, parts.description);
  out << ".SH COMMANDS\n";
  for (const auto& [name, c] : AllCommands())
    out << ".TP\n.BR ulmix\\-" << Roff(name) << " (1)\n" << Roff(c.summary) << "\n";
  out << ".SH ENVIRONMENT\n"
         ".TP\n.B ULMIX_ROOT\nThe virtual instrument's folder when no \\-\\-root is given.\n"
         ".TP\n.B ULMIX_DISPLAY\n\"headless\" keeps the display of \\fBulmix run\\fR off the desktop.\n";
  out << ".SH EXIT STATUS\n";
  Verbatim(out, parts.exitStatus);
  out << ".SH SEE ALSO\n";
  bool first = true;
  for (const auto& [name, c] : AllCommands()) {
    out << (first ? "" : ",\n") << ".BR ulmix\\-" << Roff(name) << " (1)";
    first = false;
  }
  out << "\n";
  return out.str();
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Bash completion: the tool's own options and the commands first; after a
// command its options, the words its positional arguments take, and file
// names (readline's default) wherever a value or free text goes.
std::string CompletionScript() {
  std::vector<std::string> verbs{"help"};
  for (const auto& [name, c] : AllCommands()) verbs.push_back(name);
  std::sort(verbs.begin(), verbs.end());
  std::ostringstream out;
  out << "# bash completion for ulmix " << ULMIX_VERSION << ", written by `ulmix --write-reference-files`\n"
      << "# from the tool's own option tables.\n"
      << "_ulmix() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      << "  local i=1 verb= word\n"
      << "  COMPREPLY=()\n"
      << "  # The tool's own options come before the command.\n"
      << "  while [ $i -lt $COMP_CWORD ]; do\n"
      << "    word=${COMP_WORDS[i]}\n"
      << "    case $word in\n"
      << "      --root) i=$((i + 2)) ;;\n"
      << "      -*) i=$((i + 1)) ;;\n"
      << "      *) verb=$word; break ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  if [ -z \"$verb\" ]; then\n"
      << "    [ \"$prev\" = --root ] && return 0\n"
      << "    if [[ $cur == -* ]]; then\n"
      << "      COMPREPLY=($(compgen -W '--help --root --version' -- \"$cur\"))\n"
      << "    else\n"
      << "      COMPREPLY=($(compgen -W '" << Join(verbs) << "' -- \"$cur\"))\n"
      << "    fi\n"
      << "    return 0\n"
      << "  fi\n"
      << "  local options='--help' values=' ' positions=()\n"
      << "  case $verb in\n";
  std::vector<std::string> commandVerbs(verbs.begin(), verbs.end());
  commandVerbs.erase(std::find(commandVerbs.begin(), commandVerbs.end(), "help"));
  out << "    help) positions=('" << Join(commandVerbs) << "') ;;\n";
  for (const auto& [name, c] : AllCommands()) {
    std::vector<std::string> options{"--help"}, values;
    for (const OptionSpec& o : c.options) {
      options.push_back(std::string("--") + o.name);
      if (o.takesValue) values.push_back(std::string("--") + o.name);
    }
    out << "    " << name << ")\n      options='" << Join(options) << "'\n      values=' " << Join(values)
        << " '\n";
    if (!c.positionals.empty()) {
      out << "      positions=(";
      for (size_t p = 0; p < c.positionals.size(); ++p)
        out << (p ? " " : "") << "'" << Join(c.positionals[p]) << "'";
      out << ")\n";
    }
    out << "      ;;\n";
  }
  out << "  esac\n"
      << "  # The value of an option: a file or folder name, readline's default.\n"
      << "  [[ $values == *\" $prev \"* ]] && return 0\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      << "    return 0\n"
      << "  fi\n"
      << "  # Which positional argument this is: the words after the command that\n"
      << "  # are neither options nor their values.\n"
      << "  local n=0 j=$((i + 1)) ended=\n"
      << "  while [ $j -lt $COMP_CWORD ]; do\n"
      << "    word=${COMP_WORDS[j]}\n"
      << "    if [ -n \"$ended\" ]; then n=$((n + 1))\n"
      << "    elif [ \"$word\" = -- ]; then ended=1\n"
      << "    elif [[ $values == *\" $word \"* ]]; then j=$((j + 1))\n"
      << "    elif [[ $word != -* ]]; then n=$((n + 1))\n"
      << "    fi\n"
      << "    j=$((j + 1))\n"
      << "  done\n"
      << "  if [ $n -lt ${#positions[@]} ] && [ -n \"${positions[n]}\" ]; then\n"
      << "    COMPREPLY=($(compgen -W \"${positions[n]}\" -- \"$cur\"))\n"
      << "  fi\n"
      << "  return 0\n"
      << "}\n"
      << "complete -o default -F _ulmix ulmix\n";
  return out.str();
}

bool WriteText(const std::filesystem::path& file, const std::string& text, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Written next to the file and renamed over it: an interrupted build never
  // leaves half a page behind for the install.
  const std::filesystem::path part = file.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      *error = part.string() + ": cannot write";
      return false;
    }
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    *error = file.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool WriteReferenceFiles(const std::string& dir, std::string* error) {
  const std::filesystem::path base(dir);
  if (!WriteText(base / "man1" / "ulmix.1", OverviewPage(), error)) return false;
  for (const auto& [name, c] : AllCommands())
    if (!WriteText(base / "man1" / ("ulmix-" + name + ".1"), CommandPage(c), error)) return false;
  return WriteText(base / "completion" / "ulmix", CompletionScript(), error);
}

}  // namespace ulmix
