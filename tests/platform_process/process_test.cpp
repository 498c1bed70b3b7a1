/*
 * Starts a small helper program through plat::Process and checks what passes between the two
 * processes: exit code, command line, environment and the path the child believes it runs from.
 * The fixture puts the helper under a device root, and the tests name it by its instrument path.
 * Where an exit code is not enough, the helper writes a host file, which is read only after Wait()
 * succeeds and the exit code is 0.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/error.h"
#include "tests/platform_kernel/device_root_fixture.h"
#include "tests/platform_kernel/helper_program.h"

namespace {

class ProcessTest : public core_test::DeviceRootTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the helper is installed below Root().
    DeviceRootTest::SetUp();
    core_test::InstallHelper(Root());
  }
};

TEST_F(ProcessTest, StartsTheProgramTheInstrumentPathNamesAndReadsItsExitCode) {
  // The instrument's paths are case-insensitive.
  auto p = plat::Process::Start(u"\\windows\\HELPER.EXE", u"exit 33");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Wait(20000));
  EXPECT_TRUE(p->HasEnded());
  EXPECT_EQ(p->ExitCode(), 33u);
  EXPECT_GT(p->HostPid(), 0);
}

TEST_F(ProcessTest, WaitTimesOutWhileTheChildRuns) {
  // The sleep of 400 has to outlast the wait of 20, or the timeout and the code 259 would not be
  // seen.
  auto p = plat::Process::Start(u"\\Windows\\Helper.exe", u"sleep 400");
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->Wait(20));
  EXPECT_FALSE(p->HasEnded());
  EXPECT_EQ(p->ExitCode(), 259u);  // still active
  EXPECT_TRUE(p->Wait());
  EXPECT_EQ(p->ExitCode(), 0u);
}

TEST_F(ProcessTest, MissingProgramFailsWithFileNotFound) {
  EXPECT_EQ(plat::Process::Start(u"\\Windows\\Nothing.exe", u""), nullptr);
  EXPECT_EQ(plat::GetLastError(), plat::err::kFileNotFound);
  EXPECT_EQ(plat::Process::Start(u"\\Windows", u""), nullptr);  // a folder is no program
}

TEST_F(ProcessTest, ChildSeesCommandLineDeviceRootModulePathAndTickBase) {
  const std::string out = (Root() / "info.txt").string();
  ::setenv("ULMIX_TICK_BASE", "5000000", 1);
  // The child gets its environment at the start, so the tick base can be unset again once Start()
  // returns.
  auto p = plat::Process::Start(u"\\Windows\\Helper.exe",
                                plat::Utf8ToWide("write-info " + out + "  65538,0,\xC3\xA9"));
  ::unsetenv("ULMIX_TICK_BASE");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->Wait(20000));
  ASSERT_EQ(p->ExitCode(), 0u);
  std::ifstream in(out);
  uint64_t tick = 0;
  std::string line, cmd, module;
  in >> tick;
  // Takes the rest of the tick's line, which >> leaves behind; without it cmd would be read as
  // empty.
  std::getline(in, line);
  std::getline(in, cmd);
  std::getline(in, module);
  // The child's ticks count on from the base of 5000000; the upper bound leaves 60000 for starting
  // up.
  EXPECT_GE(tick, 5000000u);
  EXPECT_LT(tick, 5000000u + 60000u);
  EXPECT_EQ(cmd, "write-info " + out + "  65538,0,\xC3\xA9");  // one argument, exactly as given
  EXPECT_EQ(module, "\\Windows\\Helper.exe");                  // mapped back, case kept
}

TEST_F(ProcessTest, EnvironmentChangesReachTheChildAloneAndLeaveThisProcessAsItWas) {
  ::setenv("ULMIX_TEST_KEPT", "kept", 1);
  ::setenv("ULMIX_TEST_REPLACED", "old", 1);
  ::setenv("ULMIX_TEST_REMOVED", "there", 1);
  ::unsetenv("ULMIX_TEST_ADDED");
  const plat::EnvironmentChange changes[] = {
      {"ULMIX_TEST_ADDED", "a value=with an equals sign"},
      {"ULMIX_TEST_REPLACED", "new"},
      {"ULMIX_TEST_REMOVED", std::nullopt},
      {"ULMIX_TEST_KEP", std::nullopt},  // a prefix of a kept name removes nothing else
  };
  const std::string out = (Root() / "env.txt").string();
  auto p = plat::Process::Start(
      u"\\Windows\\Helper.exe",
      plat::Utf8ToWide("write-env " + out +
                       " ULMIX_TEST_KEPT ULMIX_TEST_ADDED ULMIX_TEST_REPLACED ULMIX_TEST_REMOVED"),
      changes);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->Wait(20000));
  ASSERT_EQ(p->ExitCode(), 0u);
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Lines come in the order the names were asked for, and a name without '=' stands for a variable
  // the child does not have.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"ULMIX_TEST_KEPT=kept", "ULMIX_TEST_ADDED=a value=with an equals sign",
                                      "ULMIX_TEST_REPLACED=new", "ULMIX_TEST_REMOVED"}));
  EXPECT_STREQ(std::getenv("ULMIX_TEST_KEPT"), "kept");
  EXPECT_STREQ(std::getenv("ULMIX_TEST_REPLACED"), "old");
  EXPECT_STREQ(std::getenv("ULMIX_TEST_REMOVED"), "there");
  EXPECT_EQ(std::getenv("ULMIX_TEST_ADDED"), nullptr);
  for (const char* name : {"ULMIX_TEST_KEPT", "ULMIX_TEST_REPLACED", "ULMIX_TEST_REMOVED"}) ::unsetenv(name);
}

TEST(ModuleFileName, OutsideTheDeviceRootIsTheApplicationDirectory) {
  EXPECT_EQ(plat::GetModuleFileName(), u"\\Windows\\test_platform_process");
  char prog[] = "prog";
  char arg[] = " 1,0,0";
  char* argv[] = {prog, arg, nullptr};
  plat::SetCommandLine(2, argv);
  EXPECT_EQ(plat::GetCommandLine(), u" 1,0,0");
  // argv still holds the argument, but a count of 1 leaves only the program name, so the command
  // line is empty.
  plat::SetCommandLine(1, argv);
  EXPECT_EQ(plat::GetCommandLine(), u"");
}

}  // namespace
