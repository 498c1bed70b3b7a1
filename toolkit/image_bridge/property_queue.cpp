/*
 * Keeps text properties in a fixed static array and hands them to an image sink as property items.
 * QueueTextProperty converts a text into the value bytes of the next slot, and FlushProperties
 * builds records that point into those slots. Nothing may therefore be queued while a flush is
 * under way.
 */
#include "toolkit/image_bridge/property_queue.h"

#include <cstring>

#include "platform/image_codecs/bmp_format.h"

using namespace plat::imaging;

namespace {

PendingProperty g_pending[kMaxPendingProperties];
uint32_t g_pendingCount = 0;

constexpr size_t kUnicodeChars = 128;

}  // namespace

void QueueTextProperty(uint32_t tag, plat::WStringView text) {
  if (text.empty() || g_pendingCount >= kMaxPendingProperties) return;
  PendingProperty& p = g_pending[g_pendingCount];
  // Slots are reused, so clearing removes the previous text. It also supplies the ASCII terminator
  // and the length 0 of a text that is too long.
  std::memset(&p, 0, sizeof p);
  p.tag = tag;
  if (tag == kPropertyTagUserComment) {
    p.unicode = true;
    std::memcpy(p.unicodeValue, "UNICODE", 8);  // with its NUL
    const size_t n = std::min(text.size(), kUnicodeChars);
    for (size_t i = 0; i < n; ++i) StoreLe16(p.unicodeValue + 8 + 2 * i, uint16_t(text[i]));
    // Eight prefix bytes plus two per character: 3 characters give 14, and 128 or more give 264,
    // which fills the field.
    p.length = uint32_t(2 * n + 8);
  } else {
    p.unicode = false;
    // The conversion needs room for the terminator in the 128-byte field.
    if (text.size() < sizeof p.asciiValue) {
      const std::string bytes = plat::WideToCp1252Lossy(text);
      std::memcpy(p.asciiValue, bytes.data(), bytes.size());
      // The extra byte is the terminator left by the memset.
      p.length = uint32_t(bytes.size() + 1);
    }
  }
  ++g_pendingCount;
}

HRESULT FlushProperties(IImageSink* sink) {
  const uint32_t count = g_pendingCount;
  // Reset before any exit, so a failed flush cannot leak its entries into the next image; the
  // local count still drives the loop.
  g_pendingCount = 0;
  if (count == 0) return S_OK;
  if (!sink) return E_POINTER;
  // Item records hold host pointers: sized by the host's record.
  const uint32_t total = count * uint32_t(sizeof(PropertyItem));
  void* buffer = nullptr;
  HRESULT hr = sink->GetPropertyBuffer(total, &buffer);
  if (Failed(hr) || !buffer) return Failed(hr) ? hr : E_OUTOFMEMORY;
  auto* items = static_cast<PropertyItem*>(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    PendingProperty& p = g_pending[i];
    items[i].id = p.tag;
    items[i].length = p.length;
    items[i].type = p.unicode ? kPropertyTypeUndefined : kPropertyTypeAscii;
    items[i].value = p.unicode ? static_cast<void*>(p.unicodeValue) : static_cast<void*>(p.asciiValue);
  }
  return sink->PushPropertyItems(count, total, items, false);
}

uint32_t PendingPropertyCount() {
  return g_pendingCount;
}
const PendingProperty* PendingProperties() {
  return g_pending;
}
