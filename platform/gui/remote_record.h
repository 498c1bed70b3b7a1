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
constexpr uint32_t kRemoteMagic = 0x31504D57;  // "WMP1"

void EncodeRemoteRecord(const RemoteRecord& r, uint8_t out[kRemoteRecordSize]);

// The record in `size` bytes, when they are exactly one record with the
// right magic and a message another process may post (WM_USER up to the
// last registered message: lower messages carry pointers into the sender's
// memory). Anything else is refused.
std::optional<RemoteRecord> DecodeRemoteRecord(const uint8_t* data, size_t size);

}  // namespace plat::wm
