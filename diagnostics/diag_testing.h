// Test support: returns the DIAG state to "never initialised", which a
// running program can never do, so that one test process can check several
// start-ups.
#pragma once

void DIAG_ResetForTesting();
