// The firmware journal, DIR/hw/firmware.log: one line per start,
// "start=N exit=C at_us=T bus_us=B program=<path> cmdline=<text>" (the command line last, as it may hold
// anything). A start written as it begins has "exit=-" and its end follows as
// "ended=N exit=C", so that a start that never ends is still one.
// `ulmix run` reads it for its boot report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

struct FirmwareStart {
  uint32_t number = 0;  // 1 for the first start of the power cycle
  uint32_t exitCode = 0;
  bool ended = true;           // false: it began and never ended by itself
  uint64_t startedMicros = 0;  // sim::NowMicros() when it started
  uint64_t busMicros = 0;      // the power cycle's bus time then (bus_time.h)
  std::string program;         // instrument path of the program that ran
  std::string commandLine;     // UTF-8
};

std::filesystem::path JournalPath(const std::filesystem::path& deviceRoot);
// A whole start (start.ended) or one that begins now.
bool AppendStart(const std::filesystem::path& deviceRoot, const FirmwareStart& start);
// The end of a start written as it began.
bool AppendEnd(const std::filesystem::path& deviceRoot, uint32_t number, uint32_t exitCode);
std::vector<FirmwareStart> ReadStarts(const std::filesystem::path& deviceRoot);
// Forgets the journal and the start counter (at power-on).
void ResetJournal(const std::filesystem::path& deviceRoot);

}  // namespace sim
