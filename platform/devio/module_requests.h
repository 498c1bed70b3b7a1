// The devices that only the firmware's modules talk to, and their request
// layouts:
//   "MOD1:"  the module control input of the virtual instrument and the
//            command journal (DIR/hw/modules.log);
//   "GPS1:"  the GPS receiver's serial output: a read returns the sentences
//            of the current second (NMEA 0183 text) while it is powered;
//   I2C bus 1 address 0x60: the directional antenna handle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modreq {

constexpr uint32_t kIoctlReadControl = 0x4D4F0001;  // out: ControlReply
constexpr uint32_t kIoctlAcknowledge = 0x4D4F0002;  // in: uint32_t, one of kAck*
constexpr uint32_t kIoctlJournal = 0x4D4F0003;      // in: UTF-8 line, at most kJournalLineMax bytes
constexpr uint32_t kIoctlReadRecords = 0x4D4F0004;  // out: RecordsReply
// out: uint64_t, the instrument ms from now until the scenario's next timed
// change still to come (0: due now); UINT64_MAX: none.
constexpr uint32_t kIoctlNextTimedChange = 0x4D4F0005;

// Set (auto-reset) whenever the control input may have changed: a setting
// of section Modules given by `ulmix hw set`, the power switch or the
// scenario's timeline. Measurement control waits on it instead of polling.
constexpr char16_t kControlChangedEvent[] = u"ModulesControlChanged";

constexpr uint32_t kAckQuit = 1;         // the quit request was carried out
constexpr uint32_t kAckRestart = 2;      // the restart request was carried out
constexpr uint32_t kAckRestartMade = 3;  // one more restart this power cycle
constexpr uint32_t kAckStartBegun = 4;   // a firmware start begins (its number: startsBegun)

constexpr uint32_t kJournalLineMax = 400;

constexpr uint32_t kFlagMeasRoutine = 1u << 0;
constexpr uint32_t kFlagCS = 1u << 1;
constexpr uint32_t kFlagTCS = 1u << 2;
constexpr uint32_t kFlagCheckerPause = 1u << 3;
constexpr uint32_t kFlagInhibit = 1u << 4;
constexpr uint32_t kFlagCountdownStop = 1u << 5;
constexpr uint32_t kFlagLimitsGiven = 1u << 6;
constexpr uint32_t kErrorCapacity = 16;

// Battery limits while the control input gives none (and for the limits it
// leaves out once it gives one).
constexpr float kDefaultWarningVoltage = 6.8f;
constexpr float kDefaultGradientThreshold = -0.02f;
constexpr uint32_t kDefaultAveraging = 8;
constexpr float kDefaultCriticalVoltage = 6.4f;
constexpr uint32_t kDefaultCriticalDurationS = 10;

// The control input as the modules see it.
struct ControlReply {
  uint32_t quitAfterMs;
  uint32_t restartCount;
  uint32_t restartsDone;
  uint32_t quit;
  uint32_t restart;
  uint32_t flags;
  float warningVoltage;
  float gradientThreshold;
  uint32_t averaging;
  float criticalVoltage;
  uint32_t criticalDurationS;
  uint32_t errorCount;
  uint8_t errorBlinks[kErrorCapacity];
  uint8_t errorActive[kErrorCapacity];
  double declinationDeg;
  uint32_t changeCount;
  uint32_t startsBegun;
};
static_assert(offsetof(ControlReply, errorBlinks) == 48);
static_assert(offsetof(ControlReply, declinationDeg) == 80);
static_assert(sizeof(ControlReply) == 96);

// What the stand-in measurement routine records into the stores.
constexpr uint32_t kRecordKindSingle = 0;
constexpr uint32_t kRecordKindSeries = 1;
constexpr uint32_t kRecordKindCompressed = 2;  // a series written run-length compressed
constexpr uint32_t kRecordKindMixed = 3;       // the three in turn
constexpr uint32_t kRecordStoreDataLogger = 0;
constexpr uint32_t kRecordStoreScreenShots = 1;
constexpr uint32_t kRecordStoreDemodWave = 2;

struct RecordsReply {
  uint32_t everyMs;  // 0: none
  uint32_t kind;     // kRecordKind*
  uint32_t store;    // kRecordStore*
  uint32_t measurements;
  uint32_t bytes;
  uint32_t maxPerStart;  // 0: no limit
  uint32_t reserved[2];
};
static_assert(offsetof(RecordsReply, maxPerStart) == 20);
static_assert(sizeof(RecordsReply) == 32);

// Directional antenna handle registers (a write of one byte selects the
// register, reads continue from it). Multi-byte values high byte first;
// angles in tenths of a degree, signed.
constexpr uint8_t kDirAntennaBus = 1;
constexpr uint8_t kDirAntennaAddress = 0x60;
constexpr uint8_t kRegId = 0;           // 2 bytes
constexpr uint8_t kRegButtonCount = 2;  // 1 byte: 2
constexpr uint8_t kRegButtons = 3;      // 2 bytes: button 1, button 2 (1 = pressed since the last read)
constexpr uint8_t kRegHeading = 5;      // 2 bytes, 0-3599
constexpr uint8_t kRegPitch = 7;        // 2 bytes
constexpr uint8_t kRegRoll = 9;         // 2 bytes
constexpr uint8_t kRegCount = 11;

// Accessory EEPROMs: the identity block whose checksum names the accessory.
constexpr uint32_t kAccessoryIdentityBytes = 32;

}  // namespace modreq
