// Scenario files and the settings they (and `ulmix hw set`) make.
#include "sim/scenario.h"

#include <algorithm>

#include "platform/fs/host_file.h"
#include "sim/scenario_lines.h"
#include "sim/scenario_lists.h"
#include "sim/scenario_schema.h"

namespace sim {
namespace {

// The error text in ParseScenario spells this number out, so the two must change together.
constexpr size_t kMaxTimedChanges = 256;
// Some hundred lines make a long scenario; a megabyte is none a user wrote.
constexpr uint64_t kMaxScenarioBytes = 1u << 20;

// Tells an [At MILLISECONDS] section from a plain one. The result is false only when the name
// starts with "At " but no whole number up to UINT32_MAX follows: "At 500" gives 500, "At 5s"
// fails, and "Battery" succeeds with *isTimed false and *atMs untouched.
bool TimedSection(const std::string& section, uint64_t* atMs, bool* isTimed) {
  *isTimed = section.size() >= 3 && IEquals(section.substr(0, 3), "At ");
  if (!*isTimed) return true;
  const size_t b = section.find_first_not_of(' ', 3);
  return b != std::string::npos && section.find_first_not_of("0123456789", b) == std::string::npos &&
         ParseWholeText(section.substr(b), UINT32_MAX, atMs);
}

// A "Section.Key" of a hardware input, split and resolved.
const ScenarioKey* FindInput(const std::string& dotted, std::string* section, std::string* key,
                             std::string* reason) {
  const size_t dot = dotted.find('.');
  if (dot == std::string::npos) return *reason = "expected Section.Key", nullptr;
  *section = dotted.substr(0, dot);
  const ScenarioKey* row = FindScenarioKey(*section, dotted.substr(dot + 1), key);
  if (!row) return *reason = "unknown key", nullptr;
  // Rows without an apply function cannot change a running instrument, so neither a timed change
  // nor ApplySetting may use them.
  if (!row->input.apply) return *reason = "not a hardware input: it applies at power-on only", nullptr;
  *section = row->section;
  return row;
}

// Turns the [Faults] texts into typed fields. It looks them up through Value, so it must run after
// every line has been stored in s.other. The parse results are not looked at here because
// CheckScenarioValue has already passed each value. An absent key keeps the field's default.
void CollectFaults(Scenario& s) {
  if (const std::string* v = s.Value("Faults", "NoAck")) {
    std::vector<I2cAddress> list;
    ParseI2cAddressList(*v, &list);
    for (const I2cAddress& a : list) s.i2cFaults.push_back({a.bus, a.address, false});
  }
  if (const std::string* v = s.Value("Faults", "BusError")) {
    std::vector<I2cAddress> list;
    ParseI2cAddressList(*v, &list);
    for (const I2cAddress& a : list) s.i2cFaults.push_back({a.bus, a.address, true});
  }
  if (const std::string* v = s.Value("Faults", "EraseEeprom")) s.erasedEeproms = SplitScenarioList(*v);
  if (const std::string* v = s.Value("Faults", "PinWriteFails")) s.failingPinWrites = SplitScenarioList(*v);
  if (const std::string* v = s.Value("Faults", "CorruptEeprom")) ParseEepromOffsets(*v, &s.corruptedEeproms);
  double ms = 0;
  // Milliseconds may have a fraction: "0.5" becomes 500 microseconds.
  if (const std::string* v = s.Value("Faults", "EepromWriteCycleMs"); v && ParseNumberText(*v, &ms))
    s.eepromWriteCycleUs = static_cast<uint64_t>(ms * 1000.0);
}

}  // namespace

// The maps compare names by exact case, so a plain find would miss other spellings; hence the walk
// with IEquals. The pointer leads into `other` and holds only while that entry exists.
const std::string* Scenario::Value(const std::string& section, const std::string& key) const {
  for (const auto& [name, keys] : other) {
    if (!IEquals(name, section)) continue;
    for (const auto& [k, v] : keys)
      if (IEquals(k, key)) return &v;
  }
  return nullptr;
}

bool Scenario::Flag(const std::string& section, const std::string& key) const {
  bool b = false;
  const std::string* v = Value(section, key);
  return v && ParseFlagText(*v, &b) && b;
}

// Checks and files the lines one by one, and stops at the first bad one. The result is built in a
// local Scenario and moved to *out at the end, so a failure leaves *out as it was.
bool ParseScenario(const std::string& text, const std::string& name, Scenario* out, std::string* error) {
  std::vector<ScenarioLine> lines;
  int errorLine = 0;
  std::string why;
  if (!ReadScenarioLines(text, &lines, &errorLine, &why)) {
    if (error) *error = name + ":" + std::to_string(errorLine) + ": " + why;
    return false;
  }
  Scenario s;
  std::map<std::string, int> seen;  // "Section.Key" -> line
  for (const ScenarioLine& l : lines) {
    auto fail = [&](const std::string& section, const std::string& key, const std::string& reason) {
      if (error) {
        *error = name + ":" + std::to_string(l.number) + ": [" + section + "]";
        if (!key.empty()) *error += " " + key;
        *error += ": " + reason;
      }
      return false;
    };
    uint64_t atMs = 0;
    bool timed = false;
    if (!TimedSection(l.section, &atMs, &timed)) return fail(l.section, l.key, "expected [At MILLISECONDS]");
    // A header is checked by itself, so an unknown section is refused even when it has no keys.
    if (l.header) {
      if (!timed && CanonicalScenarioSection(l.section).empty())
        return fail(l.section, "", "unknown section");
      continue;
    }
    std::string section = l.section, key, reason;
    const ScenarioKey* row = nullptr;
    if (timed) {
      // In a timed section the key is itself dotted, such as "Battery.Voltage", and FindInput
      // replaces `section` with the part before the dot.
      row = FindInput(l.key, &section, &key, &reason);
      if (!row) return fail(l.section, l.key, reason);
    } else {
      row = FindScenarioKey(l.section, l.key, &key);
      if (!row) return fail(l.section, l.key, "unknown key");
      section = row->section;
    }
    if (!CheckScenarioValue(*row, key, l.value, &reason))
      return fail(l.section, l.key, reason + ": " + l.value);
    const std::string dotted = section + "." + key;
    // The timed section is part of the name, so one input may be set at power-on and again under
    // [At 500] and [At 900], but not twice in the same section.
    const std::string where = (timed ? l.section + "/" : std::string()) + dotted;
    if (auto [it, fresh] = seen.emplace(where, l.number); !fresh)
      return fail(l.section, l.key, "given twice (also line " + std::to_string(it->second) + ")");
    if (timed)
      s.changes.push_back({atMs, {dotted, l.value}});
    else if (row->input.apply)
      s.initial.push_back({dotted, l.value});
    else
      s.other[section][key] = l.value;
  }
  if (s.changes.size() > kMaxTimedChanges) {
    if (error) *error = name + ": more than 256 timed changes";
    return false;
  }
  // The sort is stable so that changes due at the same millisecond keep their order in the file.
  std::stable_sort(s.changes.begin(), s.changes.end(),
                   [](const TimedChange& a, const TimedChange& b) { return a.atMs < b.atMs; });
  CollectFaults(s);
  *out = std::move(s);
  return true;
}

bool LoadScenario(const std::filesystem::path& file, Scenario* out, std::string* error) {
  // A regular file only: the power switch keeps a copy of it, and a device
  // or a FIFO would be a different scenario (or none) when read again.
  std::string text;
  if (!plat::fs::ReadHostFile(file, {kMaxScenarioBytes, "scenario file", true}, &text, error)) return false;
  return ParseScenario(text, file.string(), out, error);
}

std::vector<std::string> SettingKeys() {
  std::vector<std::string> keys;
  for (const ScenarioKey& row : ScenarioSchema()) {
    if (!row.input.apply) continue;
    // A row that stands for a family of names lists every one of them; other rows give their
    // single key.
    if (row.names.all)
      for (const std::string& n : row.names.all()) keys.push_back(std::string(row.section) + "." + n);
    else
      keys.push_back(std::string(row.section) + "." + row.key);
  }
  return keys;
}

// Each step that fails clears `row` and leaves its reason, so all failures share one error exit.
// The value check runs before apply, and a row without a check goes straight to apply.
bool ApplySetting(HwStateData& d, const Setting& s, uint64_t now, std::string* error) {
  std::string section, key, reason;
  const ScenarioKey* row = FindInput(s.key, &section, &key, &reason);
  if (row && row->value.check && !row->value.check(row->value, key, s.value, &reason)) row = nullptr;
  if (row && !row->input.apply(d, key, s.value, now, &reason)) row = nullptr;
  if (!row) {
    if (error) *error = s.key + "=" + s.value + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace sim
