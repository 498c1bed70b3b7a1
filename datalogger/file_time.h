// 64-bit file times (100-ns intervals since 1 January 1601, as the
// instrument's file system counts them) for the TOC entries' time stamps.
#pragma once

#include <cstdint>

#include "platform/kernel/clock.h"

// 0 for a time before 1601 or with fields out of range (an unset time).
uint64_t DL_SystemTimeToFileTime(const plat::SystemTime& t);
plat::SystemTime DL_FileTimeToSystemTime(uint64_t fileTime);
