/*
 * Splits key paths into parts, joins them again and makes the folded names used for lookups; the
 * root is the empty list of parts.
 */
#include "platform/registry/key_path.h"

namespace plat::reg::detail {

std::vector<WString> SplitKeyPath(WStringView path) {
  std::vector<WString> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == u'\\') ++i;
    const size_t start = i;
    while (i < path.size() && path[i] != u'\\') ++i;
    // "\A\\B\" yields "A" and "B"; the test drops the empty part left after the trailing
    // backslash.
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

WString JoinKeyPath(const std::vector<WString>& parts) {
  WString out;
  for (const WString& p : parts) {
    if (!out.empty()) out += u'\\';
    out += p;
  }
  return out;
}

std::string Fold(WStringView name) {
  WString folded(name);
  for (WChar& c : folded) c = ToUpperAscii(c);
  return WideToUtf8(folded);
}

}  // namespace plat::reg::detail
