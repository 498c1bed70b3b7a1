// Wire form of a remotely posted message (remote_record.h).
#include "platform/gui/windows/remote_record.h"

#include "platform/gui/windows/messages.h"

namespace plat::wm {
namespace {

// Converts a RemoteRecord to its 20 wire bytes and back, one byte at a time, so the result does
// not depend on the host's byte order. Decoding checks the size before it reads a word, then lets
// the magic decide which messages are allowed.
void PutLe(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetLe(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void EncodeRemoteRecord(const RemoteRecord& r, uint8_t out[kRemoteRecordSize]) {
  // Lowest byte first: kInputMagic 0x31494D57 goes out as 57 4D 49 31, the letters WMI1.
  PutLe(out, r.magic);
  PutLe(out + 4, r.hwnd);
  PutLe(out + 8, r.message);
  PutLe(out + 12, r.wParam);
  PutLe(out + 16, uint32_t(r.lParam));
}

bool IsRemoteInputMessage(uint32_t message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CLOSE:
      return true;
    default:
      return false;
  }
}

std::optional<RemoteRecord> DecodeRemoteRecord(const uint8_t* data, size_t size) {
  if (!data || size != kRemoteRecordSize) return std::nullopt;
  const RemoteRecord r{GetLe(data), GetLe(data + 4), GetLe(data + 8), GetLe(data + 12),
                       int32_t(GetLe(data + 16))};
  switch (r.magic) {
    case kRemoteMagic:
      if (r.message < WM_USER || r.message > WM_REGISTERED_LAST) return std::nullopt;
      return r;
    case kInputMagic:
      if (!IsRemoteInputMessage(r.message)) return std::nullopt;
      return r;
    // No message check: this word holds the packed left and top edges, so any value can occur.
    case kRepaintMagic:
      return r;
    default:
      return std::nullopt;
  }
}

}  // namespace plat::wm
