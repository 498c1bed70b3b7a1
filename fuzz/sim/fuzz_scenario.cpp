// Scenario files: the line reader, the table's value parsers and the
// [Parameters] lines. An accepted scenario only holds keys of the table, and
// every accepted parameter value has a line of at most 255 bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/parameter_line.h"
#include "sim/scenario.h"
#include "sim/scenario_schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sim::Scenario s;
  std::string error;
  if (!sim::ParseScenario(text, "f.ini", &s, &error)) {
    if (error.rfind("f.ini:", 0) != 0) std::abort();
    return 0;
  }
  for (const auto& [section, keys] : s.other)
    for (const auto& [key, value] : keys) {
      std::string canonical;
      if (!sim::FindScenarioKey(section, key, &canonical) || canonical != key) std::abort();
      std::string line, why;
      if (section == "Parameters" &&
          (!host::ParameterOverrideLine(key, value, &line, &why) || line.size() > 255))
        std::abort();
    }
  sim::HwStateData d{};
  for (const sim::Setting& setting : s.initial)
    if (!sim::ApplySetting(d, setting, 0, &error)) std::abort();
  return 0;
}
