// The self test's console lines: each sub-step prints its label when it
// begins and "ok  (N ms)" when it succeeded. Only without the window. Each
// step is also a slice of the run's trace (when one is recorded), from its
// Begin to its Ok, the next Begin or the end of the check.
#pragma once

#include <cstdint>

#include "platform/text/text.h"

class CPostConsoleStep {
 public:
  CPostConsoleStep() = default;
  ~CPostConsoleStep();
  CPostConsoleStep(const CPostConsoleStep&) = delete;
  CPostConsoleStep& operator=(const CPostConsoleStep&) = delete;
  void Begin(plat::WStringView label);
  void Ok();

 private:
  uint32_t startTick_ = 0;
  bool traced_ = false;
};
