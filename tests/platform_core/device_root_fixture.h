// A fresh, empty device root for each test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/kernel/device_root.h"

namespace core_test {

class DeviceRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ulmix-core-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in tmpl itself, so root_ must be taken
    // after the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    plat::SetDeviceRoot(root_);
  }
  void TearDown() override {
    // With an error_code remove_all reports failure without throwing, so a leftover folder does
    // not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace core_test
