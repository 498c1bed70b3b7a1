// The scenario sections a suite reads (`ulmix suite`): [Run], how the power
// switch runs the scenario, and [Expect], what its report must show. The
// virtual instrument itself ignores both; their rows are in the one table
// (scenario_schema.cpp) like every other key, with the parsers here.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario_values.h"

namespace sim {

// The ends a report's "End:" line names (the power switch's table holds
// them; a test keeps the two lists the same).
const std::vector<std::string>& ReportEndTexts();

// Placeholder keys of [Expect]: TestN, TestNError, TestNStep, TestNComment,
// TestNBlinkCode
// (N the self-test slot, 0-5) and JournalN (any number).
std::string ExpectSlotStateKey(const std::string& written);
std::string ExpectSlotErrorKey(const std::string& written);
std::string ExpectSlotStepKey(const std::string& written);
std::string ExpectSlotCommentKey(const std::string& written);
std::string ExpectSlotBlinkKey(const std::string& written);
std::string ExpectJournalKey(const std::string& written);

bool CheckEndText(const ValueParser&, const std::string&, const std::string& value, std::string* reason);
// "max" or a speed of 0.1 to 1000.
bool CheckRunSpeed(const ValueParser&, const std::string&, const std::string& value, std::string* reason);
// Comma-separated exit codes, "none" for a start that did not end by itself.
bool CheckExpectedExitCodes(const ValueParser&, const std::string&, const std::string& value,
                            std::string* reason);
bool CheckNotEmpty(const ValueParser&, const std::string&, const std::string& value, std::string* reason);

}  // namespace sim
