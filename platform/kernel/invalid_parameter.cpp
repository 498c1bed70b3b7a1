/*
 * Holds one process-wide handler in an atomic pointer, so installing and reporting need no lock.
 */
#include "platform/kernel/invalid_parameter.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<InvalidParameterHandler> g_handler{nullptr};

}  // namespace

InvalidParameterHandler SetInvalidParameterHandler(InvalidParameterHandler handler) {
  return g_handler.exchange(handler);
}

void ReportInvalidParameter(const char16_t* expression, const char16_t* function, const char16_t* file,
                            uint32_t line) {
  // Loaded once for both test and call, so a concurrent switch to nullptr cannot slip between
  // them.
  if (const InvalidParameterHandler h = g_handler.load()) h(expression, function, file, line, 0);
}

}  // namespace plat
