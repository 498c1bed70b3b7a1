// Windowed boots through `ulmix run` (headless): the start screen drives
// the boot thread, the firmware gets the main window's handle, and the
// screens' stops keep the instrument on.
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

#include "platform/image_codecs/codecs.h"
#include "tests/e2e/boot_fixture.h"
#include "tests/support/golden_frame.h"

namespace {

class WindowedBootTest : public BootTest {
 protected:
  // Keys as `ulmix run --keys` takes them. A boot with keys runs at twice
  // real time, so that a slow machine's self test still ends well after a
  // key meant for it (the test's own computing stretches instrument time by
  // the speed); one without keys as fast as possible.
  Run BootFor(const std::string& scenario, int seconds, const std::string& keys = "") {
    std::string args = "run --speed " + std::string(keys.empty() ? "max" : "2") + " --timeout " +
                       std::to_string(seconds) + " --root " + root_.string();
    if (!keys.empty()) args += " --keys \"" + keys + "\"";
    if (!scenario.empty()) {
      std::ofstream(root_ / "scenario-test.ini") << scenario;
      args += " --scenario " + (root_ / "scenario-test.ini").string();
    }
    return Ulmix(args);
  }
  std::string Trace() const {
    std::ifstream in(root_ / "fs" / "NAND Flash" / "LogFiles" / "Trace.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(WindowedBootTest, HealthyBootHandsTheWindowToTheFirmwareAndSwitchesOff) {
  const Run r = Boot("", false);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("QTA Command Shell"), std::string::npos) << "no console boot";
  EXPECT_EQ(Count(r.out, " State=\"OK\"(4)"), 6) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 1\n"), std::string::npos) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("command line \" ([0-9]+),0,0\" exit code 0"))) << r.out;
  EXPECT_NE(std::stoul(m[1]), 0u) << "the firmware is told the main window";
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
}

TEST_F(WindowedBootTest, RestartCodesRestartTheFirmwareUnderTheSameWindow) {
  const Run r = Boot("[Firmware]\nexit_codes=33,0\n", false);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
}

TEST_F(WindowedBootTest, FailedSlotWithStopFlagWaitsOnTheStartScreen) {
  const Run r = BootFor("[Parameters]\ng_bSTOP_AT_SELFTEST_ERROR=true\n[RF]\nPll1=unlocked\n", 4);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Power-off key: not received"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("End: did not switch off"), std::string::npos) << r.out;
  // The start screen's result display writes the failing slot to the trace.
  EXPECT_EQ(Count(Trace(), "Self Test: Hardware Check:  (Error 407) in Step <RF Function>"), 1) << Trace();
}

