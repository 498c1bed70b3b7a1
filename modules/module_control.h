// The modules' side of "MOD1:": the control input of the virtual
// instrument (what a user or a scenario asks of the modules) and the
// journal lines. Without the device (a backend that lacks it) the control
// reads as all zero and journal lines go only to the debug log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/devio/module_requests.h"

namespace modules {

// False (reply zeroed) when the device does not answer.
bool ReadControl(modreq::ControlReply* reply);
// What the stand-in measurement routine is to record (false, zeroed: none).
bool ReadRecords(modreq::RecordsReply* reply);
// Instrument ms until the scenario's next timed change (0: due now; false,
// UINT64_MAX: none, or no device).
bool ReadNextTimedChange(uint64_t* inMs);
bool Acknowledge(uint32_t what);
bool AppendJournal(const std::string& line);
// Drops the open device (the next call opens it again; tests switch backends).
void CloseControl();

}  // namespace modules
