// UTF-16LE bytes of UTF-8 text, encoded by the C library's converter (not
// by the code under test), for files as Windows tools write them.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace ulmix_test {

inline std::string Utf16Le(const std::string& utf8) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = utf8, out(4 * utf8.size() + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t srcLeft = in.size(), dstLeft = out.size();
  EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1)) << utf8;
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace ulmix_test
