// The clock side of the countdown service the modules use: which clock a
// countdown reads (the millisecond tick or the 64-bit counter) and how much
// of it has passed since the previous reading, across a wrap-around.
#pragma once

#include <cstdint>

enum eCOUNTDOWN_MODE : uint32_t { COUNTDOWN_MODE_TICKS = 0, COUNTDOWN_MODE_COUNTER = 1 };

// current - last, or (largest - last) + current when the reading wrapped.
double COUNTDOWN_Elapsed(uint64_t last, uint64_t current, uint64_t largest);

// Remember the current reading of the tick count / the counter and make the
// countdown active. Called by module threads.
void COUNTDOWN_StartTicks();
void COUNTDOWN_StartCounter();

// True while a countdown runs.
bool COUNTDOWN_IsActive();
// Ends the countdown (it reached 0).
void COUNTDOWN_Stop();
// The amount of the countdown's clock that passed since the previous reading
// (which becomes the current one); false when no countdown is active.
bool COUNTDOWN_TakeElapsed(double* elapsed);
