// `ulmix run` as the supervisor of the instrument's processes, tried from
// outside as a user (or a CI runner) would: kill -9 of the power switch or
// of the shell, SIGTERM, a second run on a busy root. Each waits for the
// state it needs (the firmware's modules started, the processes gone),
// bounded, never for a fixed time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/device_root.h"
#include "platform/kernel/instrument_clock.h"
#include "tests/tools/tool_runner.h"

extern char** environ;

namespace {

using tooltest::ReadFile;
using tooltest::RunTool;
using tooltest::TempDir;
using SteadyClock = std::chrono::steady_clock;

// Looks at the state every few milliseconds until it holds or limitMs pass.
bool WaitFor(const std::function<bool()>& state, int limitMs) {
  const auto end = SteadyClock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (state()) return true;
    if (SteadyClock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct HostProcess {
  pid_t pid;
  std::string program;  // file name
};

// The live processes running a program of the device (DIR/fs/...).
std::vector<HostProcess> DeviceProcesses(const std::filesystem::path& root) {
  std::vector<HostProcess> found;
  const std::string fs = (std::filesystem::canonical(root) / "fs").string() + "/";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    const std::filesystem::path exe = std::filesystem::read_symlink(e.path() / "exe", linkError);
    if (linkError || exe.string().rfind(fs, 0) != 0) continue;
    const std::string stat = ReadFile(e.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    found.push_back({static_cast<pid_t>(std::stol(name)), exe.filename().string()});
  }
  return found;
}

pid_t Find(const std::vector<HostProcess>& processes, const std::string& program) {
  for (const HostProcess& p : processes)
    if (p.program == program) return p.pid;
  return -1;
}

class PowerSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunTool({"image", "--root", root()}).status, 0); }
  void TearDown() override {
    for (pid_t pid : {run_, second_})
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
  }
  std::string root() const { return dir_ / "dev"; }

