// The format string is the input; the arguments are fixed and of every kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string narrow(reinterpret_cast<const char*>(data), size);
  const std::u16string wide = plat::Cp1252ToWide(narrow);
  char16_t small[24];
  char bytes[24];
  plat::Format(small, wide, -7, int64_t{-1}, 3.5, u"wide", "narrow", &size, 'c', 1e300);
  plat::FormatNarrow(bytes, sizeof bytes, narrow, 42u, u"\u20AC", -0.0, "x",
                     static_cast<const char*>(nullptr));
  plat::FormatString(wide, 1, 2, 3);
  plat::FormatNarrowString(narrow, u"a", "b", 2.5, uint8_t{200});
  return 0;
}
