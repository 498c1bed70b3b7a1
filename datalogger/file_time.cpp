#include "datalogger/file_time.h"

#include <chrono>

namespace {

using namespace std::chrono;

constexpr int64_t kTicksPerMs = 10000;
// The file time epoch, 1601-01-01, in the system clock's days.
constexpr sys_days kFileTimeEpoch = sys_days(year(1601) / January / 1);

}  // namespace

uint64_t DL_SystemTimeToFileTime(const plat::SystemTime& t) {
  if (t.year < 1601 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 ||
      t.minute > 59 || t.second > 59 || t.milliseconds > 999)
    return 0;
  // A day past the month's end counts on into the next month, as the
  // instrument's conversion does.
  const sys_days day = sys_days(year(t.year) / month(t.month) / 1) + days(t.day - 1);
  const milliseconds ms = (day - kFileTimeEpoch) + hours(t.hour) + minutes(t.minute) + seconds(t.second) +
                          milliseconds(t.milliseconds);
  return static_cast<uint64_t>(ms.count() * kTicksPerMs);
}

plat::SystemTime DL_FileTimeToSystemTime(uint64_t fileTime) {
  plat::SystemTime t;
  const milliseconds ms(static_cast<int64_t>(fileTime / kTicksPerMs));
  // Beyond what a SystemTime holds (and chrono's years) stays unset.
  if (kFileTimeEpoch + floor<days>(ms) >= sys_days(year(30828) / January / 1)) return t;
  const sys_days day = kFileTimeEpoch + floor<days>(ms);
  const year_month_day ymd(day);
  const hh_mm_ss<milliseconds> time(ms - floor<days>(ms));
  t.year = static_cast<uint16_t>(static_cast<int>(ymd.year()));
  t.month = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()));
  t.dayOfWeek = static_cast<uint16_t>(weekday(day).c_encoding());
  t.hour = static_cast<uint16_t>(time.hours().count());
  t.minute = static_cast<uint16_t>(time.minutes().count());
  t.second = static_cast<uint16_t>(time.seconds().count());
  t.milliseconds = static_cast<uint16_t>(time.subseconds().count());
  return t;
}
