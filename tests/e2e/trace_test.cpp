// ulmix run --trace: the Trace Event Format read back by the Chrome DevTools
// trace engine (tests/trace_reader, an npm package, not our parser), and the
// report and the trace of one scenario the same at speed 1, 10 and max.
#include <nlohmann/json.hpp>
#include <set>

#include "tests/e2e/boot_fixture.h"

namespace {

class TraceTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc)
        << "\\Windows\\FirmwareMain.exe\r\n";
  }
  Run Traced(const std::filesystem::path& root, const std::string& speed, const std::string& name,
             const std::string& end = "--keys 3000:F1") {
    return Ulmix("run --timeout 30 --speed " + speed + " " + end + " --root " + root.string() + " --trace " +
                 (root_ / (name + ".trace.json")).string() + " --report " +
                 (root_ / (name + ".report.json")).string());
  }
  // What the trace engine made of the file, one item a line (read_trace.mjs).
  static std::string Read(const std::filesystem::path& trace) {
    const std::string reader = std::string(ULMIX_SOURCE_DIR) + "/tests/trace_reader/read_trace.mjs";
    const Run r = Shell("node " + reader + " " + trace.string());
    return r.status == 0 ? r.out : "reader failed: " + r.out;
  }
};

TEST_F(TraceTest, AHealthyBootsTraceHoldsTheProgramsThreadsSelfTestAndPowerOff) {
  const Run r = Traced(root_, "max", "healthy");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string read = Read(root_ / "healthy.trace.json");
  std::istringstream lines(read);
  std::map<std::string, std::string> processes;  // pid -> name
  std::set<std::string> threads, bootSlices, instants;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream s(line);
    std::string kind, pid, tid, ts, dur;
    s >> kind >> pid;
    std::string rest;
    if (kind == "process") {
      std::getline(s >> std::ws, rest);
      processes[pid] = rest;
    } else if (kind == "thread") {
      s >> tid;
      std::getline(s >> std::ws, rest);
      threads.insert(processes[pid] + "/" + rest);
    } else if (kind == "slice") {
      s >> tid >> ts >> dur;
      std::getline(s >> std::ws, rest);
      if (threads.count(processes[pid] + "/boot thread") && rest.find("wait: ") != 0) bootSlices.insert(rest);
    } else if (kind == "instant") {
      s >> tid >> ts;
      std::getline(s >> std::ws, rest);
      instants.insert(processes[pid] + ": " + rest);
    }
  }
  for (const char* t :
       {"UlmixShell.exe/window thread", "UlmixShell.exe/boot thread", "FirmwareMain.exe/checker",
        "FirmwareMain.exe/device control", "power switch/presenter"})
    EXPECT_TRUE(threads.count(t)) << t << "\n" << read;
  for (const char* slot :
       {"Operating System:", "Memory Check:", "Hardware Check:", "Data Logger:", "Flash Check:", "Battery:"})
    EXPECT_TRUE(bootSlices.count(slot)) << slot << "\n" << read;
  EXPECT_TRUE(bootSlices.count("Li BAT")) << "the steps are slices too\n" << read;
  EXPECT_TRUE(instants.count("power switch: power-off")) << read;
  EXPECT_TRUE(instants.count("power switch: key F1")) << read;
  EXPECT_TRUE(instants.count("UlmixShell.exe: start \\Windows\\FirmwareMain.exe")) << read;
  EXPECT_NE(read.find(" wait: I2C bus transfer"), std::string::npos) << read;
}

// What the host decides is left out: the "host" object, "host_" fields, the
// speed. The module threads start at one instant in the instrument's order,
// so their journal lines and pin changes there compare as they are.
std::string WithoutHostFields(nlohmann::json j) {
  std::function<void(nlohmann::json&)> strip = [&](nlohmann::json& v) {
    if (v.is_object()) {
      for (auto it = v.begin(); it != v.end();)
        it = it.key() == "host" || it.key().rfind("host_", 0) == 0 ? v.erase(it) : std::next(it);
      for (auto& [k, x] : v.items()) strip(x);
    } else if (v.is_array()) {
      for (auto& x : v) strip(x);
    }
  };
  strip(j);
  j["time"].erase("speed");
  return j.dump(1);
}

// The boot up to the firmware's screen, cut there by pulling the battery:
// the end of a program is seen a deadline late when the host is slow to
// reap it (the clock frees an exited program's slot once it is a zombie),
// which a boot that ends by switching off cannot avoid.
TEST_F(TraceTest, ReportAndTraceAreTheSameAtSpeedOneTenAndMax) {
  std::string report, trace;
  for (const char* speed : {"max", "10", "1"}) {
    SCOPED_TRACE(speed);
    const std::filesystem::path root = root_ / (std::string("at-") + speed);
    std::filesystem::copy(Base() / "factory", root, std::filesystem::copy_options::recursive);
    std::ofstream(root / "fs" / "Windows" / "startup.txt", std::ios::trunc)
        << "\\Windows\\FirmwareMain.exe\r\n";
    const Run r = Traced(root, speed, speed, "--pull-battery 2600");
    ASSERT_EQ(r.status, 1) << r.out;
    ASSERT_NE(r.out.find("End: battery pulled"), std::string::npos) << r.out;
    const std::string thisReport =
        WithoutHostFields(nlohmann::json::parse(ReadAll(root_ / (std::string(speed) + ".report.json"))));
    const std::string thisTrace = ReadAll(root_ / (std::string(speed) + ".trace.json"));
    if (report.empty()) {
      report = thisReport;
      trace = thisTrace;
      continue;
    }
    EXPECT_EQ(thisReport, report);
    EXPECT_EQ(thisTrace, trace);
  }
}

}  // namespace
