// A device root for fuzz targets whose parsers read files: made once per
// process under TMPDIR and removed when the process exits normally. A run that
// crashes leaves it behind; ./x gives its fuzz runs a TMPDIR of their own and
// removes that as a whole.
//
// The inputs are put in place with plain writes of the host file: the
// product's atomic write (temporary file, fsync, rename, metadata) is the
// writer's path, not the parser's, and would cost more than the parse. The
// folders stay in place between inputs, so the file layer's cached folder
// listings stay valid and an input does not leave allocations behind (which
// would make libFuzzer run it twice and scan the heap for leaks).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs/fs.h"

namespace fuzzing {

// DEVICE_ROOT/fs of this process, made and installed as the device root on
// first use. tag names the target, so that roots of parallel runs differ.
inline const std::filesystem::path& ScratchFsRoot(const char* tag) {
  // Never destroyed, so that the clean-up at exit can still name it.
  static const std::filesystem::path& root = *[tag] {
    auto* r =
        new std::filesystem::path(std::filesystem::temp_directory_path() /
                                  ("ulmix-fuzz-" + std::string(tag) + "-" + std::to_string(::getpid())));
    std::filesystem::remove_all(*r);
    std::filesystem::create_directories(*r / "fs");
    plat::SetDeviceRoot(*r);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    return r;
  }();
  static const std::filesystem::path fs = root / "fs";
  return fs;
}

// Replaces the content of a host file (made when missing); a folder on the
// way must exist. Aborts when the write fails: the input would not be tested.
inline void PutFile(const std::filesystem::path& host, const uint8_t* data, size_t size) {
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) std::abort();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= size_t(n);
  }
  ::close(fd);
}

// Removes what a folder holds, keeping the folder itself.
inline void EmptyFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    std::filesystem::remove_all(it->path(), ec);
}

}  // namespace fuzzing
