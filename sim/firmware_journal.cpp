/*
 * Keeps a log of program starts as text lines that are only ever appended, and folds them back
 * into one list on reading. An end is a separate line, matched to its start by number in
 * ReadStarts, so a start's line is never rewritten. The calls share nothing but the file, which
 * each opens anew.
 */
#include "sim/firmware_journal.h"

#include <cstdlib>
#include <fstream>

namespace sim {

std::filesystem::path JournalPath(const std::filesystem::path& deviceRoot) {
  return deviceRoot / "hw" / "firmware.log";
}

bool AppendStart(const std::filesystem::path& deviceRoot, const FirmwareStart& start) {
  std::error_code ec;
  std::filesystem::create_directories(deviceRoot / "hw", ec);
  std::ofstream out(JournalPath(deviceRoot), std::ios::app | std::ios::binary);
  std::string line = start.commandLine;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';  // one line per start, whatever was passed
  out << "start=" << start.number << " exit=" << (start.ended ? std::to_string(start.exitCode) : "-")
      << " at_us=" << start.startedMicros << " bus_us=" << start.busMicros << " program=" << start.program
      << " cmdline=" << line << "\n";
  // Flushing first brings a buffered write error into the result; a failed open also ends up here
  // as false.
  return static_cast<bool>(out.flush());
}

bool AppendEnd(const std::filesystem::path& deviceRoot, uint32_t number, uint32_t exitCode) {
  std::ofstream out(JournalPath(deviceRoot), std::ios::app | std::ios::binary);
  out << "ended=" << number << " exit=" << exitCode << "\n";
  return static_cast<bool>(out.flush());
}

std::vector<FirmwareStart> ReadStarts(const std::filesystem::path& deviceRoot) {
  std::vector<FirmwareStart> starts;
  std::ifstream in(JournalPath(deviceRoot), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("ended=", 0) == 0) {
      const uint32_t number = static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 10));
      const size_t exitPos = line.find(" exit=");
      // Only a start still open takes the code, so a repeated end changes nothing and an end with
      // no earlier start is dropped.
      for (FirmwareStart& s : starts)
        if (s.number == number && !s.ended && exitPos != std::string::npos) {
          s.ended = true;
          s.exitCode = static_cast<uint32_t>(std::strtoul(line.c_str() + exitPos + 6, nullptr, 10));
        }
      continue;
    }
    FirmwareStart s;
    const size_t exitPos = line.find(" exit="), atPos = line.find(" at_us="), cmdPos = line.find(" cmdline=");
    if (line.rfind("start=", 0) != 0 || exitPos == std::string::npos || atPos == std::string::npos ||
        cmdPos == std::string::npos)
      continue;
    s.number = static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 10));
    // "exit=-" compares equal, leaving ended false and exitCode 0 until an end line follows.
    s.ended = line.compare(exitPos + 6, 1, "-") != 0;
    if (s.ended) s.exitCode = static_cast<uint32_t>(std::strtoul(line.c_str() + exitPos + 6, nullptr, 10));
    s.startedMicros = std::strtoull(line.c_str() + atPos + 7, nullptr, 10);
    // An optional field counts only before cmdPos, as the command line may itself contain "
    // bus_us=".
    if (const size_t p = line.find(" bus_us="); p != std::string::npos && p < cmdPos)
      s.busMicros = std::strtoull(line.c_str() + p + 8, nullptr, 10);
    // With p = 50 and cmdPos = 63, the path is the 4 characters from 59.
    if (const size_t p = line.find(" program="); p != std::string::npos && p < cmdPos)
      s.program = line.substr(p + 9, cmdPos - p - 9);
    s.commandLine = line.substr(cmdPos + 9);
    starts.push_back(std::move(s));
  }
  return starts;
}

void ResetJournal(const std::filesystem::path& deviceRoot) {
  std::error_code ec;
  // With ec passed, a missing journal or a failed removal does not throw.
  std::filesystem::remove(JournalPath(deviceRoot), ec);
}

}  // namespace sim
