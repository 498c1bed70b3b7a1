// The run's timeline trace in the Trace Event Format (the JSON that
// Perfetto's UI and chrome://tracing open), made after the cycle from the
// records the instrument's processes wrote (platform/kernel/trace.h) and
// from the run report (keys, screens, power-off, LEDs). Every time stamp is
// instrument time since power-on, in microseconds; processes and threads
// are numbered in a fixed order (by program, then by first appearance and
// name), so that one scenario gives the same trace at every speed.
#pragma once

#include <filesystem>
#include <string>

#include "host/run_report.h"

namespace host {

// Called before power-on: forgets the records of an earlier run and, when
// asked to trace, has this process and the instrument's record theirs.
void PrepareTrace(const std::filesystem::path& deviceRoot, bool trace);

// The trace as JSON text; powerOnMicros is the instrument clock's at power-on.
std::string TraceJson(const std::filesystem::path& deviceRoot, const RunReport& report,
                      uint64_t powerOnMicros);
// Writes it and removes the programs' records from the device.
bool WriteTrace(const std::filesystem::path& file, const std::filesystem::path& deviceRoot,
                const RunReport& report, uint64_t powerOnMicros, std::string* error);

}  // namespace host
