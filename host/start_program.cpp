/*
 * Writes a one-line start file under the device root, replaced whole, for the program a scenario
 * names.
 */
#include "host/start_program.h"

#include <fstream>
#include <system_error>

namespace host {

bool ApplyStartProgram(const std::filesystem::path& deviceRoot, const sim::Scenario& scenario,
                       std::string* error) {
  const std::string* program = scenario.Value("Firmware", "program");
  if (!program) return true;
  // The scenario's row admits only these two.
  const char* line =
      *program == "standin" ? "\\Windows\\FirmwareStandIn.exe\r\n" : "\\Windows\\FirmwareMain.exe\r\n";
  const std::filesystem::path file = deviceRoot / "fs" / "Windows" / "startup.txt";
  std::error_code ec;
  // If the folder cannot be made, the open fails and the flush below reports it.
  std::filesystem::create_directories(file.parent_path(), ec);
  // Binary mode keeps the CR LF as it is written.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << line;
  if (!out.flush()) {
    if (error) *error = file.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace host
