// The device root: the host folder that holds one virtual instrument
// (DIR/fs is the instrument's "\", DIR/registry.sqlite3 its registry, DIR/hw/
// its hardware state). Named mutexes and events are scoped to it, so two
// instruments on one host never share one.
#pragma once

#include <cstdint>
#include <filesystem>

namespace plat {

// Default: $ULMIX_ROOT, else ./ulmix-device (made absolute at first use).
// Set it before any other platform use; child processes inherit it through
// ULMIX_ROOT, which SetDeviceRoot also sets.
void SetDeviceRoot(const std::filesystem::path& deviceRoot);
std::filesystem::path DeviceRoot();
// Raised by every SetDeviceRoot: caches of what lies under the root (open
// folder handles, the volumes file) compare it instead of the root's path,
// which would cost a copy of the path on every file operation.
uint64_t DeviceRootGeneration();

// For a process that only looks at a device (the tool's show commands): on a
// read-only device root its shared state files are mapped as private copies
// instead of failing. Nobody can change such a root, so the copies are what
// every process would see; nothing is created or written.
void LookAtReadOnlyRoot();

}  // namespace plat
