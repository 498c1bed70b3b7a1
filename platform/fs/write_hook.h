// The fault-injection points every write-type operation passes: the write
// hook before it, the torn-write limit inside a data write, and the shadows
// of unflushed files that a simulated power cut rolls back.
#pragma once

#include <cstdint>

#include "platform/text/text.h"

namespace plat::fs::detail {

// Counts the operation and calls the installed hook (tests install one that
// cuts the power at a chosen operation). Returns the operation's ordinal.
uint64_t BeforeWrite(WStringView instrumentPath);
// Whether a write hook or a torn-write hook is installed (one load). A
// caller whose paths cost something to build makes them only then and
// counts the operation with CountWrite otherwise; a hook installed in the
// meantime sees the operations after it.
bool AnyHook();
uint64_t CountWrite();

// How many of a data write's size bytes reach the file before the power
// goes (size when no torn write is armed for this ordinal). When fewer, the
// caller writes that many and then calls PowerCut().
uint64_t TornWriteLimit(uint64_t ordinal, WStringView instrumentPath, uint64_t size);

// Called before the content or length of the file behind fd changes by a
// write that is not yet durable: while shadows are kept, the first change
// since the last flush keeps a copy of the flushed state.
void ShadowBeforeChange(int fd);
// The file behind fd was flushed: its shadow is the file as it is now.
void ShadowFlushed(int fd);

// False while SkipHostSyncs is in force: the host's fsync, fdatasync and
// O_DSYNC are left out.
bool HostSyncs();

}  // namespace plat::fs::detail
