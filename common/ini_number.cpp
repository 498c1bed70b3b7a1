/*
 * Turns INI value text into numbers and numbers back into text. The integer path scans digits
 * itself; the floating path first lets NumberPrefix cut out a clean number, which ParseFloating
 * gives to from_chars, so trailing text such as a unit does no harm. Text without a number reads
 * as 0, so a caller cannot tell it from a written 0. No function here keeps state between calls.
 */
#include "common/ini_number.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/text/text.h"

int32_t IniParseInt(const std::u16string& value) {
  size_t i = 0;
  while (i < value.size() && plat::IsWSpace(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) negative = value[i++] == u'-';
  int64_t n = 0;
  // Saturates like the run-time's conversion instead of wrapping.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    n = n * 10 + (value[i] - u'0');
    // Clamping after each digit keeps n * 10 + 9 far inside 64 bits however long the digit run is.
    // The limit is 2147483648, one above the largest int32_t, so that -2147483648 stays exact; the
    // positive return takes that one off again.
    if (n > kLimit) n = kLimit;
  }
  if (negative) return static_cast<int32_t>(-n);
  return static_cast<int32_t>(n > kLimit - 1 ? kLimit - 1 : n);
}

namespace {

// The 8-bit form of the value (at most 127 characters) cut to the longest
// prefix that forms a decimal number; empty when there is none.
std::string NumberPrefix(const std::u16string& value) {
  std::string text;
  for (char16_t c : value) {
    uint8_t b;
    if (text.size() == 127 || !plat::WideToCp1252(c, &b)) break;
    text += static_cast<char>(b);
  }
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // Only a minus is copied, because from_chars rejects a leading plus.
    if (text[i] == '-') number += '-';
    ++i;
  }
  auto digits = [&](size_t& j) {
    size_t n = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      number += text[j++];
      ++n;
    }
    return n;
  };
  size_t mantissa = digits(i);
  if (i < text.size() && text[i] == '.') {
    number += '.';
    ++i;
    mantissa += digits(i);
  }
  if (mantissa == 0) return {};
  // The exponent is taken only when a digit follows: "2e+3x" gives "2e+3", while "2em" gives "2".
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      number += exponent;
      digits(j);
    }
  }
  return number;
}

template <class T>
T ParseFloating(const std::u16string& value) {
  const std::string number = NumberPrefix(value);
  if (number.empty()) return 0;
  T result = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), result);
  // On a range error from_chars leaves result at 0 for overflow and underflow alike, so the text
  // is converted again.
  if (ec == std::errc::result_out_of_range) {
    // Overflow gives infinity and underflow zero, as the run-time does.
    if constexpr (std::is_same_v<T, float>)
      return std::strtof(number.c_str(), nullptr);
    else
      return std::strtod(number.c_str(), nullptr);
  }
  return result;
}

}  // namespace

float IniParseFloat(const std::u16string& value) {
  return ParseFloating<float>(value);
}
double IniParseDouble(const std::u16string& value) {
  return ParseFloating<double>(value);
}

namespace {
template <class T>
std::string ShortestText(T v) {
  char buf[128];
  const T magnitude = v < 0 ? -v : v;
  // The bounds also keep fixed notation within buf: 1e300 would need 301 digits, and a failed
  // to_chars yields an empty string.
  const bool plain = magnitude == 0 || (magnitude >= T(1e-5) && magnitude < T(1e16));
  auto r = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                 : std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}
}  // namespace

std::string IniFloatText(float value) {
  return ShortestText(value);
}
std::string IniDoubleText(double value) {
  return ShortestText(value);
}
