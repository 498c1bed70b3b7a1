// A fresh device root with a registry and the platform key, per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs/fs.h"
#include "platform/registry/registry.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("ulmix-shell-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "fs" / "Windows");
    std::filesystem::create_directories(root_ / "hw");
    plat::fs::SetDeviceRoot(root_);
    plat::reg::SetDatabasePath(root_ / "registry.sqlite3");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void Import(const std::string& body) {
    std::string error;
    ASSERT_TRUE(plat::reg::ImportRegText("Windows Registry Editor Version 5.00\n\n" + body, &error)) << error;
  }
  std::filesystem::path root_;
};
