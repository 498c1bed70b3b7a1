// The stand-in measurement routine: what a measurement would leave in the
// stores, written through the product's record writer on the instrument
// clock, so that a battery pull can land inside a record write of the
// running instrument. What it records comes from the control input
// (docs/scenarios.md, `[Modules] records_*`); by default nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/devio/module_requests.h"

namespace modules {

// The body of the measurement-routine thread: reads what to record once,
// then writes a record at each due time until the end is requested.
void RunMeasurementRoutine();

// Writes the n-th record of this start (1 for the first), due at tick due:
// opens the store, checks it, writes, journals the record once the writer
// returned success, and closes the store (saving the TOC and its checksum).
// False when nothing more should be written this start (the store cannot
// be trusted, or the write failed).
bool WriteOneRecord(const modreq::RecordsReply& r, uint32_t n, uint32_t due);

// The store name of a RecordsReply::store value ("" when out of range).
std::string RecordStoreName(uint32_t store);

}  // namespace modules
