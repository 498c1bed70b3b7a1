// The per-thread last-error indicator of the platform and its codes (the
// numbers the instrument's platform uses, since they appear in log lines).
#pragma once

#include <cstdint>

namespace plat {

namespace err {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kNotEnoughMemory = 8;
constexpr uint32_t kNoMoreFiles = 18;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kHandleEof = 38;
constexpr uint32_t kFileExists = 80;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kDiskFull = 112;
constexpr uint32_t kInsufficientBuffer = 122;
constexpr uint32_t kInvalidName = 123;
constexpr uint32_t kDirNotEmpty = 145;
constexpr uint32_t kAlreadyExists = 183;
constexpr uint32_t kMoreData = 234;
constexpr uint32_t kNotSupported = 50;
constexpr uint32_t kGenFailure = 31;
constexpr uint32_t kNotOwner = 288;
constexpr uint32_t kTimeout = 1460;
// The registry database is damaged (not a database, or failing its check).
constexpr uint32_t kBadDb = 1009;
}  // namespace err

uint32_t GetLastError();
void SetLastError(uint32_t code);

}  // namespace plat
