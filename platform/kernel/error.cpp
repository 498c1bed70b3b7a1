// The last error is per thread, as on the instrument: a failing call on one
// thread never changes what another thread reads.
#include "platform/kernel/error.h"

namespace plat {
namespace {
thread_local uint32_t t_lastError = err::kSuccess;
}  // namespace

uint32_t GetLastError() {
  return t_lastError;
}
void SetLastError(uint32_t code) {
  t_lastError = code;
}

}  // namespace plat
