// Power cuts for test programs: ArmPowerCutFromEnvironment() reads
// ULMIX_FS_CUT_AFTER_WRITES=k and installs a write hook that ends the process
// at once (_exit(137), as a power cut: no clean-up, no flush) when the k-th
// write-type operation is about to happen, before it is carried out.
#pragma once

namespace fstest {

// False when the variable is unset (or not a number): nothing installed.
bool ArmPowerCutFromEnvironment();

}  // namespace fstest
