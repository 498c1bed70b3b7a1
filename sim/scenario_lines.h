// The line syntax of scenario files, read here and not by the system's INI
// reader: whether a test's fault was applied must not depend on the code the
// test is about. Lines end with LF (a CR before it is dropped) and hold at
// most 255 bytes; blank lines and lines starting with ';' are comments;
// "[Section]" opens a section (nothing but a comment may follow the ']');
// every other line is "Key = Value". The value is the rest of the line
// without surrounding blanks, ';' included; double quotes around the whole
// value are removed (to keep blanks at its ends).
#pragma once

#include <string>
#include <vector>

namespace sim {

constexpr size_t kScenarioLineMax = 255;

struct ScenarioLine {
  int number = 0;       // 1-based line of the file
  std::string section;  // the section in force ("" before the first header)
  std::string key;
  std::string value;
  bool header = false;  // a "[Section]" line (section holds its name)
};

// Splits text into header and key lines. False with *errorLine and *error
// ("line longer than 255 bytes", ...) at the first line that breaks the syntax.
bool ReadScenarioLines(const std::string& text, std::vector<ScenarioLine>* out, int* errorLine,
                       std::string* error);

}  // namespace sim
