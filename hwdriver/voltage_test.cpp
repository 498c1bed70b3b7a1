// The voltage-limit list and the voltage test.
#include "hwdriver/voltage_test.h"

#include <string_view>

#include "common/global_parameters.h"
#include "diagnostics/log.h"
#include "hwdriver/power_adc.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

using plat::WStringView;

// Splits at runs of sep (as the platform's token scan does: empty pieces
// never count), at most maxPieces.
int Split(WStringView text, char16_t sep, WStringView* pieces, int maxPieces) {
  // The pieces are views into text, so they are valid only as long as it is. Text beyond maxPieces
  // is dropped. Since empty pieces do not count, "3,,5,1" gives three pieces, not four.
  int n = 0;
  size_t i = 0;
  while (n < maxPieces) {
    while (i < text.size() && text[i] == sep) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && text[i] != sep) ++i;
    pieces[n++] = text.substr(start, i - start);
  }
  return n;
}

WStringView Trim(WStringView s) {
  while (!s.empty() && plat::IsWSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && plat::IsWSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The defaults are written before the list is looked at, so entry is filled even when the result
// is false; only a null entry is left alone.
bool HWD_VoltageLimitGet(const char16_t* list, int index, sHWD_VOLTAGE_LIMIT* entry) {
  if (!entry) return false;
  entry->channel = 0;
  entry->name[0] = 0;
  entry->nominal = 5.0f;
  entry->tolerance = 10.0f;
  if (!list || index < 0) return false;
  // The list is a 260-character parameter; never look past it.
  const WStringView text(list, plat::WStrLen(list, 260));
  WStringView entries[HWD_VOLTAGE_LIMIT_MAX_ENTRIES];
  const int count = Split(text, u';', entries, HWD_VOLTAGE_LIMIT_MAX_ENTRIES);
  if (index >= count) return false;
  WStringView fields[4];
  // A fifth field or more is ignored, while fewer than four refuse the entry with the defaults
  // still in place.
  if (Split(entries[index], u',', fields, 4) < 4) return false;
  for (WStringView& f : fields) f = Trim(f);
  const plat::WString channel(fields[0]), nominal(fields[2]), tolerance(fields[3]);
  int32_t ch = 0;
  float nom = 0, tol = 0;
  // All three numbers are tried before the result is formed, so one bad field does not hide the
  // others: "3, A, x, 0.2" sets channel 3 and tolerance 0.2, keeps nominal 5.0 and returns false.
  const bool readChannel = plat::Scan(channel, u"%d", &ch) == 1;
  plat::CopyBounded(entry->name, HWD_VOLTAGE_LIMIT_NAME_CHARS, fields[1]);
  const bool readNominal = plat::Scan(nominal, u"%G", &nom) == 1;
  const bool readTolerance = plat::Scan(tolerance, u"%G", &tol) == 1;
  if (readChannel) entry->channel = ch;
  if (readNominal) entry->nominal = nom;
  if (readTolerance) entry->tolerance = tol;
  return readChannel && readNominal && readTolerance;
}

eReturnCode HWD_VoltageTest() {
  bool failed = false;
  sHWD_VOLTAGE_LIMIT e;
  // The first false ends the loop. If entry 0 is already unusable, nothing is measured and the
  // result is RC_OK.
  for (int i = 0; HWD_VoltageLimitGet(g_wstrHWTestVoltage_Limits, i, &e); ++i) {
    uint16_t raw = 0;
    float volts = 0.0f;
    // A channel that cannot be read counts as 0 V (and so fails as too low).
    if (e.channel >= 0 && e.channel <= 0xFFFF &&
        PMI_AdcDigitGet(static_cast<uint16_t>(e.channel), &raw) == RC_OK)
      PMI_ADCCalcVolt(raw, &volts);
    // The tolerance is in volts, not percent: nominal 3.3 with tolerance 0.2 gives 3.1 and 3.5. A
    // reading exactly on a limit counts as outside.
    const float low = e.nominal - e.tolerance;
    const float high = e.nominal + e.tolerance;
    if (volts <= low) {
      if (pGlobalTraceLog)
        pGlobalTraceLog->WriteLine(u"Voltage [%s] too low  %.3fV <= %.3fV", e.name, volts, low);
      // The loop goes on after a failure, so one run logs each voltage that is out of its limits.
      failed = true;
    } else if (volts >= high) {
      if (pGlobalTraceLog)
        pGlobalTraceLog->WriteLine(u"Voltage [%s] too high  %.3fV >= %.3fV", e.name, volts, high);
      failed = true;
    }
  }
  return failed ? RC_OUT_OF_LIMITS : RC_OK;
}
