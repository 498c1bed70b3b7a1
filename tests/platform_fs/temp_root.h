// A fresh device root per test, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs/fs.h"

namespace fstest {

class TempRoot {
 public:
  TempRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ulmix-fs-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    plat::SetDeviceRoot(path_);
    std::filesystem::create_directories(path_ / "fs");
  }
  ~TempRoot() {
    std::error_code ec;
    // Read-only files must be writable again before the tree can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec)) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add |
                                       std::filesystem::perm_options::nofollow, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Fs() const { return path_ / "fs"; }

 private:
  std::filesystem::path path_;
};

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
