// A fresh device root with a registry and the platform key, per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_device_root.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "fs" / "Windows");
    std::filesystem::create_directories(root_ / "hw");
    plat::reg::SetDatabasePath(root_ / "registry.sqlite3");
  }
  // Adds the header line, so body holds only key sections. A failed import ends this helper but
  // not the calling test.
  void Import(const std::string& body) {
    std::string error;
    ASSERT_TRUE(plat::reg::ImportRegText("Windows Registry Editor Version 5.00\n\n" + body, &error)) << error;
  }
  // Must stay above root_: members are initialised in the order of declaration, and root_ takes
  // its path from device_.
  ulmix_test::TempDeviceRoot device_{"ulmix-shell"};
  const std::filesystem::path root_ = device_.Path();
};
