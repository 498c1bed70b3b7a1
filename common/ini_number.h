// Number reading of INI values, as the typed getters define it: leading
// white space, an optional sign, then as many characters as form a number;
// no number gives 0.
#pragma once

#include <cstdint>
#include <string>

int32_t IniParseInt(const std::u16string& value);  // decimal, saturated to 32 bits
float IniParseFloat(const std::u16string& value);
double IniParseDouble(const std::u16string& value);

// The shortest text that reads back to the same value, in plain notation
// where that stays short ("0.12", "6000000000", "1e-30").
std::string IniFloatText(float value);
std::string IniDoubleText(double value);
