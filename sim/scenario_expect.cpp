/*
 * Recognises the numbered keys of a suite's expectations and checks the values given there and for
 * the run speed. The key functions take a name as the user wrote it and return its canonical
 * spelling, or an empty string when it does not fit; the five slot functions differ only in the
 * suffix they hand to SlotKey. The check functions return true for a good value and otherwise fill
 * *reason, if given, with what was expected. Nothing is kept between calls except the constant
 * list of end texts.
 */
#include "sim/scenario_expect.h"

#include <cctype>

namespace sim {
namespace {

// "Test3Step" for prefix "Test", suffix "Step": the slot's canonical key.
std::string SlotKey(const std::string& written, const char* suffix) {
  // "Test" and one digit make five characters, so "test3STEP" must be 5 + 4 long and becomes
  // "Test3Step". The length is tested first, which makes the reads at 4 and 5 valid.
  const std::string s(suffix);
  if (written.size() != 5 + s.size() || !IEquals(written.substr(0, 4), "Test")) return {};
  const char n = written[4];
  if (n < '0' || n > '5' || !IEquals(written.substr(5), s)) return {};
  return std::string("Test") + n + s;
}

}  // namespace

const std::vector<std::string>& ReportEndTexts() {
  static const std::vector<std::string> texts = {
      "switched off",
      "switched off at the time-out",
      "shell ended without switching off",
      "deadlocked",
      "battery pulled",
      "did not switch off",
      "switched off on SIGINT",
      "switched off on SIGTERM",
  };
  return texts;
}

std::string ExpectSlotStateKey(const std::string& written) {
  return SlotKey(written, "");
}
std::string ExpectSlotErrorKey(const std::string& written) {
  return SlotKey(written, "Error");
}
std::string ExpectSlotStepKey(const std::string& written) {
  return SlotKey(written, "Step");
}
std::string ExpectSlotCommentKey(const std::string& written) {
  return SlotKey(written, "Comment");
}

std::string ExpectSlotBlinkKey(const std::string& written) {
  return SlotKey(written, "BlinkCode");
}

// Seven letters and one to four digits. The digits are kept as written, so "journal07" becomes
// "Journal07", a different key from "Journal7".
std::string ExpectJournalKey(const std::string& written) {
  if (written.size() < 8 || written.size() > 11 || !IEquals(written.substr(0, 7), "Journal")) return {};
  for (size_t i = 7; i < written.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(written[i]))) return {};
  return "Journal" + written.substr(7);
}

bool CheckEndText(const ValueParser&, const std::string&, const std::string& value, std::string* reason) {
  // The match is exact, case included, unlike that of the key names.
  for (const std::string& t : ReportEndTexts())
    if (value == t) return true;
  std::string all;
  for (const std::string& t : ReportEndTexts()) all += (all.empty() ? "" : ", ") + t;
  if (reason) *reason = "expected an end as the report names it: " + all;
  return false;
}

bool CheckRunSpeed(const ValueParser&, const std::string&, const std::string& value, std::string* reason) {
  double speed = 0;
  if (IEquals(value, "max") || (ParseNumberText(value, &speed) && speed >= 0.1 && speed <= 1000)) return true;
  if (reason) *reason = "expected max or a speed of 0.1 to 1000";
  return false;
}

bool CheckExpectedExitCodes(const ValueParser&, const std::string&, const std::string& value,
                            std::string* reason) {
  // Every item must pass; "none" may stand among the numbers.
  for (const std::string& item : SplitScenarioList(value)) {
    uint64_t code = 0;
    if (IEquals(item, "none") || ParseWholeText(item, 255, &code)) continue;
    if (reason) *reason = "expected comma-separated exit codes 0-255 or none, e.g. 33,0";
    return false;
  }
  return true;
}

bool CheckNotEmpty(const ValueParser&, const std::string&, const std::string& value, std::string* reason) {
  if (!value.empty()) return true;
  if (reason) *reason = "expected a text";
  return false;
}

}  // namespace sim
