// What another process may send: posts from WM_USER up, presenter input of
// keys, clicks and close requests only, repaints; anything else is refused.
#include "platform/gui/windows/remote_record.h"

#include <gtest/gtest.h>

#include "platform/gui/windows/messages.h"

namespace {

using namespace plat;
using namespace plat::wm;

// The table puts messages on both sides of the limits: a post passes at WM_USER but is refused one
// below it and at 0x10000. WM_CLOSE passes as input and is refused as a post, so the verdict
// depends on magic and message together.
TEST(RemoteRecord, EachKindCarriesOnlyWhatMayCrossProcesses) {
  const struct {
    uint32_t magic;
    uint32_t message;
    bool accepted;
  } cases[] = {
      {kRemoteMagic, WM_USER, true},   {kRemoteMagic, 0xC123, true},      {kRemoteMagic, WM_USER - 1, false},
      {kRemoteMagic, WM_CLOSE, false}, {kRemoteMagic, WM_KEYDOWN, false}, {kRemoteMagic, 0x10000, false},
      {kInputMagic, WM_KEYDOWN, true}, {kInputMagic, WM_SYSKEYUP, true},  {kInputMagic, WM_LBUTTONDOWN, true},
      {kInputMagic, WM_CLOSE, true},   {kInputMagic, WM_PAINT, false},    {kInputMagic, WM_CREATE, false},
      {kInputMagic, WM_USER, false},   {kRepaintMagic, 0x00500010, true}, {0x31504D58, WM_USER, false},
  };
  for (const auto& c : cases) {
    uint8_t bytes[kRemoteRecordSize];
    // Refused combinations are encoded as well, so the verdict tested is the decoder's.
    EncodeRemoteRecord(RemoteRecord{c.magic, 0x100001, c.message, 7, -3}, bytes);
    const auto r = DecodeRemoteRecord(bytes, sizeof bytes);
    EXPECT_EQ(r.has_value(), c.accepted) << std::hex << c.magic << " " << c.message;
    if (r) {
      EXPECT_EQ(r->magic, c.magic);
      // A negative lParam shows that the sign survives the bytes.
      EXPECT_EQ(r->lParam, -3);
    }
    // One byte short is refused, even for a record accepted at full size.
    EXPECT_FALSE(DecodeRemoteRecord(bytes, sizeof bytes - 1));
  }
}

}  // namespace
