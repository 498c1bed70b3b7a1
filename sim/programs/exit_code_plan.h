// The exit codes the stand-in firmware ends with: the scenario's
// [Firmware] exit_codes = 33, 33, 33, 0 taken in order across the starts
// of one power cycle (0 beyond the end of the list and without one).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace standin {

// Parses "33, 33, 0"; false for an entry that is not a number 0-255.
bool ParseExitCodes(const std::string& text, std::vector<uint32_t>* out);
// The code for the start with that number (1-based).
uint32_t ExitCodeForStart(const std::vector<uint32_t>& codes, uint32_t startNumber);
// The list from DIR/hw/scenario.ini (empty when there is none).
std::vector<uint32_t> ScenarioExitCodes(const std::filesystem::path& deviceRoot, std::string* error);
// How long each start runs before it ends ([Firmware] run_ms, default 0).
uint32_t ScenarioRunMs(const std::filesystem::path& deviceRoot);
// [Firmware] hang = event: each start waits for ever on an event nobody
// sets (a deadlocked firmware); hang = none (the default) does not.
bool ScenarioHangs(const std::filesystem::path& deviceRoot, std::string* error);

}  // namespace standin
