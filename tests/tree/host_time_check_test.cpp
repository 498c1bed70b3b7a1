// Instrument time only works when nothing sleeps or reads the time behind
// the clock's back: a host sleep in a device model or a host clock read in
// the shell would run at host speed whatever --speed says. This keeps them
// out of the system's, the simulator's and the platform's sources, except
// for the clock's own implementation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

const char* const kScanned[] = {"common",   "hwdriver", "datalogger", "diagnostics", "toolkit",      "shell",
                                "firmware", "modules",  "sim",        "platform",    "factory_image"};

// The clock's own implementation, the one place that turns the host's file
// times into calendar fields, and the folder index's window for looking at a
// held folder's path again: what it watches for are host tools' changes
// behind the layer's back, which happen in host time whatever --speed says.
const std::set<std::string> kAllowed = {
    "platform/kernel/clock_real.cpp",  "platform/kernel/futex.cpp", "platform/kernel/calendar.cpp",
    "platform/kernel/robust_lock.cpp", "platform/fs/metadata.cpp",  "platform/fs/folder_index.cpp",
    "platform/fs/folder_index.h",
};

const char* const kHostTime[] = {
    "this_thread::sleep", "sleep_for",    "sleep_until",  "usleep(",
    "nanosleep(",         "::sleep(",     " sleep(",      "clock_gettime",
    "gettimeofday",       "steady_clock", "system_clock", "high_resolution_clock",
    "time(nullptr)",      "time(NULL)",   "time(0)",      "localtime",
    "condition_variable", "wait_for(",    "timedwait",    "timedlock",
    "SDL_Delay",          "SDL_GetTicks"};

bool ReadsHostTime(const std::string& code) {
  for (const char* token : kHostTime)
    if (code.find(token) != std::string::npos) return true;
  return false;
}

TEST(HostTimeCheck, OnlyTheClockSleepsOrReadsTheHostsTime) {
  const std::filesystem::path source = ULMIX_SOURCE_DIR;
  int files = 0;
  std::string found;
  for (const char* dir : kScanned) {
    if (!std::filesystem::exists(source / dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source / dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string rel = std::filesystem::relative(entry.path(), source).generic_string();
      ++files;
      if (kAllowed.count(rel)) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        const std::string code = line.substr(0, line.find("//"));
        if (ReadsHostTime(code)) found += rel + ":" + std::to_string(n) + ": " + line + "\n";
      }
    }
  }
  EXPECT_GT(files, 100);  // the tree was found
  EXPECT_EQ(found, "")
      << "host sleeps or clock reads outside the clock (use plat::Sleep, plat::Clock, WaitOn):\n"
      << found;
}

}  // namespace
