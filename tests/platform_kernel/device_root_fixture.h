// A fresh, empty device root for each test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_device_root.h"

namespace core_test {

class DeviceRootTest : public ::testing::Test {
 protected:
  const std::filesystem::path& Root() const { return device_.Path(); }

 private:
  ulmix_test::TempDeviceRoot device_{"ulmix-core"};
};

}  // namespace core_test
