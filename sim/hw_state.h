// The hardware state of one device root (DIR/hw/), shared by every process
// of that root and by the threads of each.
//
//   DIR/hw/state.bin        HwStateData (pins, battery, charger, accessories, power)
//   DIR/hw/eeprom_*.bin     one 4096-byte image per EEPROM
//   DIR/hw/<name>.bin       register files of the other device models
//   DIR/hw/scenario.ini     the scenario in force (see docs/scenarios.md)
//
//   DIR/hw/hw.lock          the lock shared by the processes of this root
//
// The files are mapped into memory (plat::detail::SharedFile); Lock()
// excludes the threads of this process (a recursive mutex) and the other
// processes (the platform's robust process-shared mutex, mapped from
// DIR/hw/hw.lock: an uncontended hand-over makes no system call, and a
// holder that dies leaves it to the next one), so no state is left locked by
// a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "sim/hw_state_layout.h"

namespace sim {

// A block of bytes mapped from a file under DIR/hw/.
struct SharedBlock {
  uint8_t* data = nullptr;
  size_t size = 0;
};

class HardwareState {
 public:
  // The state of deviceRoot, created with the power-on defaults when missing.
  // One object per root and process (later calls return the same object).
  // nullptr (and *error) when DIR/hw cannot be created or mapped.
  static std::shared_ptr<HardwareState> Open(const std::filesystem::path& deviceRoot,
                                             std::string* error = nullptr);
  ~HardwareState();
  HardwareState(const HardwareState&) = delete;
  HardwareState& operator=(const HardwareState&) = delete;

  // Exclusive access to everything mapped here. Recursive for one thread.
  class Lock {
   public:
    explicit Lock(HardwareState& s);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    HardwareState& s_;
  };

  // Valid only under Lock.
  HwStateData& Data();
  // A persistent block DIR/hw/<name>.bin of exactly size bytes, created
  // filled with fill when missing or of another size. Valid for the life of
  // this object; use under Lock.
  SharedBlock Persistent(const std::string& name, size_t size, uint8_t fill = 0);
  // A block that loses its contents at every power-on (registers of the
  // parts): init() runs (under Lock) when the block is new or the instrument
  // was powered on again since the block was last initialised.
  SharedBlock Volatile(const std::string& name, size_t size, void (*init)(uint8_t* data, size_t size));

  // Power-on: clears the volatile blocks (lazily), records the time and
  // counts the cycle. Power-off records the time.
  void PowerOn();
  void PowerOff();

  const std::filesystem::path& Directory() const { return dir_; }  // DIR/hw

  // The power-on defaults of HwStateData (also what `ulmix hw` resets to).
  static void SetDefaults(HwStateData& d);

 private:
  HardwareState() = default;
  std::filesystem::path dir_;
  std::recursive_mutex mutex_;
  int lockDepth_ = 0;  // guarded by mutex_
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
