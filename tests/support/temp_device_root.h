// The one temporary folder and device root of the tests: a fresh folder
// under the system's temporary directory ($TMPDIR when set), removed with
// everything in it when the object goes, read-only entries included.
//
//   ulmix_test::TempFolder dir("ulmix-tool");        a plain folder
//   ulmix_test::TempDeviceRoot device("ulmix-rf");   also the process's
//                                                    device root, with fs/
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kernel/device_root.h"

namespace ulmix_test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "ulmix-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(pattern.c_str());
      std::abort();  // nothing a test could do without its folder
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // Read-only folders must be writable again before the tree can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      if (!e.is_symlink(ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class TempDeviceRoot : public TempFolder {
 public:
  explicit TempDeviceRoot(const std::string& prefix = "ulmix-test") : TempFolder(prefix) {
    std::filesystem::create_directories(Path() / "fs");
    plat::SetDeviceRoot(Path());
  }
  std::filesystem::path Fs() const { return Path() / "fs"; }
};

}  // namespace ulmix_test
