// The part of DIR/hw/state.bin that the firmware's modules and the devices
// only they talk to read: the control input of the module threads, the GPS
// receiver, the directional antenna handle, the identities of the
// accessories and what the stand-in measurement routine records. Reset to
// the defaults at every power-on like the other inputs.
// Little-endian, fixed offsets (it is mapped by several processes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

constexpr uint32_t kModuleErrorCapacity = 16;

// Bits of ModuleControlInputs::flags.
constexpr uint32_t kModuleFlagMeasRoutine = 1u << 0;
constexpr uint32_t kModuleFlagCS = 1u << 1;
constexpr uint32_t kModuleFlagTCS = 1u << 2;
constexpr uint32_t kModuleFlagCheckerPause = 1u << 3;
constexpr uint32_t kModuleFlagInhibit = 1u << 4;
constexpr uint32_t kModuleFlagCountdownStop = 1u << 5;
constexpr uint32_t kModuleFlagLimitsGiven = 1u << 6;

struct ModuleControlInputs {
  uint32_t quitAfterMs;     // each firmware start quits this long after its modules started; 0: never
  uint32_t restartCount;    // that many timed quits end with exit code 33 (a restart)
  uint32_t restartsDone;    // restarts made this power cycle (written by the modules)
  uint32_t quit;            // non-zero: quit now (cleared by the modules when done)
  uint32_t restart;         // non-zero: restart now (cleared by the modules when done)
  uint32_t flags;           // kModuleFlag*
  float warningVoltage;     // V
  float gradientThreshold;  // V per sample
  uint32_t averaging;       // gradient window length
  float criticalVoltage;    // V
  uint32_t criticalDurationS;
  uint32_t errorCount;
  uint8_t errorBlinks[kModuleErrorCapacity];  // blink count per entry
  uint8_t errorActive[kModuleErrorCapacity];
  double declinationDeg;
  uint32_t changeCount;  // incremented by every setting, so readers notice a change
  uint32_t startsBegun;  // firmware starts begun this power cycle (counted by the modules' first entry)
};
static_assert(offsetof(ModuleControlInputs, errorBlinks) == 48);
static_assert(sizeof(ModuleControlInputs) == 96);

struct GpsInputs {
  uint32_t fix;  // the receiver has a position
  uint32_t satellites;
  double latitudeDeg;  // at setMicros
  double longitudeDeg;
  float altitudeM;
  float northMps;  // movement (a moving position)
  float eastMps;
  uint32_t reserved;
  uint64_t setMicros;  // when latitude/longitude were set
  char chip[40];       // the chip's identification text
};
static_assert(offsetof(GpsInputs, setMicros) == 40);
static_assert(sizeof(GpsInputs) == 88);

struct DirAntennaInputs {
  uint32_t plugged;
  uint8_t id[2];
  uint8_t pendingButtons;  // bit 0 button 1, bit 1 button 2: presses not yet read
  uint8_t reserved;
  float headingDeg;
  float pitchDeg;
  float rollDeg;
  uint32_t reserved2;
};
static_assert(sizeof(DirAntennaInputs) == 24);

constexpr uint32_t kAccessorySlots = 4;  // antenna, cable, active antenna handle, external device

// What the stand-in measurement routine records into the stores.
constexpr uint32_t kRecordKindSingle = 0;
constexpr uint32_t kRecordKindSeries = 1;
constexpr uint32_t kRecordKindCompressed = 2;  // a series whose files are run-length compressed
constexpr uint32_t kRecordKindMixed = 3;       // single, series, compressed in turn
constexpr uint32_t kRecordStoreDataLogger = 0;
constexpr uint32_t kRecordStoreScreenShots = 1;
constexpr uint32_t kRecordStoreDemodWave = 2;

struct ModuleRecordInputs {
  uint32_t everyMs;       // a record this often (instrument time); 0: none
  uint32_t kind;          // kRecordKind*
  uint32_t store;         // kRecordStore*
  uint32_t measurements;  // of a series record
  uint32_t bytes;         // data bytes per measurement file
  uint32_t maxPerStart;   // records each firmware start writes at most; 0: no limit
  uint32_t reserved[2];
};
static_assert(sizeof(ModuleRecordInputs) == 32);

struct ModuleInputs {
  ModuleControlInputs control;
  GpsInputs gps;
  DirAntennaInputs dirAntenna;
  uint32_t accessorySerial[kAccessorySlots];  // 0: the EEPROM's own bytes 0-3
  ModuleRecordInputs records;
};
static_assert(offsetof(ModuleInputs, gps) == 96);
static_assert(offsetof(ModuleInputs, dirAntenna) == 184);
static_assert(offsetof(ModuleInputs, records) == 224);
static_assert(sizeof(ModuleInputs) == 256);

void SetModuleInputDefaults(ModuleInputs& m);

}  // namespace sim
