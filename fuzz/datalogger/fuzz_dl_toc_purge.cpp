// A TOC loaded from arbitrary files (TOC.dat, TOC1.dat) driven through the
// purge of marked records and the reorganisation. The first two bytes
// (little-endian) give the length of TOC.dat; the rest is TOC1.dat.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "datalogger/store_data.h"
#include "platform/fs/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed, so that the clean-up at exit can still name it.
  static const std::filesystem::path& root = *[] {
    auto* r = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("ulmix-fuzz-toc-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*r / "fs");
    plat::SetDeviceRoot(*r);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    return r;
  }();
  if (size < 2) return 0;
  size_t headerBytes = size_t(data[0]) | size_t(data[1]) << 8;
  data += 2;
  size -= 2;
  if (headerBytes > size) headerBytes = size;
  std::error_code ec;
  std::filesystem::remove_all(root / "fs" / "Store", ec);
  plat::fs::CreateDirectories(u"\\Store");
  plat::fs::WriteFileAtomic(u"\\Store\\TOC.dat", data, headerBytes);
  plat::fs::WriteFileAtomic(u"\\Store\\TOC1.dat", data + headerBytes, size - headerBytes);
  // A few record files for the entries to name and the rebuild to find.
  plat::fs::WriteFileAtomic(u"\\Store\\D0000001.dat", data, size < 64 ? size : 64);
  CStoreData store(u"\\Store\\", u"dat");
  store.PurgeMarked({});
  store.Reorganize({});
  store.Close();
  return 0;
}
