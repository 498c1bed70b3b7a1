// Bad input from outside, as a hostile or unlucky user gives it: an empty
// root, every file argument replaced by a folder, a FIFO, /dev/zero, an
// unreadable, a missing or a huge file, and numbers out of range. Each gives
// one line and its exit status, never a signal, within 512 MiB, and nothing
// is created or changed on the device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

// The error output has at most one line.
void ExpectOneLine(const ToolResult& r) {
  EXPECT_LE(Lines(r.err).size(), 1u) << r.err;
}

void ExpectNoSignal(const ToolResult& r) {
  EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal << "\n" << r.err;
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    device = dir / "device";
    ASSERT_EQ(RunTool({"image", "--root", device}).status, 0);
    folder = dir / "folder";
    std::filesystem::create_directories(folder);
    fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    huge = dir / "huge";
    // Sparse: 3 GiB that take no disk, larger than every bound.
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
    ::close(fd);
    empty = dir / "empty";
    WriteFile(empty, "");
  }

  TempDir dir;
  std::string device, folder, fifo, huge, empty;
};

TEST_F(BadInput, AnEmptyRootIsBadUsageForEveryVerb) {
  for (const char* verb :
       {"image", "hw", "eeprom", "store", "params", "reg", "locks", "screen", "post", "run"}) {
    SCOPED_TRACE(verb);
    const ToolResult r = RunToolWithin({verb, "--root", ""}, kToolMemoryMiB);
    ExpectNoSignal(r);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(Lines(r.err), std::vector<std::string>{std::string("ulmix ") + verb +
                                                     ": --root needs a folder, not an empty name"});
  }
}

// Each verb that reads a file the user names, with FILE in its place.
struct FileVerb {
  std::vector<std::string> args;  // "FILE" stands for the file
  int failure;                    // the exit status of an unusable file
};

std::vector<std::string> With(const FileVerb& v, const std::string& file) {
  std::vector<std::string> args;
  for (const std::string& a : v.args) args.push_back(a == "FILE" ? file : a);
  return args;
}

