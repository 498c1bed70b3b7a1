// Instrument time: the same boot at every speed, real time where asked for,
// and a deadlocked instrument that ends the run instead of hanging it.
#include <signal.h>

#include <cstdlib>
#include <iterator>
#include <regex>
#include <sstream>

#include "tests/e2e/boot_fixture.h"

namespace {

struct Times {
  long instrumentMs = -1;
  long wallMs = -1;
};

Times TimesOf(const std::string& out) {
  std::smatch m;
  Times t;
  if (std::regex_search(out, m, std::regex("Time: instrument (\\d+) ms, wall (\\d+) ms"))) {
    t.instrumentMs = std::stol(m[1]);
    t.wallMs = std::stol(m[2]);
  }
  return t;
}

// The report without what differs between runs by nature: the host's
// memory figures and the wall time.
std::string Comparable(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line)) {
    if (line.rfind("Shell peak memory:", 0) == 0) continue;
    if (line.rfind("Time: ", 0) == 0) line = line.substr(0, line.find(", wall"));
    kept += line + "\n";
  }
  return kept;
}

class SpeedTest : public BootTest {
 protected:
  Run BootFresh(const std::string& speed) {
    std::filesystem::remove_all(root_);
    std::filesystem::copy(Base() / "factory", root_, std::filesystem::copy_options::recursive);
    return Boot("", true, speed);
  }
};

TEST_F(SpeedTest, TheSameHealthyBootAtSpeedOneTenAndMax) {
  const Run real = BootFresh("1");
  ASSERT_EQ(real.status, 0) << real.out;
  const Run ten = BootFresh("10");
  ASSERT_EQ(ten.status, 0) << ten.out;
  const Run max = BootFresh("max");
  ASSERT_EQ(max.status, 0) << max.out;

  // Console text with its durations, registry records, command lines and
  // the report's timeline, all in instrument time.
  EXPECT_EQ(Comparable(real.out), Comparable(ten.out));
  EXPECT_EQ(Comparable(real.out), Comparable(max.out));
  EXPECT_NE(real.out.find("   Li BAT           ok  (500 ms)"), std::string::npos) << real.out;

  const Times r = TimesOf(real.out), t = TimesOf(ten.out), m = TimesOf(max.out);
  ASSERT_GT(r.instrumentMs, 900) << real.out;
  ASSERT_GE(m.wallMs, 0) << max.out;
  // Paced time never runs ahead of the wall clock at its speed: real time
  // takes the instrument's time on the wall clock, ten times faster at least
  // a tenth of it. (How fast full speed is, is the benchmark's business: a
  // loaded test machine makes any bound on it flaky.)
  EXPECT_GE(r.wallMs, r.instrumentMs - 20);
  EXPECT_GE(t.wallMs, r.instrumentMs / 10 - 20);
  EXPECT_NE(max.out.find(", speed max"), std::string::npos);
  EXPECT_NE(ten.out.find(", speed 10"), std::string::npos);
}

TEST_F(SpeedTest, ATimelineActsAtTheSameInstrumentTimeAtEverySpeed) {
  // The battery is measured last, just before the firmware starts: a change
  // one millisecond either side of that start decides the battery's result.
  const Run healthy = BootFresh("max");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(healthy.out, m, std::regex("start 1 at \\+(\\d+) ms"))) << healthy.out;
  const int startMs = std::stoi(m[1]);
  struct Case {
    int atMs;
    bool lowBattery;
  };
  for (const Case c : {Case{startMs - 1, true}, Case{startMs + 1, false}}) {
    std::string first;
    for (const char* speed : {"10", "max"}) {
      std::filesystem::remove_all(root_);
      std::filesystem::copy(Base() / "factory", root_, std::filesystem::copy_options::recursive);
      const Run r = Boot("[At " + std::to_string(c.atMs) + "]\nBattery.Voltage=5.0\n", true, speed);
      EXPECT_EQ(r.out.find("Low Battery") != std::string::npos, c.lowBattery)
          << speed << " at " << c.atMs << r.out;
      if (first.empty()) first = Comparable(r.out);
      EXPECT_EQ(Comparable(r.out), first) << speed << " at " << c.atMs;
    }
  }
}

// The lines of a windowed boot's report that are instrument time: the
// firmware starts, the pins, the power-off key and each scripted key.
std::string InstrumentTimeline(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line)) {
    for (const char* prefix : {"Firmware starts:", "  start ", "LC_ENA high:", "Power-off key:", "End:"})
      if (line.rfind(prefix, 0) == 0) kept += line + "\n";
    if (line.find(" (script)") != std::string::npos) kept += line.substr(0, line.find(" (script)")) + "\n";
  }
  return kept;
}

TEST_F(SpeedTest, ScriptedKeysArePressedAtTheSameInstrumentTimeAtEverySpeed) {
  std::string first;
  for (const char* speed : {"10", "max"}) {
    std::filesystem::remove_all(root_);
    std::filesystem::copy(Base() / "factory", root_, std::filesystem::copy_options::recursive);
    const Run r = Ulmix("run --timeout 8 --speed " + std::string(speed) + " --keys \"700:F1\" --root " +
                        root_.string());
    const std::string timeline = InstrumentTimeline(r.out);
    EXPECT_NE(timeline.find("  +700 ms F1\n"), std::string::npos) << speed << ":\n" << r.out;
    if (first.empty()) first = timeline;
    EXPECT_EQ(timeline, first) << speed;
  }
}

TEST_F(SpeedTest, ADeadlockedFirmwareEndsTheRunWithAReport) {
  const Run r = Boot("[Firmware]\nhang = event\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("End: deadlocked"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("every instrument thread waits and none has a deadline"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("waits for event \"FirmwareStandInNeverSet\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("waits for the end of process"), std::string::npos) << r.out;
  // Nothing of the instrument is left waiting on the host.
  std::smatch m;
  const std::regex pid("FirmwareStandIn \\(pid (\\d+)");
  ASSERT_TRUE(std::regex_search(r.out, m, pid)) << r.out;
  const pid_t standIn = static_cast<pid_t>(std::stol(m[1]));
  // Ended: gone, or a zombie that only the host's init can collect now.
  auto ended = [standIn] {
    std::ifstream stat("/proc/" + std::to_string(standIn) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' ||
           text[close + 2] == 'X';
  };
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = ended();
    if (!gone) ::usleep(5000);
  }
  EXPECT_TRUE(gone);
}

TEST_F(SpeedTest, BadSpeedsAndClockStartsAreRefused) {
  for (const char* speed : {"0", "0.05", "1001", "fast", ""}) {
    const Run r = Ulmix("run --console --root " + root_.string() + " --speed '" + speed + "'");
    EXPECT_EQ(r.status, 2) << speed << ": " << r.out;
    EXPECT_NE(r.out.find("--speed: bad value"), std::string::npos) << r.out;
  }
  const Run r = Boot("[Clock]\nStart = 2023-02-30 10:00:00\n");
  EXPECT_EQ(r.status, 2) << r.out;  // a scenario error, before power-on
  EXPECT_NE(r.out.find("[Clock] Start: no such date"), std::string::npos) << r.out;
}

}  // namespace
