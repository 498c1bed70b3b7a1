#include "platform/fs/wildcard.h"

namespace plat::fs::detail {

bool MatchWildcard(WStringView pattern, WStringView name) {
  if (pattern == u"*.*") pattern = u"*";
  // Iterative matching with one back-track point for the last '*': linear in
  // practice and never recursive, whatever the pattern.
  size_t p = 0, n = 0, starP = WStringView::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || ToUpperAscii(pattern[p]) == ToUpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != WStringView::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace plat::fs::detail
