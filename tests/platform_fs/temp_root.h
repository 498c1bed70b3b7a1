// A fresh device root per test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "platform/fs/fs.h"
#include "tests/support/temp_device_root.h"

namespace fstest {

using TempRoot = ulmix_test::TempDeviceRoot;

// Writes a whole file through the instrument's interface.
inline bool Put(plat::WStringView path, std::string_view bytes) {
  auto f = plat::fs::File::Open(path, plat::fs::kWrite, plat::fs::Disposition::CreateAlways);
  uint32_t n = 0;
  return f && f->Write(bytes.data(), uint32_t(bytes.size()), &n) && n == bytes.size();
}

inline std::string Get(plat::WStringView path) {
  std::string out;
  return plat::fs::ReadWholeFile(path, out) ? out : std::string("<unreadable>");
}

}  // namespace fstest