  // `ulmix run` headless at ten times real time (or the speed given), long
  // enough that only the test ends it; its output in DIR/NAME.out and .err.
  pid_t Start(const std::string& name, std::vector<std::string> extra = {}, const std::string& speed = "10") {
    std::vector<std::string> args = {"run", "--root", root(), "--speed", speed, "--timeout", "600"};
    args.insert(args.end(), extra.begin(), extra.end());
    return StartTool(name, std::move(args));
  }
  // The tool with args, its output in DIR/NAME.out and .err.
  pid_t StartTool(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), ULMIX_TOOL_PATH);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = dir_ / (name + ".out"), err = dir_ / (name + ".err");
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"ULMIX_DISPLAY=headless"};
    for (char** e = environ; *e; ++e) {
      const std::string s(*e);
      if (s.rfind("ULMIX_", 0) != 0 && s.rfind("DISPLAY=", 0) != 0 && s.rfind("WAYLAND_DISPLAY=", 0) != 0)
        env.push_back(s);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A process group of its own, as a shell gives a command it runs in a
    // terminal: what the terminal's Ctrl-C reaches.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  // Until the firmware's modules have started (its journal says so).
  bool WaitForFirmware() {
    return WaitFor(
        [&] {
          return ReadFile(std::filesystem::path(root()) / "hw" / "modules.log").find("modules started") !=
                     std::string::npos &&
                 Find(DeviceProcesses(root()), "FirmwareMain.exe") > 0;
        },
        60000);
  }
  static int Reap(pid_t& pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool NothingRuns(int limitMs) {
    return WaitFor([&] { return DeviceProcesses(root()).empty(); }, limitMs);
  }
  // A boot after the one under test: switches off at its time-out.
  void ExpectANormalBoot() {
    const tooltest::ToolResult r = RunTool({"run", "--root", root(), "--speed", "max", "--timeout", "5"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nFirmware starts: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\" exit code 0 (FirmwareMain)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("End: switched off at the time-out\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ended by the power switch: none\n"), std::string::npos) << r.out;
  }
  TempDir dir_;
  pid_t run_ = 0, second_ = 0;
};

TEST_F(PowerSwitchTest, KillNineOfThePowerSwitchEndsEveryProcessOfTheInstrument) {
  run_ = Start("run");
  ASSERT_TRUE(WaitForFirmware()) << ReadFile(dir_ / "run.err");
  ASSERT_EQ(DeviceProcesses(root()).size(), 2u);
  ::kill(run_, SIGKILL);
  Reap(run_);
  EXPECT_TRUE(NothingRuns(2000));
  ExpectANormalBoot();
}

TEST_F(PowerSwitchTest, KillNineOfTheShellEndsTheFirmwareAndSaysSo) {
  run_ = Start("run");
  ASSERT_TRUE(WaitForFirmware()) << ReadFile(dir_ / "run.err");
  const std::vector<HostProcess> running = DeviceProcesses(root());
  const pid_t firmware = Find(running, "FirmwareMain.exe");
  ::kill(Find(running, "UlmixShell.exe"), SIGKILL);
  EXPECT_EQ(Reap(run_), 1);
  const std::string out = ReadFile(dir_ / "run.out");
  EXPECT_NE(out.find("End: shell ended without switching off\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Ended by the power switch: FirmwareMain.exe (pid " + std::to_string(firmware) + ")\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(NothingRuns(0));
  ExpectANormalBoot();
}

// Ctrl-C in a terminal: SIGINT to the run's whole process group. Only the
// power switch gets it (the shell leads a group of its own) and switches the
// instrument off in order.
TEST_F(PowerSwitchTest, CtrlCInATerminalSwitchesOffInOrder) {
  run_ = Start("run");
  ASSERT_TRUE(WaitForFirmware()) << ReadFile(dir_ / "run.err");
  ::kill(-run_, SIGINT);
  EXPECT_EQ(Reap(run_), 130);
  const std::string out = ReadFile(dir_ / "run.out");
  EXPECT_NE(out.find("End: switched off on SIGINT\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Shell exit code: 0\n"), std::string::npos) << out;
  EXPECT_TRUE(NothingRuns(0));
}

TEST_F(PowerSwitchTest, SigtermSwitchesOffThenReports) {
  for (const char* form : {"windowed", "console"}) {
    SCOPED_TRACE(form);
    run_ = Start("run", std::string(form) == "console" ? std::vector<std::string>{"--console"}
                                                       : std::vector<std::string>{});
    ASSERT_TRUE(WaitForFirmware()) << ReadFile(dir_ / "run.err");
    ::kill(run_, SIGTERM);
    EXPECT_EQ(Reap(run_), 143);
    const std::string out = ReadFile(dir_ / "run.out");
    EXPECT_NE(out.find("End: switched off on SIGTERM\n"), std::string::npos) << out;
    // The firmware ended by itself (the shell may still be on its way out).
    EXPECT_NE(out.find("Ended by the power switch: none\n"), std::string::npos) << out;
    EXPECT_TRUE(NothingRuns(0));
    for (const char* store : {"datalogger", "screenshots", "demodwave"}) {
      const tooltest::ToolResult check = RunTool({"store", store, "check", "--root", root()});
      EXPECT_NE(check.out.find("trusted=1"), std::string::npos) << store << ": " << check.out << check.err;
    }
  }
}

// A store command that changes the store has the root until it ends: a run
// (its self test's rebuild, its firmware's records) or a second such command
// beside it would work on the same store with a TOC of its own, and the one
// that saved last would drop the other's records or write over them. The
// fill is held where a run would meet it: stopped while it writes.
TEST_F(PowerSwitchTest, AStoreCommandHasTheRootUntilItEnds) {
  const std::filesystem::path store = std::filesystem::path(root()) / "fs" / "NAND Flash" / "DataLogger";
  auto recordFolders = [&] {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(store, ec))
      if (e.is_directory()) ++n;
    return n;
  };
  const size_t before = recordFolders();
  second_ = StartTool("fill",
                      {"store", "--root", root(), "datalogger", "fill", "--records", "300", "--series", "2"});
  ASSERT_TRUE(WaitFor([&] { return recordFolders() > before + 1; }, 30000)) << ReadFile(dir_ / "fill.err");
  ASSERT_EQ(::kill(second_, SIGSTOP), 0);
  const std::string owner = "ulmix store (pid " + std::to_string(second_) + ")";

  const tooltest::ToolResult run = RunTool({"run", "--root", root(), "--speed", "max", "--timeout", "5"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ulmix run: the device root " + root() + " is in use by " + owner + "\n");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"reorg"}, {"fill", "--records", "1"}}) {
    std::vector<std::string> args = {"store", "--root", root(), "datalogger"};
    args.insert(args.end(), command.begin(), command.end());
    const tooltest::ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 1) << command[0];
    EXPECT_EQ(r.err,
              "ulmix store: the device root " + root() + " is in use by " + owner + "; nothing changed\n")
        << command[0];
  }
  ::kill(second_, SIGCONT);
  EXPECT_EQ(Reap(second_), 0) << ReadFile(dir_ / "fill.err");
  const tooltest::ToolResult verify = RunTool({"store", "--root", root(), "datalogger", "verify"});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("verified=300\n"), std::string::npos) << verify.out;
  EXPECT_EQ(RunTool({"run", "--root", root(), "--speed", "max", "--timeout", "5"}).status, 0);
}

// One run per root: a second run and the commands that change the device
// are refused at once with one line naming the run, and change nothing; the
// commands that only look, and `hw set`, work on the running instrument,
// which ends with its own keys.
TEST_F(PowerSwitchTest, ASecondRunAndDeviceChangesAreRefusedWhileARunHasTheRoot) {
  run_ = Start("run", {"--keys", "60000:F1"}, "20");
  ASSERT_TRUE(WaitForFirmware()) << ReadFile(dir_ / "run.err");
  const std::string owner = "(pid " + std::to_string(run_) + ")";
  const auto started = SteadyClock::now();
  const tooltest::ToolResult second = RunTool({"run", "--root", root(), "--speed", "max"});
  EXPECT_LT(SteadyClock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "ulmix run: the device root " + root() + " is in use by another run " + owner + "\n");
  EXPECT_EQ(second.out, "");
  const std::string registryBefore = RunTool({"reg", "export", "--root", root()}).out;
  const std::vector<std::vector<std::string>> changes = {{"store", "datalogger", "fill", "--records", "1"},
                                                         {"store", "screenshots", "purge"},
                                                         {"reg", "add", "Refused"},
                                                         {"reg", "import", dir_ / "none.reg"},
                                                         {"eeprom", "erase"},
                                                         {"image", "--force"}};
  for (std::vector<std::string> args : changes) {
    args.insert(args.begin() + 1, {"--root", root()});
    const tooltest::ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 1) << args[0] << " " << args[3];
    EXPECT_NE(r.err.find("is in use by ulmix run " + owner + "; nothing changed\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(tooltest::Lines(r.err).size(), 1u) << r.err;
  }
  EXPECT_EQ(RunTool({"reg", "export", "--root", root()}).out, registryBefore);
  for (const std::vector<std::string>& looks : {std::vector<std::string>{"store", "datalogger", "check"},
                                                {"eeprom", "show"},
                                                {"hw", "show"},
                                                {"hw", "set", "Temperature.Mainboard=31"}}) {
    std::vector<std::string> args = looks;
    args.insert(args.begin() + 1, {"--root", root()});
    const tooltest::ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << looks[0] << ": " << r.err;
  }
  EXPECT_EQ(Reap(run_), 0) << ReadFile(dir_ / "run.err");
  EXPECT_NE(ReadFile(dir_ / "run.out").find("End: switched off\n"), std::string::npos)
      << ReadFile(dir_ / "run.out");
}

// A setting of the modules given from outside reaches a running firmware,
// which waits for its control input rather than polling it: here their quit,
// which switches the instrument off long before the time-out.
TEST_F(PowerSwitchTest, AQuitSetFromOutsideSwitchesTheInstrumentOff) {
  run_ = Start("run", {}, "20");
  ASSERT_TRUE(WaitForFirmware()) << ReadFile(dir_ / "run.err");
  const tooltest::ToolResult set = RunTool({"hw", "set", "--root", root(), "Modules.quit=1"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(Reap(run_), 0) << ReadFile(dir_ / "run.err");
  const std::string out = ReadFile(dir_ / "run.out");
  EXPECT_NE(out.find("End: switched off\n"), std::string::npos) << out;
  EXPECT_NE(out.find("quit (control input)"), std::string::npos) << out;
}

// A run that died and left a process of its own running (one from a build
// without the watch, say): the next run ends it, names it, and boots
// normally. The stray is a program of the device that carries the dead
// run's name in its environment, as everything that run started did.
TEST_F(PowerSwitchTest, TheNextRunEndsWhatADeadRunLeftRunning) {
  run_ = Start("run");
  ASSERT_TRUE(WaitForFirmware()) << ReadFile(dir_ / "run.err");
  ::kill(run_, SIGKILL);
  Reap(run_);
  ASSERT_TRUE(NothingRuns(2000));
  std::string dead = ReadFile(std::filesystem::path(root()) / "run.lock");
  while (!dead.empty() && dead.back() == '\n') dead.pop_back();
  ASSERT_FALSE(dead.empty()) << "the killed run's name is left in the lock file";
  const std::filesystem::path stray = std::filesystem::path(root()) / "fs" / "Windows" / "Stray.exe";
  std::filesystem::copy_file("/bin/sleep", stray);
  std::string env = std::string("ULMIX_POWER_SWITCH=") + dead;
  std::string program = stray.string(), seconds = "600";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  char* envp[] = {env.data(), nullptr};
  pid_t left = 0;
  ASSERT_EQ(posix_spawn(&left, argv[0], nullptr, nullptr, argv, envp), 0);
  second_ = left;  // killed by TearDown if the run does not end it
  ASSERT_TRUE(WaitFor([&] { return Find(DeviceProcesses(root()), "Stray.exe") == left; }, 5000));
  const tooltest::ToolResult r = RunTool({"run", "--root", root(), "--speed", "max", "--timeout", "5"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("ulmix run: ended Stray.exe (pid " + std::to_string(left) +
                       "), left running by an earlier run that did not end in order\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("End: switched off at the time-out\n"), std::string::npos) << r.out;
  EXPECT_EQ(Reap(second_), 128 + SIGKILL);
  EXPECT_TRUE(NothingRuns(0));
}

// --kill-at: one process killed at an instant of instrument time (what the
// soak uses), the same instant at every speed, and the report says what.
// Without the shell the cycle ends there: the firmware is ended at that
// instant, not after however far it got while the host went on.
TEST_F(PowerSwitchTest, KillAtAnInstrumentTimeKillsThatProcessThere) {
  const struct {
    const char* what;
    int status;  // -1: the run itself was killed
    const char* end;
    const char* killed;
    const char* ended;
  } cases[] = {
      {"firmware", 0, "End: switched off\n", "Killed at +3000 ms (--kill-at): FirmwareMain.exe (pid ",
       "Ended by the power switch: none\n"},
      {"shell", 1, "End: shell ended without switching off\n",
       "Killed at +3000 ms (--kill-at): UlmixShell.exe (pid ",
       "Ended by the power switch: FirmwareMain.exe (pid "},
      {"switch", -1, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tooltest::ToolResult r = RunTool({"run", "--root", root(), "--console", "--speed", "max",
                                            "--timeout", "20", "--kill-at", std::string("3000:") + c.what});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(NothingRuns(2000));
    if (c.status < 0) {
      EXPECT_EQ(r.out.find("=== Boot report"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_NE(r.out.find(c.end), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.killed), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.ended), std::string::npos) << r.out;
    if (std::string(c.what) == "firmware")
      EXPECT_NE(r.out.find("did not end (killed by --kill-at) (FirmwareMain)"), std::string::npos) << r.out;
    if (std::string(c.what) == "shell")
      EXPECT_NE(r.out.find("\nTime: instrument 3000 ms,"), std::string::npos) << r.out;
  }
  ExpectANormalBoot();
}

// A kill -9 of the power switch while the firmware records: its firmware
// must not run on beside the next boot, which checks and may rebuild the
// store (a firmware left running wrote into it meanwhile, and a series it
// journalled as complete lost files). Every record the firmware journalled
// before the kill is intact after the next boot.
TEST_F(PowerSwitchTest, RecordsJournalledBeforeAKillOfTheSwitchSurviveTheNextBoot) {
  tooltest::WriteFile(dir_ / "records.ini",
                      "[Modules]\nrecords_every_ms = 20\nrecords_kind = series\nrecords_measurements = 4\n"
                      "records_store = datalogger\n");
  run_ = Start("run", {"--scenario", dir_ / "records.ini"});
  const std::filesystem::path journal = std::filesystem::path(root()) / "hw" / "modules.log";
  auto journalled = [&] {
    std::vector<std::string> records;
    for (const std::string& line : tooltest::Lines(ReadFile(journal))) {
      const size_t at = line.find(" record store=datalogger index=");
      if (at != std::string::npos) records.push_back(line.substr(at + 31, line.find(' ', at + 31) - at - 31));
    }
    return records;
  };
  ASSERT_TRUE(WaitFor([&] { return journalled().size() >= 3; }, 60000)) << ReadFile(journal);
  ::kill(run_, SIGKILL);
  Reap(run_);
  const std::vector<std::string> written = journalled();  // the next power-on empties the journal
  const tooltest::ToolResult next = RunTool({"run", "--root", root(), "--speed", "max", "--timeout", "5"});
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  if (RunTool({"store", "datalogger", "check", "--root", root()}).out.find("trusted=1") == std::string::npos)
    EXPECT_EQ(RunTool({"store", "datalogger", "reorg", "--root", root()}).status, 0);
  // Each journalled record reads back intact; the one being written at the
  // kill (not journalled) may be cut short, as at a pulled battery.
  const tooltest::ToolResult verify = RunTool({"store", "datalogger", "verify", "--root", root()});
  const std::string list = RunTool({"store", "datalogger", "list", "--root", root()}).out;
  for (const std::string& index : written) {
    EXPECT_NE(list.find("index=" + index + " "), std::string::npos) << "record " << index << " lost:\n"
                                                                    << list;
    bool intact = false;
    for (const std::string& line : tooltest::Lines(verify.out))
      intact = intact || (line.find(" index=" + index + " ") != std::string::npos && line.ends_with(" ok"));
    EXPECT_TRUE(intact) << "record " << index << ":\n" << verify.out << verify.err;
  }
}

}  // namespace

namespace {

// Voluntary context switches of every thread of a process: its wake-ups.
uint64_t WakeUps(pid_t pid) {
  uint64_t sum = 0;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string status = ReadFile(t.path() / "status");
    const size_t at = status.find("\nvoluntary_ctxt_switches:");
    if (at != std::string::npos) sum += std::stoull(status.substr(at + 25));
  }
  return sum;
}

// Instrument time since power-on of the instrument that runs on root.
uint64_t InstrumentMs(const std::string& root) {
  const std::filesystem::path previous = plat::DeviceRoot();
  plat::SetDeviceRoot(root);
  const auto clock = plat::InstrumentClock::Open(plat::InstrumentClock::Role::Observer);
  const uint64_t ms = clock ? clock->MonotonicMs() : 0;
  plat::SetDeviceRoot(previous);
  return ms;
}

}  // namespace

// An idle instrument on the firmware screen at speed 1: each process sleeps
// until what it waits for happens, at most 5 wake-ups a second. The shell
// only waits for the firmware's end; the power switch for the power-off key,
// the shell's end, its time-out and a signal. The firmware's system checker
// keeps its tick on top (500 ms, no antenna handle attached), each pass with
// at most one more wake-up for the bus time of its tasks' device reads.
TEST_F(PowerSwitchTest, AnIdleInstrumentSleepsOnTheFirmwareScreen) {
  run_ = Start("run", {}, "1");
  ASSERT_TRUE(WaitForFirmware()) << ReadFile(dir_ / "run.out");
  const pid_t shell = Find(DeviceProcesses(root()), "UlmixShell.exe");
  ASSERT_GT(shell, 0);
  // Past the start: the firmware's screen drawn, its checker on its tick
  // (instrument time, the same for every boot at every speed).
  ASSERT_TRUE(WaitFor([&] { return InstrumentMs(root()) >= 3500; }, 60000));
  const pid_t firmware = Find(DeviceProcesses(root()), "FirmwareMain.exe");
  ASSERT_GT(firmware, 0);
  struct Watched {
    const char* name;
    pid_t pid;
    double ticksPerSecond;
    uint64_t before = 0;
  };
  constexpr double kCheckerPassesPerSecond = 1000.0 / 500;
  std::vector<Watched> watched = {{"the shell", shell, 0},
                                  {"the power switch", run_, 0},
                                  {"the firmware", firmware, 2 * kCheckerPassesPerSecond}};
  for (Watched& w : watched) w.before = WakeUps(w.pid);
  const auto start = SteadyClock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  for (const Watched& w : watched) {
    const uint64_t wakeUps = WakeUps(w.pid) - w.before;
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    EXPECT_LE(static_cast<double>(wakeUps) / seconds, 5.0 + w.ticksPerSecond)
        << w.name << ": " << wakeUps << " in " << seconds << " s";
  }
  EXPECT_NE(Find(DeviceProcesses(root()), "FirmwareMain.exe"), -1) << "the firmware ran all along";
}
