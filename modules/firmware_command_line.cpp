/*
 * Parses "number,verdict,verdict" into a window handle and two texts. The result is built in a
 * local and handed over only when the whole text fits the form, so a refusal leaves *out
 * unchanged.
 */
#include "modules/firmware_command_line.h"

namespace modules {
namespace {

constexpr size_t kVerdictChars = 29;  // a 30-character field with its terminator

// An empty verdict is accepted. The last one must reach the end of the text, so a third comma is
// refused.
bool TakeVerdict(plat::WStringView text, size_t* pos, bool last, std::u16string* out) {
  out->clear();
  while (*pos < text.size() && text[*pos] != u',') {
    const char16_t c = text[*pos];
    if (c < 0x20 || c == 0x7F || out->size() == kVerdictChars) return false;
    out->push_back(c);
    ++*pos;
  }
  if (last) return *pos == text.size();
  if (*pos == text.size()) return false;
  ++*pos;  // the comma
  return true;
}

}  // namespace

bool ParseFirmwareCommandLine(plat::WStringView text, FirmwareCommandLine* out) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == u' ') ++pos;
  uint64_t handle = 0;
  const size_t digitsFrom = pos;
  while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
    handle = handle * 10 + (text[pos] - u'0');
    // Checked after each digit, so the 64-bit value cannot overflow: 4294967295 passes, 4294967296
    // does not.
    if (handle > UINT32_MAX) return false;
    ++pos;
  }
  if (pos == digitsFrom || pos == text.size() || text[pos] != u',') return false;
  ++pos;
  FirmwareCommandLine r;
  r.shellWindow = static_cast<uint32_t>(handle);
  if (!TakeVerdict(text, &pos, false, &r.selfTestVerdict) || !TakeVerdict(text, &pos, true, &r.recordVerdict))
    return false;
  *out = std::move(r);
  return true;
}

}  // namespace modules
