/*
 * Strict number parsing for option text: both parsers return nullopt for malformed, overflowing or
 * out-of-range input without saying which, and BadNumber words the refusal.
 */
#include "tools/ulmix/number_option.h"

#include <charconv>
#include <cmath>

namespace ulmix {

std::optional<double> ParseDecimal(const std::string& text, double min, double max) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes no leading '+', which a user may well write.
  if (*first == '+' && text.size() > 1 && first[1] != '-') ++first;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars stops at the first character it can't use, so "5V" yields 5 with end short of last.
  // It also accepts "inf" and "nan", which isfinite refuses.
  if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  if (!(value >= min && value <= max)) return std::nullopt;
  return value;
}

std::optional<int64_t> ParseWhole(const std::string& text, int64_t min, int64_t max, bool allowHex) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  int base = 10;
  // A bare "0x" is too short for this branch: it is read as decimal, stops at the x and is refused
  // below.
  if (allowHex && last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    first += 2;
    base = 16;
  }
  // from_chars takes a minus sign in base 16 too, so "0x-5" would otherwise be read as -5.
  if (first == last || *first == '+' || (base == 16 && *first == '-')) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, base);
  if (ec != std::errc() || end != last || value < min || value > max) return std::nullopt;
  return value;
}

std::string BadNumber(const std::string& option, const std::string& text, const std::string& expected) {
  return option + ": bad value '" + text + "' (" + expected + ")";
}

}  // namespace ulmix
