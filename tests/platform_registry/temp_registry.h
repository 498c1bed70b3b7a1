// A fresh device root (and so a fresh registry database) per test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/device_root.h"

namespace regtest {

class TempRegistry {
 public:
  TempRegistry() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ulmix-reg-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    plat::SetDeviceRoot(path_);
  }
  ~TempRegistry() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace regtest
