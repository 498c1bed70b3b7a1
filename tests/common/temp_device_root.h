// A fresh device root per test: an empty instrument under a temporary host
// folder, removed afterwards. Parameters go back to their built-in defaults.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "common/global_parameters.h"
#include "platform/fs/fs.h"
#include "platform/kernel/device_root.h"
#include "platform/text/text.h"

namespace ulmix_test {

class TempDeviceRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("ulmix-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "fs");
    plat::SetDeviceRoot(root_);
    COMMON_RestoreParameterDefaults();
  }
  void TearDown() override {
    COMMON_RestoreParameterDefaults();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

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

  std::filesystem::path root_;
};

}  // namespace ulmix_test
