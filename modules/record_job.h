// The stand-in measurement routine: what a measurement would leave in the
// stores, written through the product's record writer on the instrument
// clock, so that a battery pull can land inside a record write of the
// running instrument. What it records comes from the control input
// (docs/scenarios.md, `[Modules] records_*`); by default nothing.
#pragma once

namespace modules {

// The body of the measurement-routine thread: reads what to record once,
// then writes a record at each due time until the end is requested.
void RunMeasurementRoutine();

}  // namespace modules
