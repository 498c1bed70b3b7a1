// The record of one power cycle: what the boot left in the registry, the
// journals and the hardware state, how the power switch ended it and what
// the display showed. The text report, the JSON report (report_json.h) and
// the last report kept under the device root are all made from it, so that
// they cannot tell different stories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/power_cycle.h"
#include "host/presenter.h"

namespace host {

// A value of a self-test record as the registry holds it.
struct RecordValue {
  bool present = false;
  std::string text;  // strings (UTF-8) and numbers (decimal)
  uint32_t bytes = 0;
};

struct SelfTestSlot {
  uint32_t index = 0;
  bool keyPresent = false;  // _SelfTest\TestN exists
  bool inTable = false;     // index < NrOfTests: a row of the result table
  // Name, Step, State, Comment, ErrorCode, BlinkCode, in this order.
  RecordValue values[6];
};
inline constexpr const char* kSelfTestValueNames[6] = {"Name",    "Step",      "State",
                                                       "Comment", "ErrorCode", "BlinkCode"};

struct FirmwareStartRecord {
  uint32_t number = 0;  // 1 for the first start of the power cycle
  uint64_t atMs = 0;    // instrument time since power-on
  uint64_t atMicros = 0;
  std::string commandLine;
  std::string program;              // instrument path, or "FirmwareMain"
  std::optional<int32_t> exitCode;  // none: it did not end by itself
  std::string end;                  // "exit code 33", "did not end (...)"
  uint64_t busMicrosBefore = 0;     // bus time before it started (stand-in only)
  bool fromModuleJournal = false;   // FirmwareMain's start, read from its modules' journal
};

struct StartFileRecord {
  std::string file;     // instrument path of the start file
  std::string problem;  // "cannot be read", "names no program", or empty
  std::string program;  // what it names
  bool onDevice = false;
};

struct PinChange {
  uint64_t atMs = 0;
  std::string pin;  // the pin table's name, or "BANK.PIN"
  uint32_t value = 0;
};

struct RunReport {
  static constexpr int kSchemaVersion = 1;

  // How the power switch ended the cycle.
  std::string end;     // as the End line names it: "switched off", ...
  std::string endKey;  // its stable identifier: "switched_off", ...
  // Why and when the power switch asked for the switch-off (empty: it did not).
  std::string switchOffAskedFor;
  uint64_t switchOffAskedAtMs = 0;
  int exitStatus = 1;
  std::string endHint;  // a note for the user about the end, or empty
  uint32_t shellExitCode = 0;
  uint64_t shellPeakMemoryKiB = 0;
  uint64_t instrumentMs = 0;
  uint64_t wallMs = 0;  // host time: differs from run to run
  std::string speed;
  std::string deadlock;      // the clock's report when deadlocked
  std::string deadlockHint;  // what may help, or empty
  std::vector<std::string> endedProcesses;
  // --kill-at: the instant (0: not asked) and what was killed ("" none ran).
  uint32_t killedAtMs = 0;
  std::string killed;

  // A registry found damaged at power-on: what it was kept aside as and why
  // (both empty when it was sound).
  std::string damagedRegistryKeptAs;
  std::string damagedRegistryWhy;

  std::optional<int32_t> selfTestCount;  // NrOfTests; none when missing
  std::vector<SelfTestSlot> selfTest;    // Test0 ... Test5

  std::vector<FirmwareStartRecord> firmwareStarts;
  std::vector<StartFileRecord> startFiles;  // only when no firmware started
  std::vector<std::string> moduleJournal;   // every line of hw/modules.log
  bool explorerStarted = false;

  std::optional<uint64_t> lcEnaHighMs;
  std::optional<uint64_t> powerOffKeyMs;
  std::vector<PinChange> pinHistory;  // output changes since power-on (LEDs, LC_ENA, ...)

  uint64_t busMicros = 0;
  uint64_t busTransfers = 0;

  std::optional<PresenterSummary> display;  // none when the display was not presented
};

// Collects the record after the cycle (the instrument is off, nothing runs).
RunReport CollectRunReport(const std::filesystem::path& deviceRoot, const PowerCycleResult& result,
                           const PresenterSummary* display);

// The text report, as `ulmix run` prints it.
std::string RunReportText(const RunReport& report);

// Whether a module journal line is one the text report shows (commands to
// the modules and how each start ended; the journal has more).
bool ShownJournalLine(const std::string& line);

// The last report kept under the device root: DIR/report/last.txt and
// DIR/report/last.json, each replaced whole: written into a spare beside it
// (last.txt.spare, last.json.spare), which is then exchanged with it, so
// the spare holds the report before.
std::filesystem::path LastReportFolder(const std::filesystem::path& deviceRoot);
bool SaveLastReport(const std::filesystem::path& deviceRoot, const RunReport& report, std::string* error);

}  // namespace host
