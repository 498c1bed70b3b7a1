/*
 * Answers what the scenario kept under the device root says about the firmware's exit codes, run
 * time and hanging. Each Scenario function loads the file afresh through LoadKept and picks one
 * key with FirmwareValue, so no state is shared between calls. Without the file or the key the
 * result is the default: no codes, 0 ms, no hang. Only ScenarioExitCodes hands its error pointer
 * to the load.
 */
#include "sim/programs/exit_code_plan.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "sim/scenario.h"

namespace standin {
namespace {

// The value of [Firmware] key (section and key case-insensitive).
bool FirmwareValue(const sim::Scenario& s, const char* key, std::string* out) {
  const std::string* v = s.Value("Firmware", key);
  if (v) *out = *v;
  return v != nullptr;
}

bool LoadKept(const std::filesystem::path& deviceRoot, sim::Scenario* s, std::string* error) {
  const std::filesystem::path kept = deviceRoot / "hw" / "scenario.ini";
  std::error_code ec;
  // The error_code overload does not throw; a failed lookup counts as no file, and error stays
  // untouched.
  if (!std::filesystem::exists(kept, ec)) return false;
  return sim::LoadScenario(kept, s, error);
}

}  // namespace

bool ParseExitCodes(const std::string& text, std::vector<uint32_t>* out) {
  out->clear();
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
    // A blank entry, as in "33,,0", is refused, while empty text has no entries and gives an empty
    // list with true.
    if (b == std::string::npos) return false;
    item = item.substr(b, e - b + 1);
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(item.c_str(), &end, 10);
    // strtoul takes "-1" and wraps it, hence the test for the sign; *end catches trailing text
    // such as "3x".
    if (errno || *end || item[0] == '-' || v > 255) return false;
    out->push_back(static_cast<uint32_t>(v));
  }
  return true;
}

uint32_t ExitCodeForStart(const std::vector<uint32_t>& codes, uint32_t startNumber) {
  // Beyond the list the firmware ends normally: a last 33 must not restart
  // it until the power switch gives up.
  if (startNumber == 0 || startNumber > codes.size()) return 0;
  return codes[startNumber - 1];
}

std::vector<uint32_t> ScenarioExitCodes(const std::filesystem::path& deviceRoot, std::string* error) {
  sim::Scenario s;
  std::string text;
  std::vector<uint32_t> codes;
  if (!LoadKept(deviceRoot, &s, error) || !FirmwareValue(s, "exit_codes", &text)) return codes;
  if (!ParseExitCodes(text, &codes) && error)
    *error = "[Firmware] exit_codes: expected numbers 0-255: " + text;
  return codes;
}

uint32_t ScenarioRunMs(const std::filesystem::path& deviceRoot) {
  sim::Scenario s;
  std::string text;
  if (!LoadKept(deviceRoot, &s, nullptr) || !FirmwareValue(s, "run_ms", &text)) return 0;
  // Text without leading digits gives 0, and the cap turns 90000 into 60000 ms.
  return static_cast<uint32_t>(std::min<unsigned long>(std::strtoul(text.c_str(), nullptr, 10), 60000));
}

bool ScenarioHangs(const std::filesystem::path& deviceRoot, std::string* error) {
  sim::Scenario s;
  std::string text;
  if (!LoadKept(deviceRoot, &s, nullptr) || !FirmwareValue(s, "hang", &text)) return false;
  if (::strcasecmp(text.c_str(), "event") == 0) return true;
  if (::strcasecmp(text.c_str(), "none") != 0 && error)
    *error = "[Firmware] hang: expected event or none: " + text;
  // An unknown word is reported but counts as none.
  return false;
}

}  // namespace standin
