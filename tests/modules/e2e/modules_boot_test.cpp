// `ulmix run` into FirmwareMain (the factory start file names it): the
// control input quits and restarts the firmware, the handle's buttons reach
// the firmware screen as keys across the processes, accessories are
// reported, and the shell is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sim/gpio_model.h"
#include "sim/hw_state.h"
#include "sim/module_journal.h"
#include "tests/tools/tool_runner.h"

namespace {

using tooltest::RunTool;
using tooltest::TempDir;

// Each test lays out its own device root, runs the tool on it to the end, and only then reads the
// journal and pin history left under that root.
class ModulesBootTest : public ::testing::Test {
 protected:
  // The image has to exist before any run, since the start file that names the firmware comes from
  // it.
  void SetUp() override { ASSERT_EQ(RunTool({"image", "--root", root_.Path().string()}).status, 0); }
  tooltest::ToolResult Run(const std::string& scenario) {
    tooltest::WriteFile(root_.Path() / "s.ini", scenario);
    return RunTool({"run", "--root", root_.Path().string(), "--scenario", root_ / "s.ini", "--speed", "max",
                    "--timeout", "120"});
  }
  std::vector<std::string> Journal() { return sim::ReadModuleJournal(root_.Path()); }
  // Gives the index of the first journal line at or after from that contains the text, or -1. A
  // result of -1 must not be passed back in as from, so the tests assert on it first.
  int Find(const std::string& text, int from = 0) {
    const std::vector<std::string> j = Journal();
    for (int i = from; i < static_cast<int>(j.size()); ++i)
      if (j[i].find(text) != std::string::npos) return i;
    return -1;
  }
  int Count(const std::string& text) {
    int n = 0;
    // Adds one for each line that contains the text, however often it occurs within that line.
    for (const std::string& l : Journal()) n += l.find(text) != std::string::npos;
    return n;
  }
  TempDir root_;
};

TEST_F(ModulesBootTest, ARestartRequestedTwiceGivesThreeStartsThenPowerOff) {
  const tooltest::ToolResult r = Run("[Modules]\nquit_after_ms = 400\nrestart_count = 2\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
  // A restart_count of 2 means that starts 1 and 2 end with exit 33 and start 3 ends with power
  // off: three starts, two restart exits.
  EXPECT_EQ(Count("modules started"), 3);
  EXPECT_EQ(Count("exit 33"), 2);
  const int last = Find("start=3 quit (quit timer)");
  ASSERT_GE(last, 0);
  EXPECT_GT(Find("start=3 posted UlmixShutdown", last), last) << "the shell's window from the command line";
  EXPECT_EQ(Count("posted UlmixShutdown"), 1) << "not on a restart";
  EXPECT_NE(r.out.find("Firmware modules (hw/modules.log"), std::string::npos) << r.out;
}

TEST_F(ModulesBootTest, HandleButtonsAndAccessoriesAcrossProcesses) {
  const tooltest::ToolResult r =
      Run("[Modules]\nquit_after_ms = 6000\n[DirAntenna]\nPlugged = 1\n"
          "[At 4000]\nDirAntenna.Press = 3\nAccessory.Cable = 1\nAccessory.CableSerial = 11\n"
          "[At 5200]\nAccessory.CableSerial = 12\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Press = 3 stands for both buttons at once, so two different keys must arrive, 0x7F before
  // 0x7E.
  const int first = Find("key 0x7F");
  ASSERT_GE(first, 0) << r.out;
  EXPECT_GT(Find("key 0x7E", first), first);
  EXPECT_EQ(Count("RTDBSend_NewAutoCable_Cmd"), 2) << "plugged, then exchanged";
  const int cable = Find("RTDBSend_NewAutoCable_Cmd");
  // The cable message must lie directly between the start and the end of a block. As Find returns
  // the first match, this also rules out an earlier block.
  EXPECT_EQ(Find("RTDBSend_StartBlock_Cmd"), cable - 1);
  EXPECT_EQ(Find("RTDBSend_EndBlock_Cmd", cable), cable + 1);
  EXPECT_EQ(Count("RTDBSend_NewDirAntenna_Cmd"), 0) << "a handle found at start is no news";
}

TEST_F(ModulesBootTest, AQuitAskedWhileRunningEndsThePowerCycle) {
  const tooltest::ToolResult r = Run("[At 3000]\nModules.quit = 1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
  // The journal names the cause of the quit, which tells this request apart from the quit timer of
  // the other tests.
  EXPECT_GE(Find("start=1 quit (control input)"), 0);
}

// The time-out of a headless run switches the instrument off as a user
// does: the firmware is asked to quit at that very instant (time waits for
// the power switch there), the shell tidies the stores and switches off,
// the same at a paced speed and at full speed. A normal end: exit 0.
TEST_F(ModulesBootTest, TheTimeOutSwitchesOffInOrder) {
  for (const char* speed : {"max", "10"}) {
    SCOPED_TRACE(speed);
    const tooltest::ToolResult r =
        RunTool({"run", "--root", root_.Path().string(), "--speed", speed, "--timeout", "5"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("switches it off at the time-out, 5 s of instrument time"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("End: switched off at the time-out\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("asked the instrument to switch off at +5000 ms (the time-out)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Ended by the power switch: none\n"), std::string::npos) << r.out;
    EXPECT_GE(Find("start=1 quit (control input)"), 0);
    const tooltest::ToolResult check =
        RunTool({"store", "datalogger", "check", "--root", root_.Path().string()});
    EXPECT_NE(check.out.find("trusted=1"), std::string::npos) << check.out << check.err;
  }
}

// The control input's error list reaches the status LEDs: pulses of
// LED_SR in groups, three of the first entry's count, then three of the
// second's; the inactive entry between them blinks nothing.
TEST_F(ModulesBootTest, TheErrorListBlinksItsActiveEntriesInOrder) {
  const tooltest::ToolResult r = Run("[Modules]\nerrors = 2, 4:off, 5\nquit_after_ms = 1000\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The tool has ended by now; the pin history is read back from the state kept under the device
  // root.
  std::shared_ptr<sim::HardwareState> state = sim::HardwareState::Open(root_.Path());
  ASSERT_TRUE(state);
  sim::GpioModel gpio(state);
  const sim::PinWiring* sr = sim::FindPin("LED_SR");
  ASSERT_TRUE(sr);
  std::vector<uint64_t> rises;
  uint8_t last = 0;
  for (const sim::PinEvent& e : gpio.History()) {
    if (e.bank != sr->bank || e.pin != sr->pin) continue;
    // Only a change from low to high counts as a pulse. Events of other pins are skipped above, so
    // last always belongs to LED_SR.
    if (e.value && !last) rises.push_back(e.micros);
    last = e.value;
  }
  // Pulses 600 ms apart belong to one group; groups are 3 s apart.
  std::vector<int> groups;
  for (size_t i = 0; i < rises.size(); ++i) {
    // Times are in microseconds, and 1.5 s lies between the 0.6 s within a group and the 3 s
    // between groups. The first pulse always opens a group, so back() below has an element.
    if (i == 0 || rises[i] - rises[i - 1] > 1500000) groups.push_back(0);
    ++groups.back();
  }
  // Three groups of 2, then three of 5. The inactive entry would show as groups of 4.
  const std::vector<int> expected = {2, 2, 2, 5, 5, 5};
  bool found = false;
  // The sequence may start anywhere, so other groups before or after it do no harm. Adding on the
  // left avoids an unsigned wrap when there are fewer than six groups.
  for (size_t i = 0; i + expected.size() <= groups.size(); ++i)
    found = found || std::equal(expected.begin(), expected.end(), groups.begin() + i);
  EXPECT_TRUE(found) << ::testing::PrintToString(groups);
}

}  // namespace
