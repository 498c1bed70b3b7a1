// The layers of the tree as docs/architecture.md draws them, held as a rule:
// no source includes a header of a layer above its own, nor of a folder
// later in its own layer's row, nor of a layer its row does not name. The
// table is read from the document, so the document and the rule are one.
// The folder table of the same document must list exactly the folders that
// hold sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ULMIX_SOURCE_DIR;

// The folders of the tree that are not the instrument's software: they may
// include anything, or hold no sources.
const std::set<std::string> kOutside = {"tests", "bench", "fuzz", "build", "docs", "cmake", ".git", ".ci"};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows of the markdown table that follows the heading, as cells.
std::vector<std::vector<std::string>> TableAfter(const std::string& doc, const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(doc);
  std::string line;
  bool inSection = false, inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line == heading;
      continue;
    }
    if (!inSection) continue;
    if (line.rfind("|", 0) != 0) {
      if (inTable) break;
      continue;
    }
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '|' && line[i - 1] != '\\') {
        const size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
        cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    if (!inTable) {  // the header row; the separator row follows
      inTable = true;
      std::getline(in, line);
      continue;
    }
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::string> Backticked(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex name("`([^`]+)`");
  for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

std::vector<std::string> CommaList(const std::string& cell) {
  std::vector<std::string> out;
  std::istringstream in(cell);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t b = item.find_first_not_of(' '), e = item.find_last_not_of(' ');
    if (b != std::string::npos) out.push_back(item.substr(b, e - b + 1));
  }
  return out;
}

struct Layers {
  struct Folder {
    std::string layer;
    size_t position = 0;  // in its layer's row
  };
  std::map<std::string, Folder> folders;
  std::map<std::string, std::set<std::string>> mayInclude;  // layer -> layers below it
  std::vector<std::string> problems;                        // in the table itself

  static Layers FromDoc(const std::string& doc) {
    Layers l;
    for (const auto& row : TableAfter(doc, "## Four layers")) {
      if (row.size() != 3) {
        l.problems.push_back("a layer row without three cells");
        continue;
      }
      const std::vector<std::string> below = CommaList(row[1]);
      l.mayInclude[row[0]] = std::set<std::string>(below.begin(), below.end());
      const std::vector<std::string> names = Backticked(row[2]);
      for (size_t i = 0; i < names.size(); ++i)
        if (!l.folders.emplace(names[i], Folder{row[0], i}).second)
          l.problems.push_back(names[i] + " is in the table twice");
    }
    for (const auto& [layer, below] : l.mayInclude)
      for (const std::string& b : below)
        if (!l.mayInclude.count(b)) l.problems.push_back(layer + " names an unknown layer " + b);
    return l;
  }

  // The table's folder a path belongs to: the longest one it lies in.
  std::string UnitOf(const std::string& path) const {
    std::string best;
    for (const auto& [folder, info] : folders)
      if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/' && folder.size() > best.size())
        best = folder;
    return best;
  }

  bool Allows(const std::string& fromUnit, const std::string& toUnit) const {
    if (fromUnit == toUnit) return true;
    const Folder& from = folders.at(fromUnit);
    const Folder& to = folders.at(toUnit);
    if (from.layer == to.layer) return to.position < from.position;
    return mayInclude.at(from.layer).count(to.layer) > 0;
  }

  // "" when the include is allowed, else why not.
  std::string Check(const std::string& file, const std::string& include) const {
    const std::string from = UnitOf(file), to = UnitOf(include);
    if (from.empty()) return file + ": its folder has no row in the layer table";
    if (to.empty())
      return fs::exists(kSource / include) ? file + ": includes " + include + ", outside every layer" : "";
    if (Allows(from, to)) return "";
    return file + ": includes " + include + ": " + from + "/ (layer " + folders.at(from).layer +
           ") may not include " + to + "/ (layer " + folders.at(to).layer + ")";
  }
};

const Layers& TheLayers() {
  static const Layers l = Layers::FromDoc(ReadFile(kSource / "docs" / "architecture.md"));
  return l;
}

bool IsSource(const fs::path& p) {
  return p.extension() == ".cpp" || p.extension() == ".h";
}

// Every source of the instrument's software, relative to the tree's root.
std::vector<std::string> Sources() {
  std::vector<std::string> out;
  for (const auto& top : fs::directory_iterator(kSource)) {
    if (!top.is_directory() || kOutside.count(top.path().filename().string())) continue;
    for (const auto& e : fs::recursive_directory_iterator(top.path()))
      if (e.is_regular_file() && IsSource(e.path()))
        out.push_back(fs::relative(e.path(), kSource).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> QuotedIncludes(const std::string& text) {
  std::vector<std::string> out;
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, include)) out.push_back(m[1]);
  }
  return out;
}

TEST(Layering, TheTableIsWellFormed) {
  const Layers& l = TheLayers();
  EXPECT_TRUE(l.problems.empty()) << l.problems.front();
  ASSERT_GE(l.mayInclude.size(), 2u) << "no layer table under \"## Four layers\" in docs/architecture.md";
  for (const auto& [folder, info] : l.folders)
    EXPECT_TRUE(fs::is_directory(kSource / folder)) << folder << " (layer " << info.layer << ") is no folder";
}

// The rule itself, on includes that would break it and on ones it allows.
TEST(Layering, TheRuleRefusesWhatIncludesUpward) {
  const struct {
    const char* file;
    const char* include;
    bool allowed;
  } cases[] = {
      {"platform/kernel/clock.cpp", "host/power_cycle.h", false},
      {"platform/kernel/clock.cpp", "platform/text/text.h", true},
      {"platform/text/text.cpp", "platform/kernel/clock.h", false},
      {"platform/gui/drawing/raster.cpp", "platform/gui/display/display.h", false},
      {"platform/gui/windows/window.cpp", "platform/gui/display/display.h", false},
      {"platform/gui/display/display.cpp", "platform/gui/windows/window.h", true},
      {"sim/instrument.cpp", "common/parameter_table.h", false},
      {"sim/rf/install_rf.cpp", "sim/instrument.h", true},
      {"hwdriver/i2c.cpp", "sim/i2c_bus.h", false},
      {"common/ini_file.cpp", "toolkit/label.h", false},
      {"toolkit/label.cpp", "toolkit/image_bridge/image.h", true},
      {"toolkit/image_bridge/image_draw.cpp", "toolkit/label.h", false},
      {"shell/screens/start_screen.cpp", "shell/boot.h", true},
      {"host/power_cycle.cpp", "sim/scenario.h", true},
      {"tools/ulmix/cmd_run.cpp", "host/power_cycle.h", true},
      {"host/power_cycle.cpp", "tools/ulmix/cli.h", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TheLayers().Check(c.file, c.include).empty(), c.allowed) << c.file << " -> " << c.include;
}

TEST(Layering, NoSourceIncludesAboveItsLayer) {
  const Layers& l = TheLayers();
  std::vector<std::string> broken;
  for (const std::string& file : Sources())
    for (const std::string& include : QuotedIncludes(ReadFile(kSource / file)))
      if (std::string why = l.Check(file, include); !why.empty()) broken.push_back(why);
  std::string all;
  for (const std::string& b : broken) all += "\n  " + b;
  EXPECT_TRUE(broken.empty()) << broken.size()
                              << " includes break the layer table of docs/architecture.md:" << all;
}

// docs/architecture.md's folder table lists each folder that holds sources
// of the instrument's software, and no other.
TEST(FolderTable, ListsEveryFolderThatHoldsSources) {
  std::set<std::string> inTree;
  for (const std::string& file : Sources()) inTree.insert(fs::path(file).parent_path().generic_string());
  std::set<std::string> inDoc;
  for (const auto& row : TableAfter(ReadFile(kSource / "docs" / "architecture.md"), "## Folders")) {
    ASSERT_FALSE(row.empty());
    for (std::string name : Backticked(row[0])) {
      if (!name.empty() && name.back() == '/') name.pop_back();
      EXPECT_TRUE(inDoc.insert(name).second) << name << " is in the folder table twice";
    }
  }
  for (const std::string& f : inTree)
    EXPECT_TRUE(inDoc.count(f)) << f << " holds sources but is not in the folder table";
  for (const std::string& f : inDoc)
    EXPECT_TRUE(inTree.count(f)) << f << " is in the folder table but holds no sources";
}

}  // namespace
