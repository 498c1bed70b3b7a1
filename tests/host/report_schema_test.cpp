// The report's documentation and schema name every end kind of the power
// switch's table, with its key and exit status, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "host/cycle_end.h"
#include "sim/scenario_expect.h"

namespace {

std::string Read(const std::string& name) {
  std::ifstream in(std::string(ULMIX_SOURCE_DIR) + "/docs/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ReportSchema, EndKindsAreTheTablesInTheSchemaAndTheDocs) {
  const nlohmann::json schema = nlohmann::json::parse(Read("report.schema.json"));
  const nlohmann::json& end = schema["properties"]["end"]["properties"];
  std::set<std::string> texts, keys, schemaTexts(end["kind"]["enum"].begin(), end["kind"]["enum"].end()),
      schemaKeys(end["key"]["enum"].begin(), end["key"]["enum"].end());
  std::set<std::string> rows, documented;
  for (const host::CycleEndInfo& e : host::EndKinds()) {
    if (e.end == host::CycleEnd::NotStarted) continue;  // no report is made
    texts.insert(std::string(e.text));
    keys.insert(std::string(e.key));
    rows.insert("| " + std::string(e.text) + " | `" + std::string(e.key) + "` | " +
                std::to_string(e.exitStatus) + " |");
  }
  EXPECT_EQ(schemaTexts, texts);
  // A scenario's [Expect] End takes the same texts.
  EXPECT_EQ(std::set<std::string>(sim::ReportEndTexts().begin(), sim::ReportEndTexts().end()), texts);
  EXPECT_EQ(schemaKeys, keys);
  const std::regex row(R"(^\| [a-zA-Z -]+ \| `[a-z_]+` \| \d+ \|$)");
  std::istringstream lines(Read("report.md"));
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, row)) documented.insert(line);
  EXPECT_EQ(documented, rows);
}

}  // namespace
