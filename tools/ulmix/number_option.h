// Numbers on the tool's command line: the whole text is the number (no
// spaces, no unit, no "nan" or "inf"), it fits its type without overflow and
// lies in the range the option allows; anything else is bad usage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ulmix {

// A decimal or scientific number ("1e9", "-0.5") within [min, max].
std::optional<double> ParseDecimal(const std::string& text, double min, double max);

// A whole number within [min, max]; with allowHex also "0x" and hex digits.
std::optional<int64_t> ParseWhole(const std::string& text, int64_t min, int64_t max, bool allowHex = false);

// "--name: bad value V (expected RANGE)": the usage line of a number refused.
std::string BadNumber(const std::string& option, const std::string& text, const std::string& expected);

}  // namespace ulmix
