// The self test's console lines: each sub-step prints its label when it
// begins and "ok  (N ms)" when it succeeded. Only without the window.
#pragma once

#include <cstdint>

#include "platform/text/text.h"

class CPostConsoleStep {
 public:
  void Begin(plat::WStringView label);
  void Ok();

 private:
  uint32_t startTick_ = 0;
};
