/*
 * Reads the list and pair values of scenario keys and checks them for the scenario table. The
 * Parse functions turn text into numbers and names; most Check functions run one of them on a
 * throwaway result, so a value passes the check exactly when it can be parsed. The list parsers
 * clear their output first and return false at the first bad item, with the items before it still
 * in the output. An empty list is refused as well.
 */
#include "sim/scenario_lists.h"

#include <cstdio>

#include "platform/kernel/calendar.h"
#include "sim/gpio_model.h"
#include "sim/scenario_inputs.h"

namespace sim {
namespace {

const char* const kEepromNames[] = {"cpu",   "mainboard",      "rfboard",   "antenna",
                                    "cable", "antenna_handle", "ext_device"};

// Returns false in every case, so that a check can end in "parsed || Expected(self, reason)" and
// fill the reason only on failure.
bool Expected(const ValueParser& self, std::string* reason) {
  *reason = std::string("expected ") + self.expected;
  return false;
}

}  // namespace

bool ParseI2cAddressList(const std::string& text, std::vector<I2cAddress>* out) {
  out->clear();
  for (const std::string& item : SplitScenarioList(text)) {
    const size_t colon = item.find(':');
    uint64_t bus = 0, address = 0;
    // ParseWholeText is given only an upper limit, so bus 0 needs its own test. "2:0x52" has its
    // colon at index 1 and gives bus 2, address 0x52.
    if (colon == std::string::npos || !ParseWholeText(item.substr(0, colon), 3, &bus) || bus < 1 ||
        !ParseWholeText(item.substr(colon + 1), 0x7F, &address))
      return false;
    out->push_back({static_cast<int>(bus), static_cast<uint8_t>(address)});
  }
  return !out->empty();
}

bool IsEepromName(const std::string& name) {
  for (const char* n : kEepromNames)
    if (IEquals(name, n)) return true;
  return false;
}

bool ParseEepromOffsets(const std::string& text, std::vector<std::pair<std::string, uint32_t>>* out) {
  out->clear();
  for (const std::string& item : SplitScenarioList(text)) {
    const size_t colon = item.find(':');
    uint64_t offset = 0;
    if (colon == std::string::npos || !IsEepromName(item.substr(0, colon)) ||
        !ParseWholeText(item.substr(colon + 1), 4095, &offset))
      return false;
    // Keeps the name as written and not as spelled in kEepromNames, so whoever uses the pairs has
    // to compare with IEquals too. "cpu:200" gives the pair cpu and 200; 4095 is the highest
    // offset.
    out->emplace_back(item.substr(0, colon), static_cast<uint32_t>(offset));
  }
  return !out->empty();
}

// Both numbers are read into locals first, so *reg and *value stay untouched when either half is
// bad. "8:1023" gives register 8 and value 1023.
bool ParseRegisterValue(const std::string& text, uint32_t* reg, uint32_t* value) {
  const size_t colon = text.find(':');
  uint64_t r = 0, v = 0;
  if (colon == std::string::npos || !ParseWholeText(text.substr(0, colon), 0xFFFF, &r) ||
      !ParseWholeText(text.substr(colon + 1), 0xFFFFFFFFu, &v))
    return false;
  *reg = static_cast<uint32_t>(r);
  *value = static_cast<uint32_t>(v);
  return true;
}

bool ParseExitCodeList(const std::string& text, std::vector<uint32_t>* out) {
  out->clear();
  for (const std::string& item : SplitScenarioList(text)) {
    uint64_t v = 0;
    // The digit test comes first because ParseWholeText alone would also take hexadecimal such as
    // 0x21. Order and repeats are kept: "33,33,0" gives three entries.
    if (item.find_first_not_of("0123456789") != std::string::npos || !ParseWholeText(item, 255, &v))
      return false;
    out->push_back(static_cast<uint32_t>(v));
  }
  return !out->empty();
}

bool CheckI2cAddressList(const ValueParser& self, const std::string&, const std::string& value,
                         std::string* reason) {
  std::vector<I2cAddress> list;
  return ParseI2cAddressList(value, &list) || Expected(self, reason);
}

bool CheckEepromList(const ValueParser& self, const std::string&, const std::string& value,
                     std::string* reason) {
  const std::vector<std::string> names = SplitScenarioList(value);
  for (const std::string& n : names)
    if (!IsEepromName(n)) return Expected(self, reason);
  return !names.empty() || Expected(self, reason);
}

bool CheckEepromOffsets(const ValueParser& self, const std::string&, const std::string& value,
                        std::string* reason) {
  std::vector<std::pair<std::string, uint32_t>> list;
  return ParseEepromOffsets(value, &list) || Expected(self, reason);
}

bool CheckOutputPinList(const ValueParser& self, const std::string&, const std::string& value,
                        std::string* reason) {
  const std::vector<std::string> names = SplitScenarioList(value);
  for (const std::string& n : names) {
    const PinWiring* p = FindPin(n);
    // An unknown name and the name of an input pin are refused with the same reason.
    if (!p || p->input) return Expected(self, reason);
  }
  return !names.empty() || Expected(self, reason);
}

// Takes no part in the Expected scheme: AdcChannelMask writes the reason itself, and the mask is
// dropped.
bool CheckAdcList(const ValueParser&, const std::string&, const std::string& value, std::string* reason) {
  uint32_t mask = 0;
  return AdcChannelMask(value, &mask, reason);
}

bool CheckRegisterValue(const ValueParser& self, const std::string&, const std::string& value,
                        std::string* reason) {
  uint32_t r = 0, v = 0;
  return ParseRegisterValue(value, &r, &v) || Expected(self, reason);
}

bool CheckExitCodes(const ValueParser& self, const std::string&, const std::string& value,
                    std::string* reason) {
  std::vector<uint32_t> codes;
  return ParseExitCodeList(value, &codes) || Expected(self, reason);
}

bool CheckLocalDateTime(const ValueParser& self, const std::string&, const std::string& value,
                        std::string* reason) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  char tail = 0;
  // The %c catches whatever follows the seconds: a clean value converts 6 fields, while
  // "2024-01-31 10:00:00x" converts 7 and is refused. Fewer than 6 means that a part is missing or
  // malformed.
  if (std::sscanf(value.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6 ||
      y < 1980)
    return Expected(self, reason);
  plat::SystemTime t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(se);
  // The scan limits only the number of digits, so a date such as 2023-02-30 gets this far and is
  // refused here, with a reason of its own because its form was right.
  if (plat::detail::ValidLocalTime(t)) return true;
  *reason = "no such date";
  return false;
}

}  // namespace sim
