// Internal to the kernel layer: local time as milliseconds since 1970,
// counted as a calendar (no zone), both ways.
#pragma once

#include <cstdint>

#include "platform/kernel/clock.h"

namespace plat::detail {

int64_t ToEpochMs(const SystemTime& t);
SystemTime FromEpochMs(int64_t ms);
bool ValidLocalTime(const SystemTime& t);
// The host's local date and time now.
int64_t HostLocalEpochMs();

}  // namespace plat::detail