TEST_F(BadInput, EveryFileArgumentReplacedGivesOneLineAndItsStatus) {
  const std::string out = dir / "out.ini";
  const std::string freshRoot = dir / "never-made";
  const std::vector<FileVerb> verbs = {
      {{"fpga", "info", "FILE"}, 1},
      {{"battery", "FILE", "--voltage", "7", "--temp", "25"}, 1},
      {{"ini", "read", "FILE"}, 1},
      {{"ini", "normalize", "FILE", out}, 1},
      {{"ini", "get", "FILE", "S", "K"}, 1},
      {{"reg", "--root", device, "import", "FILE"}, 1},
      {{"run", "--root", freshRoot, "--speed", "max", "--timeout", "1", "--scenario", "FILE"}, 2},
  };
  // /proc/self/mem opens for everyone and reads for nobody at offset 0: an
  // unreadable file even for root, whom file modes do not stop.
  struct Input {
    const char* what;
    std::string path;
    bool namesTheFile;  // the verb's line names the file (else it reports the parse)
  };
  const std::vector<Input> inputs = {
      {"folder", folder, true}, {"missing", dir / "missing", true}, {"unreadable", "/proc/self/mem", true},
      {"huge", huge, true},     {"/dev/zero", "/dev/zero", true},   {"fifo", fifo, false}};
  const auto before = SnapshotTree(device);
  for (const FileVerb& v : verbs) {
    for (const Input& in : inputs) {
      const std::vector<std::string> args = With(v, in.path);
      SCOPED_TRACE(args[0] + " " + args[1] + " with " + in.what);
      const ToolResult r = RunToolWithin(args, kToolMemoryMiB);
      ExpectNoSignal(r);
      ExpectOneLine(r);
      const bool fpga = args[0] == "fpga", battery = args[0] == "battery";
      if (in.what == std::string("fifo")) {
        // A FIFO nobody writes to reads as an empty file (no wait for a
        // writer); a scenario must be a regular file, since the power switch
        // keeps a copy.
        if (args[0] == "run") {
          EXPECT_EQ(r.status, 2) << r.err;
          EXPECT_NE(r.err.find(in.path + ": is not a regular file"), std::string::npos) << r.err;
        } else {
          const ToolResult reference = RunTool(With(v, empty));
          EXPECT_EQ(r.status, reference.status) << r.err;
          EXPECT_EQ(r.out, reference.out);
        }
        continue;
      }
      EXPECT_EQ(r.status, v.failure) << r.out << r.err;
      // The header parse and the capacity model answer for what they read of
      // /dev/zero and a sparse file: zeros within the bound.
      if ((fpga || battery) && (in.what == std::string("/dev/zero") || in.what == std::string("huge")) &&
          (fpga || r.err.empty())) {
        EXPECT_NE(r.out.find("result=4"), std::string::npos) << r.out;
        continue;
      }
      EXPECT_NE(r.err.find(in.path + ": "), std::string::npos) << r.err;
      EXPECT_EQ(Lines(r.err).size(), 1u);
      if (in.what == std::string("huge") || (in.what == std::string("/dev/zero") && args[0] != "run"))
        EXPECT_NE(r.err.find("larger than"), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(SnapshotTree(device), before) << "the device changed";
  EXPECT_FALSE(std::filesystem::exists(freshRoot)) << "a refused run laid out a device";
}

TEST_F(BadInput, AScenarioThatIsNoRegularFileIsBadUsageNamingIt) {
  const std::string root = dir / "fresh";
  for (const std::string& scenario : {folder, std::string("/dev/null")}) {
    SCOPED_TRACE(scenario);
    const ToolResult r =
        RunToolWithin({"run", "--root", root, "--speed", "max", "--scenario", scenario}, kToolMemoryMiB);
    ExpectNoSignal(r);
    EXPECT_EQ(r.status, 2) << r.err;
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("ulmix run: " + scenario + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("hw/scenario.ini"), std::string::npos) << "names the internal copy: " << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST_F(BadInput, AnEmptyScenarioFileIsAValidEmptyScenario) {
  const ToolResult r = RunToolWithin({"run", "--root", device, "--speed", "max", "--keys", "15000:F1",
                                      "--frames", dir / "frames", "--scenario", empty},
                                     kToolMemoryMiB);
  ExpectNoSignal(r);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(std::filesystem::path(device) / "hw" / "scenario.ini"), "");
}

TEST_F(BadInput, EveryNumericOptionIsCheckedForRangeAndOverflow) {
  const std::string bci = dir / "b.bci";
  WriteFile(bci, "");
  const std::string root = dir / "fresh";
  struct Case {
    std::vector<std::string> prefix;  // the command up to the option
    std::string option;
    std::vector<std::string> rest;  // what follows it
    std::vector<std::string> bad;   // values refused as bad usage
  };
  const std::vector<std::string> overflow = {
      "99999999999999999999", "1e999", "-1e999", "nan", "inf", "", " 1", "1 ", "0x", "1x", "--"};
  const std::vector<Case> cases = {
      {{"rf", "plan", "--band", "1", "--freq", "1e9"}, "--revision", {}, {"-1", "16", "1.5", "4294967296"}},
      {{"rf", "plan", "--revision", "0", "--freq", "1e9"}, "--band", {}, {"-1", "256", "2.5", "1e3"}},
      {{"rf", "plan", "--revision", "0", "--band", "1"},
       "--freq",
       {},
       {"-5", "0", "8999", "6000000001", "1GHz"}},
      {{"battery", bci, "--temp", "25"}, "--voltage", {}, {"-0.1", "100.5", "seven"}},
      {{"battery", bci, "--voltage", "7"}, "--temp", {}, {"-101", "201", "25C"}},
      {{"battery", bci, "--voltage", "7", "--temp", "25"}, "--samples", {}, {"0", "-1", "1000001", "2.5"}},
      {{"run", "--root", root}, "--timeout", {}, {"0", "-1", "86401", "0.0001"}},
      {{"run", "--root", root}, "--speed", {}, {"0", "0.09", "1001", "fast"}},
      {{"run", "--root", root}, "--pull-battery", {}, {"0", "-1", "86400001", "1.5", "18446744073709551617"}},
      {{"store", "--root", device, "datalogger", "fill"},
       "--records",
       {},
       {"-1", "10000", "4294967296", "x"}},
      {{"store", "--root", device, "datalogger", "fill", "--records", "1"}, "--series", {}, {"-1", "16385"}},
      {{"store", "--root", device, "datalogger", "fill", "--records", "1"}, "--marked", {}, {"-1", "10000"}},
      {{"store", "--root", device, "datalogger", "fill", "--records", "1"},
       "--bytes",
       {},
       {"-1", "67108865", "4294967296"}},
      {{"reg", "--root", device, "set", "_SelfTest", "N"},
       "--dword",
       {},
       {"-1", "4294967296", "0x100000000"}},
  };
  const auto before = SnapshotTree(device);
  for (const Case& c : cases) {
    std::vector<std::string> values = c.bad;
    values.insert(values.end(), overflow.begin(), overflow.end());
    for (const std::string& value : values) {
      std::vector<std::string> args = c.prefix;
      args.push_back(c.option + "=" + value);
      args.insert(args.end(), c.rest.begin(), c.rest.end());
      SCOPED_TRACE(c.prefix[0] + " " + c.option + "=" + value);
      const ToolResult r = RunToolWithin(args, kToolMemoryMiB);
      ExpectNoSignal(r);
      EXPECT_EQ(r.status, 2) << r.out << r.err;
      EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  // The post verb's numbers are positional.
  for (const char* value : {"-1", "4294967296", "99999999999999999999", "x"}) {
    const ToolResult r =
        RunToolWithin({"post", "--root", device, "Base_MainWin", "UlmixShutdown", value}, kToolMemoryMiB);
    ExpectNoSignal(r);
    EXPECT_EQ(r.status, 2) << value << ": " << r.err;
  }
  EXPECT_EQ(SnapshotTree(device), before) << "the device changed";
  EXPECT_FALSE(std::filesystem::exists(root)) << "a refused run laid out a device";
}

}  // namespace
}  // namespace tooltest
