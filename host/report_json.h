// The run report as JSON: the schema docs/report.md describes and
// docs/report.schema.json states (version RunReport::kSchemaVersion).
#pragma once

#include <filesystem>
#include <string>

#include "host/run_report.h"

namespace host {

// One JSON object, pretty-printed, keys in a fixed order.
std::string RunReportJson(const RunReport& report);
// Writes it to file (aside first, then renamed over it).
bool WriteRunReportJson(const std::filesystem::path& file, const RunReport& report, std::string* error);

}  // namespace host
