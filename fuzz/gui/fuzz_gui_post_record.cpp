// The bytes another process sends to post a message, cut into records as the
// listener reads them: an accepted record must encode back to its bytes.
#include <cstring>

#include "platform/gui/windows/remote_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plat::wm;
  for (size_t at = 0; at < size; at += kRemoteRecordSize) {
    const size_t n = size - at < kRemoteRecordSize ? size - at : kRemoteRecordSize;
    if (const auto r = DecodeRemoteRecord(data + at, n)) {
      uint8_t back[kRemoteRecordSize];
      EncodeRemoteRecord(*r, back);
      if (n != kRemoteRecordSize || std::memcmp(back, data + at, n) != 0) __builtin_trap();
    }
  }
  return 0;
}
