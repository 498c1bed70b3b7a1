// Host errno values translated into the platform's error codes.
#pragma once

#include <cstdint>

namespace plat::fs::detail {

uint32_t ErrorFromErrno(int error);
// Sets the last error from errno (or from code) and returns false, so that
// failure paths read "return Fail(...)".
bool FailErrno();
bool Fail(uint32_t code);

}  // namespace plat::fs::detail
