// The smaller faults a hostile or unlucky user meets: each gives one line
// that says what is wrong, in words, and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SmallFaults, EachGivesOneLineInWords) {
  TempDir dir;
  const std::string root = dir / "device";
  ASSERT_EQ(RunTool({"image", "--root", root}).status, 0);
  const std::string missing = dir / "nonexist.reg";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;     // in the one line
    std::string saysNot;  // never in it
  };
  const std::vector<Case> cases = {
      // The path once, not "PATH: PATH: ...".
      {{"reg", "--root", root, "import", missing}, 1, missing + ": does not exist", missing + ": " + missing},
      // HKEY_LOCAL_MACHINE itself, not "cannot delete " and nothing.
      {{"reg", "--root", root, "delete", ""}, 2, "HKEY_LOCAL_MACHINE", "cannot delete \n"},
      {{"reg", "--root", root, "delete", "\\\\"}, 2, "HKEY_LOCAL_MACHINE", "cannot delete \n"},
      // A code with its meaning.
      {{"reg", "--root", root, "delete", "NoSuchKey"}, 1, "error 2 (not found)", ""},
      {{"reg", "--root", root, "delete", "_SelfTest", "NoSuchValue"}, 1, "error 2 (not found)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[3] + " " + c.args.back());
    const ToolResult r = RunToolWithin(c.args, kToolMemoryMiB);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (!c.saysNot.empty()) EXPECT_EQ(r.err.find(c.saysNot), std::string::npos) << r.err;
  }
  EXPECT_EQ(Count(RunTool({"reg", "--root", root, "import", missing}).err, missing), 1u);
}

// A disk too full for the programs: the run names the lack of space and
// leaves no partial program (nor its temporary copy) on the device. The disk
// is a small tmpfs in a mount namespace of the tool's own.
TEST(SmallFaults, AFullDiskAtProgramInstallationNamesTheLackOfSpace) {
  TempDir dir;
  const std::string mount = dir / "disk";
  std::filesystem::create_directories(mount);
  const std::string script =
      "mount -t tmpfs -o size=200m tmpfs \"$1\" 2>/dev/null || exit 97\n"
      "dev=\"$1/dev\"; tool=\"$2\"\n"
      "\"$tool\" image --root \"$dev\" >/dev/null || exit 98\n"
      "rm -f \"$dev/fs/Windows/UlmixShell.exe\" \"$dev/fs/Windows/FirmwareMain.exe\"\n"
      "avail=$(df -k --output=avail \"$1\" | tail -1)\n"
      "fallocate -l $(( (avail - 2048) * 1024 )) \"$1/filler\" || exit 96\n"
      "\"$tool\" run --root \"$dev\" --speed max --timeout 5 >/dev/null; echo \"status=$?\"\n"
      "ls -a \"$dev/fs/Windows\"\n";
  ToolResult r;
  for (const char* flags : {"-m", "-rm"}) {
    r = RunToolWrapped(
        {"/usr/bin/unshare", flags, "--propagation", "private", "/bin/sh", "-c", script, "sh", mount}, {});
    if (r.status != 97 && r.status != 127 && r.status != -1) break;
  }
  if (r.status == 97 || r.status == 127 || r.status == -1) GTEST_SKIP() << "no tmpfs mount on this machine";
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("status=1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("UlmixShell.exe: not enough space on the disk (the program needs "), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("UlmixShell.exe"), std::string::npos) << "a partial program was left:\n" << r.out;
  EXPECT_EQ(r.out.find(".ulmix-tmp-"), std::string::npos) << "the temporary copy was left:\n" << r.out;
}

}  // namespace
}  // namespace tooltest
