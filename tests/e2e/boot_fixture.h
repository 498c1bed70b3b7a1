// Runs `ulmix run` on a device root of its own. The factory device is laid
// out and booted once per test program (a factory-fresh device must pass its
// first self test); each test then starts from a copy of it. Boots run as
// fast as possible (--speed max) unless a test asks for a real-time one.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/temp_device_root.h"

class BootTest : public ::testing::Test {
 protected:
  struct Run {
    int status = -1;
    std::string out;
  };

  // One folder for the suite: the factory-fresh device and each test's copy.
  static std::unique_ptr<ulmix_test::TempFolder>& BaseFolder() {
    static std::unique_ptr<ulmix_test::TempFolder> base;
    return base;
  }
  static const std::filesystem::path& Base() { return BaseFolder()->Path(); }
  // A shell command's exit status and what it printed, stderr included.
  static Run Shell(const std::string& command) {
    Run r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }
  static Run Ulmix(const std::string& args) { return Shell(std::string(ULMIX_TOOL) + " " + args); }
  static void SetUpTestSuite() {
    BaseFolder() = std::make_unique<ulmix_test::TempFolder>("ulmix-e2e");
    const auto factory = Base() / "factory";
    // These boots test the shell against a firmware with scripted exit codes
    // (the scenario's [Firmware] keys): the stand-in, named in the start file.
    const Run image = Ulmix("image --root " + factory.string());
    ASSERT_EQ(image.status, 0) << image.out;
    std::ofstream(factory / "fs" / "Windows" / "startup.txt", std::ios::trunc)
        << "\\Windows\\FirmwareStandIn.exe\r\n";
    const Run r = Ulmix("run --console --timeout 30 --speed max --root " + factory.string());
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.out.find("ERROR"), std::string::npos) << "the first boot of a new device failed:\n" << r.out;
    ASSERT_NE(r.out.find("command line \" 0,0,0\""), std::string::npos) << r.out;
  }
  static void TearDownTestSuite() { BaseFolder().reset(); }
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names
    root_ = Base() / name;
    std::filesystem::remove_all(root_);
    std::filesystem::copy(Base() / "factory", root_, std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(root_, ec);
  }
  // Boots with the scenario text (empty: none); console form unless windowed.
  Run Boot(const std::string& scenario, bool console = true, const std::string& speed = "max") {
    std::string args = "run --timeout 20 --speed " + speed + " --root " + root_.string();
    if (console) args += " --console";
    if (!scenario.empty()) {
      std::ofstream(root_ / "scenario-test.ini") << scenario;
      args += " --scenario " + (root_ / "scenario-test.ini").string();
    }
    return Ulmix(args);
  }
  void Reg(const std::string& body) {
    std::ofstream(root_ / "seed.reg") << "Windows Registry Editor Version 5.00\n\n" << body;
    const Run r = Ulmix("reg import --root " + root_.string() + " " + (root_ / "seed.reg").string());
    ASSERT_EQ(r.status, 0) << r.out;
  }
  static std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  // The shell does not wait for the desktop it starts, so its note may come
  // after the boot report.
  bool DesktopStarted() {
    for (int i = 0; i < 200; ++i) {
      if (std::filesystem::exists(root_ / "hw" / "explorer.log")) return true;
      ::usleep(10000);
    }
    return false;
  }
  std::filesystem::path root_;
};
