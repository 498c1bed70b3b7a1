// The one table of scenario keys: every section and key a scenario file may
// hold, with its value parser, default and the line docs/scenarios.md gives
// it. The scenario reader, `ulmix hw set` and `ulmix hw show` all work from
// it, and a test holds docs/scenarios.md to it.
//
// Adding a key is one row in kScenarioKeys (scenario_schema.cpp):
//   {"Firmware", "run_ms", Whole(0, 60000), "0", "how long each start runs"},
// The models then read the checked value with Scenario::Value().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/hw_state_layout.h"
#include "sim/scenario_values.h"

namespace sim {

// Rows for hardware inputs: settable while the instrument runs (`ulmix hw
// set`, timed changes) and shown by `ulmix hw show`. Both take the key's
// canonical name.
struct HwInput {
  bool (*apply)(HwStateData& d, const std::string& key, const std::string& value, uint64_t nowMicros,
                std::string* reason) = nullptr;
  std::string (*show)(const HwStateData& d, const std::string& key, uint64_t nowMicros) = nullptr;
};

// Rows whose key is a placeholder in capitals (PIN, CHANNEL, NAME): which
// written names it stands for.
struct KeyNames {
  // The canonical name of a written key, "" when the row does not take it.
  std::string (*canonical)(const std::string& written) = nullptr;
  // Every name (for `ulmix hw show`); empty for open sets such as NAME.
  std::vector<std::string> (*all)() = nullptr;
};

struct ScenarioKey {
  const char* section;
  const char* key;
  ValueParser value;
  const char* defaultValue;
  const char* doc;
  HwInput input = {};
  KeyNames names = {};
};

const std::vector<ScenarioKey>& ScenarioSchema();

// [Parameters] names the shell's global parameters, of which the virtual
// instrument knows nothing: the power switch, which writes them for the
// shell, gives the rule for their names and values (host/parameter_line.h,
// before main). A program without it (the instrument's own, which read only
// the copy the power switch checked) takes every name and value.
struct ParameterRule {
  // The name a written key stands for, "" when it is none.
  std::string (*name)(const std::string& written) = nullptr;
  bool (*value)(const std::string& name, const std::string& value, std::string* reason) = nullptr;
};
void SetParameterRule(ParameterRule rule);

// The row of Section and Key as written (names case-insensitive, except
// where a row decides otherwise) and the key's canonical name.
const ScenarioKey* FindScenarioKey(const std::string& section, const std::string& key,
                                   std::string* canonical);
// The canonical name of a section of the table; "" when there is none.
std::string CanonicalScenarioSection(const std::string& section);
// Checks a value against its row: the parser, and for inputs the model's
// own rules (applied to a scratch state).
bool CheckScenarioValue(const ScenarioKey& row, const std::string& canonicalKey, const std::string& value,
                        std::string* reason);

}  // namespace sim
