/*
 * Decides whether a finished run met its scenario by comparing the Expect section with the JSON
 * report. The report is parsed once; then each key goes either to a substring search of the module
 * journal or to a lookup that turns the matching field into text. Depending on the key, that text
 * is compared exactly, without regard to case, or as a number. A JSON error, in the whole report
 * or in one lookup, becomes the seen text of a failing expectation.
 */
#include "host/expectations.h"

#include <nlohmann/json.hpp>

#include "sim/scenario_values.h"

namespace host {
namespace {

using Json = nlohmann::json;

// Strings come out bare, since dump() would put quotes around them; a number such as 3 gives "3".
std::string Text(const Json& v) {
  if (v.is_null()) return "none";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// The report's value for one key; "none" when it has none. (A missing
// field reads as null: operator[] of a mutable document adds it.)
std::string Seen(const std::string& key, Json& r) {
  if (key == "End") return Text(r["end"]["kind"]);
  if (key.rfind("Test", 0) == 0 && key.size() >= 5) {
    Json& slots = r["self_test"]["slots"];
    // Test1Error reads slot 1, field Error. A character below '0' wraps to a huge index, which the
    // bounds test turns into none.
    const size_t n = static_cast<size_t>(key[4] - '0');
    if (!slots.is_array() || n >= slots.size()) return "none";
    Json& slot = slots[n];
    const std::string field = key.substr(5);
    if (field.empty()) return Text(slot["state"]);
    if (field == "Error") return Text(slot["error_code"]);
    if (field == "Step") return Text(slot["step"]);
    if (field == "Comment") return Text(slot["comment"]);
    if (field == "BlinkCode") return Text(slot["blink_code"]);
  }
  if (key == "FirmwareStarts") return std::to_string(r["firmware_starts"].size());
  if (key == "ExitCodes") {
    std::string codes;
    for (Json& s : r["firmware_starts"]) codes += (codes.empty() ? "" : ",") + Text(s["exit_code"]);
    return codes.empty() ? "none" : codes;
  }
  // The empty test must come first: indexing a missing list with [0] would add an entry to the
  // report, and a later count of the starts would include it.
  if (key == "CommandLine")
    return r["firmware_starts"].empty() ? "none" : Text(r["firmware_starts"][0]["command_line"]);
  if (key == "LastScreen") {
    Json& d = r["display"];
    if (d.is_null() || d["screens"].empty()) return "none";
    return Text(d["screens"].back()["name"]);
  }
  if (key == "StatusLine") {
    Json& d = r["display"];
    // A missing status line reads as empty text here, not as none, so a scenario expects it with
    // an empty value.
    return d.is_null() || d["status_line"].is_null() ? "" : Text(d["status_line"]["text"]);
  }
  return "none";
}

// Rejoins the list with bare commas, the form the lookup builds, and lowers any spelling of none,
// so that both sides compare as plain strings.
std::string ExitCodesExpected(const std::string& value) {
  std::string out;
  for (const std::string& item : sim::SplitScenarioList(value))
    out += (out.empty() ? "" : ",") + (sim::IEquals(item, "none") ? std::string("none") : item);
  return out;
}

}  // namespace

std::string Expectation::Message() const {
  return key + ": expected " + (expected.empty() ? "\"\"" : expected) + ", seen " +
         (seen.empty() ? "\"\"" : seen);
}

std::vector<Expectation> CheckExpectations(const sim::Scenario& scenario, const std::string& reportJson) {
  std::vector<Expectation> out;
  const auto section = scenario.other.find("Expect");
  if (section == scenario.other.end()) return out;
  Json report;
  std::string unreadable;
  try {
    report = Json::parse(reportJson);
    if (!report.is_object() || report.value("version", 0) != 1) unreadable = "a report of another version";
  } catch (const Json::exception& e) {
    unreadable = std::string("no report (") + e.what() + ")";
  }
  for (const auto& [key, value] : section->second) {
    Expectation e;
    e.key = key;
    e.expected = value;
    if (!unreadable.empty()) {
      e.seen = unreadable;
      out.push_back(e);
      continue;
    }
    try {
      if (key.rfind("Journal", 0) == 0) {
        // An entry: the text after "t=MS start=N ", or any part of a line.
        e.seen = "no such entry";
        for (const Json& line : report["module_journal"])
          if (line.get<std::string>().find(value) != std::string::npos) {
            e.seen = line.get<std::string>();
            e.holds = true;
            break;
          }
      } else {
        e.seen = Seen(key, report);
        if (key == "ExitCodes")
          e.holds = e.seen == ExitCodesExpected(value);
        else if (key == "Test0" || key == "Test1" || key == "Test2" || key == "Test3" || key == "Test4" ||
                 key == "Test5")
          e.holds = sim::IEquals(e.seen, value);
        else if ((key.size() > 5 && key.rfind("Error") == key.size() - 5) ||
                 (key.size() > 9 && key.rfind("BlinkCode") == key.size() - 9)) {
          uint64_t n = 0;
          e.holds = sim::ParseWholeText(value, 0x7FFFFFFF, &n) && e.seen == std::to_string(n);
        } else
          e.holds = e.seen == value;
      }
    } catch (const Json::exception& ex) {
      // A field of an unexpected type makes only this expectation fail; the loop goes on with the
      // next key.
      e.seen = std::string("a report without it (") + ex.what() + ")";
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace host
