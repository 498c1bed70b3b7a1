// What the control input of the virtual instrument (docs/scenarios.md,
// section [Modules]) asks of the modules, carried into the runtime
// database: presentation-status flags, battery limits, the inhibit and
// countdown-stop flags, the error list, the magnetic declination, and the
// requests to quit or restart (now, or a set time after the start).
#pragma once

#include <cstdint>

#include "platform/devio/module_requests.h"

namespace modules {

using modreq::kDefaultAveraging;
using modreq::kDefaultCriticalDurationS;
using modreq::kDefaultCriticalVoltage;
using modreq::kDefaultGradientThreshold;
using modreq::kDefaultWarningVoltage;

// At module start (DC_Init), before the system checker is set up: applies
// everything and starts the quit timer.
void ApplyControlAtStart();
// Every pass of the measurement-control thread: settings that changed since
// the last poll, the inhibit flag, and the quit requests and timer. The
// thread's first poll passes `everything`: the system checker's set-up,
// which runs between the module start and the threads, clears the battery
// flags, and a countdown stop given from power-on must hold all the same.
void PollControl(bool everything = false);
// How long measurement control may wait for the control input to change
// before it must poll anyway (ms, UINT32_MAX: no such time): until the quit
// timer runs out or the scenario's next timed change comes.
uint32_t ControlPollDueInMs();
// Forgets what was applied and the quit timer (a new start in the same process).
void ResetControlInput();
// Applies one reply (the work of both; tests call it directly). `initial`
// applies every setting whether or not it changed.
void ApplyControl(const modreq::ControlReply& c, bool initial);

}  // namespace modules
