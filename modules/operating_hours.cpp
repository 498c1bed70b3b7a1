// Operating hours in the mainboard EEPROM: two slots written in turn, each
// with a sequence number and a checksum, so a power cut during a write
// leaves the other slot and loses at most one interval. The counters are
// seconds the firmware ran, and of those the seconds without external power.
#include <cstddef>
#include <cstring>
#include <mutex>

#include "hwdriver/battery.h"
#include "hwdriver/checksum.h"
#include "hwdriver/eeprom.h"
#include "modules/hwd_module.h"
#include "platform/kernel/clock.h"

namespace {

constexpr uint32_t kMagic = 0x5248504F;  // "OPHR"
constexpr uint32_t kSlotAddress[2] = {0x100, 0x120};

struct sOPERATING_HOURS_RECORD {
  uint32_t ulMagic;
  uint32_t ulSequence;
  uint32_t ulOperatingSeconds;
  uint32_t ulOnBatterySeconds;
  uint32_t ulChecksum;  // CalcChecksum32 of the four words before
};
static_assert(sizeof(sOPERATING_HOURS_RECORD) == 20);
static_assert(offsetof(sOPERATING_HOURS_RECORD, ulChecksum) == 16);

struct Counter {
  std::mutex mutex;
  bool started = false;
  uint32_t lastTick = 0;
  uint32_t carryMs = 0;  // milliseconds not yet counted as a whole second
};
Counter& C() {
  static Counter c;
  return c;
}

bool ReadSlot(int i, sOPERATING_HOURS_RECORD* r) {
  if (EEPROM_Read(&sMainboardEeprom, kSlotAddress[i], sizeof *r, r, sizeof *r) != RC_OK) return false;
  return r->ulMagic == kMagic &&
         r->ulChecksum == CalcChecksum32(r, offsetof(sOPERATING_HOURS_RECORD, ulChecksum));
}

}  // namespace

// HWD_Deinit ends the firmware's run: the next refresh starts counting anew.
void OperatingHoursEndSession() {
  Counter& c = C();
  std::lock_guard lock(c.mutex);
  c.started = false;
  c.carryMs = 0;
}

eReturnCode HWD_RefreshOperationHours(uint32_t* operatingSeconds, uint32_t* onBatterySeconds) {
  if (!operatingSeconds || !onBatterySeconds) return RC_ARGUMENT;
  Counter& c = C();
  std::lock_guard lock(c.mutex);
  const uint32_t now = plat::GetTickCount();
  // Counted is the time the firmware runs, from its first call on: a
  // restarted firmware cannot tell how much of the instrument's uptime an
  // earlier start already counted.
  uint32_t elapsedMs = c.started ? now - c.lastTick : 0;
  c.started = true;
  c.lastTick = now;
  elapsedMs += c.carryMs;
  const uint32_t seconds = elapsedMs / 1000;
  c.carryMs = elapsedMs % 1000;

  sOPERATING_HOURS_RECORD slots[2];
  const bool valid[2] = {ReadSlot(0, &slots[0]), ReadSlot(1, &slots[1])};
  int newest = -1;
  if (valid[0] && valid[1])
    newest = static_cast<int32_t>(slots[1].ulSequence - slots[0].ulSequence) > 0 ? 1 : 0;
  else if (valid[0] || valid[1])
    newest = valid[0] ? 0 : 1;
  sOPERATING_HOURS_RECORD r{kMagic, 0, 0, 0, 0};
  if (newest >= 0) r = slots[newest];
  // Counters the caller holds that are ahead (an EEPROM that was replaced
  // or erased) are kept rather than thrown back.
  if (*operatingSeconds > r.ulOperatingSeconds) r.ulOperatingSeconds = *operatingSeconds;
  if (*onBatterySeconds > r.ulOnBatterySeconds) r.ulOnBatterySeconds = *onBatterySeconds;
  r.ulOperatingSeconds += seconds;
  if (!IsPowerLine()) r.ulOnBatterySeconds += seconds;
  r.ulSequence += 1;
  r.ulChecksum = CalcChecksum32(&r, offsetof(sOPERATING_HOURS_RECORD, ulChecksum));
  const int target = newest == 0 ? 1 : 0;
  const eReturnCode rc = EEPROM_Write(&sMainboardEeprom, kSlotAddress[target], &r, sizeof r);
  *operatingSeconds = r.ulOperatingSeconds;
  *onBatterySeconds = r.ulOnBatterySeconds;
  return rc;
}
