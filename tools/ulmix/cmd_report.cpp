// `ulmix report`: prints the last run's report again, as `ulmix run` kept it.
#include <fstream>
#include <sstream>
#include <string>

#include "host/run_report.h"
#include "tools/ulmix/command.h"

namespace {

// Finds the report file that the last run left under the device root and copies its text to
// standard output. The handler settles the root first, then takes its flag, and treats what is
// left as a usage error before it opens a file. The registration at the end ties that handler, the
// help text and the accepted options to the command name.
const char kReportHelp[] =
    "usage: ulmix report [--root DIR] [--json]\n"
    "\n"
    "Prints the boot report of the last `ulmix run` on DIR again, as that run\n"
    "kept it in DIR/report/last.txt (with --json: DIR/report/last.json, the\n"
    "JSON report of docs/report.md). Only shows: changes nothing.\n"
    "\n"
    "Exit status: 0 printed, 1 no report kept (no run yet), 2 bad usage.\n";

int RunReport(ulmix::Args& args) {
  const std::filesystem::path root = std::filesystem::absolute(ulmix::ApplyRoot(args));
  const bool json = args.TakeFlag("json");
  if (!args.Rest().empty()) return ulmix::UsageError("report", "unexpected argument " + args.Rest().front());
  const std::filesystem::path file = host::LastReportFolder(root) / (json ? "last.json" : "last.txt");
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ulmix report: no report kept in %s (run `ulmix run --root %s` first)\n",
                 file.string().c_str(), root.string().c_str());
    return ulmix::kExitFailure;
  }
  // An empty file inserts no characters, which only sets the fail bit of this stream: the text is
  // then empty and the command still ends with exit status 0.
  std::ostringstream text;
  text << in.rdbuf();
  std::fputs(text.str().c_str(), stdout);
  return ulmix::kExitOk;
}

ulmix::Registration reg{"report",
                        "print the last run's boot report again (text or JSON)",
                        kReportHelp,
                        RunReport,
                        {ulmix::kRootOption, ulmix::Flag("json")}};

}  // namespace
