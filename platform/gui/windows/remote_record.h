// Internal: the record a process sends on another process's window-manager
// socket to post a message to one of its windows. Encoding and decoding are
// pure functions so that the listener's check of outside bytes can be
// exercised without sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace plat::wm {

// Five little-endian 32-bit words. The instrument is a 32-bit system, so
// wParam and lParam travel as 32-bit values.
struct RemoteRecord {
  uint32_t magic;
  uint32_t hwnd;
  uint32_t message;
  uint32_t wParam;
  int32_t lParam;
};
static_assert(sizeof(RemoteRecord) == 20);
constexpr size_t kRemoteRecordSize = 20;
// Three kinds, told apart by the magic:
//   post:   a message for the window (WM_USER up to the last registered
//           message: lower messages carry pointers into the sender's memory);
//   input:  a key, click or close request from the instrument's presenter
//           for a top-level window: WM_KEYDOWN/UP, WM_SYSKEYDOWN/UP (wParam
//           the virtual key, lParam the key data), WM_LBUTTONDOWN/UP (lParam
//           the display point, x in the low 16 bits, y in the high), WM_CLOSE;
//           none of them carries a pointer;
//   repaint: the display rectangle (message = left | top << 16, wParam =
//           right | bottom << 16, 16-bit signed) that another process's
//           window uncovered, to be invalidated in this window.
constexpr uint32_t kRemoteMagic = 0x31504D57;   // "WMP1"
constexpr uint32_t kInputMagic = 0x31494D57;    // "WMI1"
constexpr uint32_t kRepaintMagic = 0x31524D57;  // "WMR1"

void EncodeRemoteRecord(const RemoteRecord& r, uint8_t out[kRemoteRecordSize]);

// Whether an input record may carry this message.
bool IsRemoteInputMessage(uint32_t message);

// The record in `size` bytes, when they are exactly one record of a known
// kind whose message that kind allows. Anything else is refused.
std::optional<RemoteRecord> DecodeRemoteRecord(const uint8_t* data, size_t size);

}  // namespace plat::wm
