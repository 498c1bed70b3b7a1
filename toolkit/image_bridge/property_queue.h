// Text properties queued for the next encoding and flushed into the
// encoder's sink as property items. Process-wide, like the component's
// state: used from the window thread only, within one SaveImage call.
#pragma once

#include <cstdint>

#include "platform/image_codecs/imaging.h"
#include "platform/text/text.h"

constexpr uint32_t kPropertyTagImageDescription = 0x010E;  // 270
constexpr uint32_t kPropertyTagImageTitle = 0x0320;        // 800
constexpr uint32_t kPropertyTagUserComment = 0x9286;       // 37510

// One pending entry, laid out as the component's callers keep it.
struct PendingProperty {
  uint32_t tag;
  uint32_t length;  // value bytes
  bool unicode;     // value is unicodeValue, else asciiValue
  char asciiValue[128];
  uint8_t unicodeValue[8 + 256];  // "UNICODE", NUL, UTF-16 text without terminator
};
constexpr uint32_t kMaxPendingProperties = 2;

// Queues text under tag; an empty text (or a full queue) adds nothing.
// The user comment gets the Unicode form (at most 128 characters), every
// other tag the ASCII form in the system code page, which stays empty
// (length 0) for texts of 128 characters or more.
void QueueTextProperty(uint32_t tag, plat::WStringView text);
// Pushes the queue into the sink; the queue is empty afterwards in every
// case. The push's result, or success when nothing was pending.
plat::imaging::HRESULT FlushProperties(plat::imaging::IImageSink* sink);
// For tests: the pending entries.
uint32_t PendingPropertyCount();
const PendingProperty* PendingProperties();
