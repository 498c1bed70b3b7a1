// A scenario's [Expect] section checked against a run's JSON report: what
// `ulmix suite` decides a scenario on. Each key of the section is one
// expectation, holding or not, with what the report showed.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario.h"

namespace host {

struct Expectation {
  std::string key;       // as the table spells it: "End", "Test1Error", "Journal2"
  std::string expected;  // the scenario's value
  std::string seen;      // what the report shows ("none" for nothing)
  bool holds = false;

  // "End: expected switched off, seen deadlocked".
  std::string Message() const;
};

// The scenario's expectations against the report (docs/report.md's JSON),
// in the order of their keys' names. A report that cannot be read makes
// every expectation fail with the reason as what was seen.
std::vector<Expectation> CheckExpectations(const sim::Scenario& scenario, const std::string& reportJson);

}  // namespace host
