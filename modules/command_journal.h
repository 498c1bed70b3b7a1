// The journal of what the firmware asked of the modules and what they did:
// one line per entry, "t=<tick ms> start=<firmware start> <entry>", in the
// debug log and in DIR/hw/modules.log. Entries are the command function
// names ("RTDBSend_QuitCmd") and lifecycle words ("modules started",
// "thread MC ended", "quit timer", "key 0x7F", "exit 33", ...).
#pragma once

#include <string>

namespace modules {

void Journal(const std::string& entry);
// The firmware start this process is in this power cycle (1 for the first),
// as the control input counts the starts that began.
uint32_t StartNumber();
// A new start begins in this process (tests run several in one): the next
// entry asks for its number.
void ForgetStartNumber();

}  // namespace modules