TEST_F(WindowedBootTest, DebugModeRunsTheSelfTestAndStaysOn) {
  Reg("[HKEY_LOCAL_MACHINE\\_WINCE_Platform]\n\"APPMode\"=\"Debug\"\n\"USBMode\"=\"none\"\n");
  const Run r = BootFor("", 4);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Power-off key: not received"), std::string::npos) << r.out;
  // The start screen stops its updates as if the firmware took over and the
  // boot thread waits for Restart: nothing in the instrument has a deadline.
  EXPECT_NE(r.out.find("End: deadlocked"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("waits for the window thread's messages"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("waits for Resume (suspended)"), std::string::npos) << r.out;
  // ...and the report says that a window waits for a key.
  EXPECT_NE(r.out.find("  A window waits for a key and nothing else is due"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(root_ / "hw" / "explorer.log"));
}

TEST_F(WindowedBootTest, PauseDuringTheSelfTestStopsTheStartAndRestartBootsAgain) {
  const Run r = BootFor("", 20, "800:F8 3000:F11");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Keys pressed: 2"), std::string::npos) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("start 1 at \\+([0-9]+) ms"))) << r.out;
  EXPECT_GT(std::stoi(m[1]), 3000) << "no firmware before the Restart";
  EXPECT_NE(r.out.find("Firmware starts: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
}

TEST_F(WindowedBootTest, ServiceAfterAFailureAndRestartRunTheSelfTestAgain) {
  const Run r = BootFor("[Parameters]\ng_bSTOP_AT_SELFTEST_ERROR=true\n[RF]\nPll1=unlocked\n", 8,
                        "3000:F9 3500:F7 4000:Escape 4500:F11");
  EXPECT_NE(r.out.find("Keys pressed: 4"), std::string::npos) << r.out;
  // Service, System Info and Escape each change the picture.
  for (const char* k : {"F9", "F7", "Escape"})
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex(std::string("\\+[0-9]+ ms ") + k + " \\(script\\): frame after")))
        << k << "\n"
        << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 0"), std::string::npos) << r.out;
  EXPECT_EQ(Count(Trace(), "Self Test: Hardware Check:  (Error 407) in Step <RF Function>"), 2)
      << "one result display per self test\n"
      << Trace();
}

TEST_F(WindowedBootTest, F20SwitchesOffFromTheStartScreenWithoutTheFirmware) {
  const Run r = BootFor("", 20, "700:F20");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Firmware starts: 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LC_ENA high: +"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
}

// The firmware's side tells the shell to show its shutdown screen while the
// screen's updates are stopped; another process of the instrument posts it.
TEST_F(WindowedBootTest, UlmixShutdownFromAnotherProcessShowsTheShutdownScreen) {
  std::ofstream(root_ / "scenario-test.ini") << "[Firmware]\nrun_ms=20000\n";
  const std::string run = std::string(ULMIX_TOOL) + " run --speed 10 --timeout 60 --root " + root_.string() +
                          " --frames " + (root_ / "frames").string() + " --scenario " +
                          (root_ / "scenario-test.ini").string() + " 2>&1";
  FILE* p = ::popen(run.c_str(), "r");
  ASSERT_NE(p, nullptr);
  // The firmware runs for 20 s of instrument time (2 s at ten times real
  // time) from its start, which it journals as it begins; the message can
  // be posted once a process of the instrument registered it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto contents = [&](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto ready = [&] {
    std::string names = contents(root_ / "gui" / "messages");
    for (char& c : names) c = char(std::toupper(static_cast<unsigned char>(c)));
    return contents(root_ / "hw" / "firmware.log").find('\n') != std::string::npos &&
           names.find("ULMIXSHUTDOWN") != std::string::npos;
  };
  while (!ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Run posted = Ulmix("post --root " + root_.string() + " \"Ulmix Shell\" UlmixShutdown");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  ASSERT_EQ(posted.status, 0) << posted.out;
  EXPECT_NE(out.find("End: switched off"), std::string::npos) << out;
  // The last frame: "Shutdown" in the middle of the screen area, no logo.
  std::vector<std::filesystem::path> frames;
  for (const auto& e : std::filesystem::directory_iterator(root_ / "frames")) frames.push_back(e.path());
  ASSERT_FALSE(frames.empty());
  std::sort(frames.begin(), frames.end());
  std::ifstream in(frames.back(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plat::imaging::Bitmap b;
  ASSERT_EQ(plat::imaging::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &b), 0);
  auto dark = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int count = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) count += b.Row(y)[x * 4 + 1] < 100;
    return count;
  };
  EXPECT_GT(dark(300, 205, 420, 230), 50) << frames.back();
  EXPECT_EQ(dark(450, 30, 700, 110), 0) << "no logo: " << frames.back();
}

// When the firmware's full-screen window goes, the shell's windows under it
// are repainted, every one of them (the frame clips its children, so they
// must be told themselves): each frame from the firmware's end on shows the
// shutdown screen with all twelve softkeys, while the screenshots' clean-up
// changes its text.
TEST_F(WindowedBootTest, AfterTheFirmwareEveryFrameShowsTheShutdownScreenWithAllSoftkeys) {
  std::ofstream(root_ / "fs" / "Windows" / "startup.txt", std::ios::trunc)
      << "\\Windows\\FirmwareMain.exe\r\n";
  const Run fill = Ulmix("store --root " + root_.string() + " screenshots fill --records 12 --marked 12");
  ASSERT_EQ(fill.status, 0) << fill.out;
  const Run r = Ulmix("run --speed max --timeout 20 --keys 3000:F1 --root " + root_.string() + " --frames " +
                      (root_ / "frames").string());
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_NE(r.out.find("End: switched off"), std::string::npos) << r.out;
  std::vector<std::filesystem::path> frames;
  for (const auto& e : std::filesystem::directory_iterator(root_ / "frames"))
    if (std::stoul(e.path().stem().string()) >= 3000) frames.push_back(e.path());
  ASSERT_FALSE(frames.empty()) << r.out;
  std::sort(frames.begin(), frames.end());
  struct Point {
    uint32_t x, y;
  };
  std::vector<Point> centres;
  for (uint32_t i = 0; i < 6; ++i) centres.push_back({757, 40 + 80 * i});   // the right bar
  for (uint32_t i = 0; i < 6; ++i) centres.push_back({59 + 119 * i, 458});  // the bottom bar
  for (const std::filesystem::path& f : frames) {
    SCOPED_TRACE(f.filename().string());
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plat::imaging::Bitmap b;
    ASSERT_EQ(plat::imaging::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &b), 0);
    auto colour = [&](Point p) {  // 0xBBGGRR, as the platform writes colours
      const uint8_t* px = b.Row(p.y) + p.x * 4;
      return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    };
    int title = 0;  // "Shutdown" in the middle of the screen area
    for (uint32_t y = 205; y < 230; ++y)
      for (uint32_t x = 300; x < 420; ++x) title += colour({x, y}) < 0x646464;
    EXPECT_GT(title, 50);
    // Every button shows its face (the first one's colour, neither the
    // screen's white nor the firmware's background) and its dark shadow.
    const uint32_t face = colour(centres[0]);
    EXPECT_NE(face, 0xFFFFFFu);
    for (size_t i = 0; i < centres.size(); ++i) {
      EXPECT_EQ(colour(centres[i]), face) << "button " << i;
      const Point shadow =
          i < 6 ? Point{798, 79 + 80 * uint32_t(i) - (i == 5 ? 1 : 0)} : Point{centres[i].x, 478};
      EXPECT_LT(colour(shadow), 0x808080u) << "button " << i;
    }
  }
  // The last frame, the clean-up done, is the screen's reference picture.
  // A mismatch keeps the frame and its diff image for a look.
  golden::Frame last;
  ASSERT_TRUE(golden::Load(frames.back(), &last));
  EXPECT_TRUE(golden::FrameMatchesGolden(last, ULMIX_SHELL_GOLDEN_DIR, "shutdown_after_firmware"))
      << frames.back();
}

}  // namespace
