// A fresh device root per test (TempDeviceRoot) as a test fixture, with
// helpers for instrument files; parameters go back to their built-in defaults.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/global_parameters.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"
#include "platform/text/text.h"
#include "tests/support/temp_device_root.h"

namespace ulmix_test {

class DeviceRootTest : public ::testing::Test {
 protected:
  void SetUp() override { COMMON_RestoreParameterDefaults(); }
  void TearDown() override { COMMON_RestoreParameterDefaults(); }

  // Writes an instrument file (creating its folders).
  static void WriteFile(const std::u16string& path, const std::string& bytes) {
    const auto dir = path.substr(0, path.rfind(u'\\') + 1);
    ASSERT_TRUE(plat::fs::CreateDirectories(dir)) << plat::WideToUtf8(dir);
    ASSERT_TRUE(plat::fs::WriteFileAtomic(path, bytes.data(), bytes.size())) << plat::WideToUtf8(path);
  }
  static std::string ReadFile(const std::u16string& path) {
    std::string out;
    EXPECT_TRUE(plat::fs::ReadWholeFile(path, out)) << plat::WideToUtf8(path);
    return out;
  }

  TempDeviceRoot device_;
  const std::filesystem::path root_ = device_.Path();
};

}  // namespace ulmix_test
