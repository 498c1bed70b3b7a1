// A fresh device root (and so a fresh registry database) per test.
#pragma once

#include "tests/support/temp_device_root.h"

namespace regtest {

using TempRegistry = ulmix_test::TempDeviceRoot;

}  // namespace regtest
