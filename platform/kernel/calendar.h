// Internal to the platform: local time as milliseconds since 1970, counted
// as a calendar (no zone), both ways, and the host's local time of a moment.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/kernel/clock.h"

namespace plat::detail {

int64_t ToEpochMs(const SystemTime& t);
SystemTime FromEpochMs(int64_t ms);
bool ValidLocalTime(const SystemTime& t);
// The host's local date and time now.
int64_t HostLocalEpochMs();
// The host's local date and time of a moment (seconds since 1970 in UTC).
SystemTime HostLocalTime(std::time_t seconds, uint16_t milliseconds);

}  // namespace plat::detail
