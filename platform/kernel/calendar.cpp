/*
 * Converts between calendar fields and a zone-free count of milliseconds, in which each day has
 * exactly 86,400,000. The host's local time comes from localtime_r as fields and is turned into
 * the same count. The conversions don't check their input; ValidLocalTime is the separate test for
 * that.
 */
#include "platform/kernel/calendar.h"

#include <chrono>
#include <cstdint>
#include <ctime>

namespace plat::detail {

using namespace std::chrono;

int64_t ToEpochMs(const SystemTime& t) {
  const sys_days day = year_month_day(year(t.year), month(t.month), std::chrono::day(t.day));
  // 2 January 1970, 01:00:00.500 gives 86,400,000 + 3,600,000 + 500 = 90,000,500.
  return duration_cast<milliseconds>(day.time_since_epoch()).count() +
         ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
}

SystemTime FromEpochMs(int64_t ms) {
  // floor, not truncation, keeps rest non-negative before 1970: -1 ms falls on 31 December 1969
  // with rest 86,399,999, thus 23:59:59.999.
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
  const year_month_day ymd(day);
  int64_t rest = ms - duration_cast<milliseconds>(day.time_since_epoch()).count();
  SystemTime t;
  t.year = static_cast<uint16_t>(static_cast<int>(ymd.year()));
  t.month = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()));
  t.dayOfWeek = static_cast<uint16_t>(weekday(day).c_encoding());
  t.milliseconds = static_cast<uint16_t>(rest % 1000);
  rest /= 1000;
  t.second = static_cast<uint16_t>(rest % 60);
  rest /= 60;
  t.minute = static_cast<uint16_t>(rest % 60);
  t.hour = static_cast<uint16_t>(rest / 60);
  return t;
}

bool ValidLocalTime(const SystemTime& t) {
  // ok() knows month lengths and leap years, so 29 February passes only in a leap year.
  return year_month_day(year(t.year), month(t.month), std::chrono::day(t.day)).ok() && t.hour <= 23 &&
         t.minute <= 59 && t.second <= 59 && t.milliseconds <= 999;
}

SystemTime HostLocalTime(std::time_t seconds, uint16_t milliseconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  SystemTime t;
  t.year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.month = static_cast<uint16_t>(tm.tm_mon + 1);
  t.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.day = static_cast<uint16_t>(tm.tm_mday);
  t.hour = static_cast<uint16_t>(tm.tm_hour);
  t.minute = static_cast<uint16_t>(tm.tm_min);
  t.second = static_cast<uint16_t>(tm.tm_sec);
  t.milliseconds = milliseconds;
  return t;
}

int64_t HostLocalEpochMs() {
  const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Rounds down for negative times too: -1 ms belongs to second -1, leaving 999 ms to add below.
  const int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  // localtime_r takes the zone's lock and looks the offset up each time;
  // within one second the offset cannot change, and a log line asks for the
  // time each time.
  thread_local int64_t cachedSecond = INT64_MIN;
  thread_local int64_t cachedLocalMs = 0;
  // The starting value matches no real second, so each thread's first call fills its cache.
  if (second != cachedSecond) {
    cachedLocalMs = ToEpochMs(HostLocalTime(static_cast<std::time_t>(second), 0));
    cachedSecond = second;
  }
  return cachedLocalMs + (ms - second * 1000);
}

}  // namespace plat::detail
