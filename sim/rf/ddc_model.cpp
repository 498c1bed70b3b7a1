/*
 * Keeps the down-converter's registers in a shared volatile block and lays the configured faults
 * over the answers. Write and Read find their storage through Cell and fail until Init has set the
 * flag in the block. As that flag is shared state, an Init through one model serves another on the
 * same state. Lock status, chip identifier and clock counters are worked out on each read, not
 * stored.
 */
#include "sim/rf/ddc_model.h"

#include <cstring>

namespace sim::rf {

struct DdcModel::Regs {
  uint32_t initialised;
  uint32_t reserved;
  uint64_t writes;
  uint16_t control[32];
  uint16_t page[256][256];
};

namespace {

constexpr uint16_t kRegReset = 0x00, kRegMode = 0x01, kRegPagePointer = 0x02;
constexpr uint16_t kRegClockConfig = 0x08, kRegClockControl = 0x09;
constexpr uint16_t kRegClockStatus = 0x0A, kRegTestStatus = 0x0B, kRegChipId = 0x0F;
constexpr uint16_t kSoftReset = 0xFFF0;
constexpr uint16_t kCounterRegister = 0x1F;
constexpr uint16_t kCounterPages[4] = {0x13, 0x33, 0x53, 0x73};

int CounterIndex(uint16_t page) {
  for (int i = 0; i < 4; ++i) {
    if (kCounterPages[i] == page) return i;
  }
  return -1;
}

void InitDdcRegs(uint8_t* data, size_t size) {
  std::memset(data, 0, size);
}

}  // namespace

DdcModel::DdcModel(std::shared_ptr<HardwareState> state, DdcFaults faults)
    : state_(std::move(state)), faults_(faults) {}

// The caller must hold the state lock while it uses the returned pointer, which is null when there
// is no block.
DdcModel::Regs* DdcModel::Block() {
  SharedBlock b = state_->Volatile("rf_ddc", sizeof(Regs), InitDdcRegs);
  return reinterpret_cast<Regs*>(b.data);
}

bool DdcModel::IsLocked(const Regs& r, const DdcFaults& f) {
  // The mask leaves bits 8-14 of the control register out: 0x8064 and 0x8164 both lock, 0x0064
  // lacks the enable bit and does not.
  return !f.clockNeverLocks && r.control[kRegClockConfig] == 0x0A05 &&
         (r.control[kRegClockControl] & 0x80FF) == 0x8064;
}

uint16_t* DdcModel::Cell(Regs& r, uint16_t page, uint16_t reg) {
  if (page == kNoPage) {
    // With the pointer at 0x13, unpaged register 0x1F is page[0x13][0x1F].
    if (reg >= 0x10 && reg <= 0x1F) return &r.page[r.control[kRegPagePointer] & 0xFF][reg];
    return reg < 32 ? &r.control[reg] : nullptr;
  }
  if (page > 0xFF || reg > 0xFF) return nullptr;
  // Reads come through here too, so a paged read also moves the window for later unpaged accesses.
  r.control[kRegPagePointer] = page;  // the driver selects the page first
  return &r.page[page][reg];
}

bool DdcModel::Init() {
  if (faults_.initFails) return false;
  HardwareState::Lock l(*state_);
  Regs* r = Block();
  if (r == nullptr) return false;
  r->initialised = 1;
  return true;
}

bool DdcModel::Write(uint16_t page, uint16_t reg, uint16_t value) {
  if (faults_.writeFails) return false;
  // The test scripts write only the unpaged registers; the base setup writes pages.
  if (faults_.pagedWritesFail && page != kNoPage) return false;
  HardwareState::Lock l(*state_);
  Regs* r = Block();
  if (r == nullptr || !r->initialised) return false;
  uint16_t* cell = Cell(*r, page, reg);
  if (cell == nullptr) return false;
  // Writes to the read-only registers count as well; they succeed below without storing anything.
  ++r->writes;
  if (page == kNoPage && (reg == kRegClockStatus || reg == kRegTestStatus || reg == kRegChipId)) return true;
  // The initialised flag survives the reset, so no new Init is needed. The reset word itself is
  // stored afterwards and reads back from register 0.
  if (page == kNoPage && reg == kRegReset && value == kSoftReset) {
    const uint64_t writes = r->writes;
    std::memset(r->control, 0, sizeof r->control);
    std::memset(r->page, 0, sizeof r->page);
    r->writes = writes;
  }
  *cell = value;
  return true;
}

bool DdcModel::Read(uint16_t page, uint16_t reg, uint16_t* value) {
  if (faults_.readFails) return false;
  HardwareState::Lock l(*state_);
  Regs* r = Block();
  if (r == nullptr || !r->initialised) return false;
  uint16_t* cell = Cell(*r, page, reg);
  if (cell == nullptr) return false;
  const bool locked = IsLocked(*r, faults_);
  // A counter can be reached by its page or through the window, so the page is resolved before it
  // is compared.
  const uint16_t selected = page == kNoPage ? (r->control[kRegPagePointer] & 0xFF) : page;
  // Tested first, so a stuck register hides even the chip identifier and the status values; paged
  // reads are not affected.
  if (page == kNoPage && faults_.stuck.active && faults_.stuck.reg == reg) {
    *value = static_cast<uint16_t>(faults_.stuck.value);
  } else if (page == kNoPage && reg == kRegChipId) {
    *value = kChipId;
  } else if (page == kNoPage && reg == kRegClockStatus) {
    *value = locked ? 1 : 0;
  } else if (page == kNoPage && reg == kRegTestStatus) {
    *value = locked ? (r->control[kRegMode] & 0x000F) : 0;
  } else if (reg == kCounterRegister && CounterIndex(selected) >= 0) {
    // Page 0x33 has index 1 and reads 0x4747 when locked, or 0x4647 with the wrong-clock fault.
    const uint16_t counter = kClockCounters[CounterIndex(selected)];
    *value = !locked ? 0 : faults_.clockCheckWrong ? static_cast<uint16_t>(counter ^ 0x0100) : counter;
  } else {
    *value = *cell;
  }
  return true;
}

// Goes past Cell so that looking does not move the page pointer. Unpaged 0x10-0x1F therefore show
// the control array here, not the window, and no Init is needed.
uint16_t DdcModel::Peek(uint16_t page, uint16_t reg) {
  HardwareState::Lock l(*state_);
  Regs* r = Block();
  if (r == nullptr) return 0;
  if (page == kNoPage) return reg < 32 ? r->control[reg] : 0;
  return page <= 0xFF && reg <= 0xFF ? r->page[page][reg] : 0;
}

bool DdcModel::ClockLocked() {
  HardwareState::Lock l(*state_);
  Regs* r = Block();
  return r != nullptr && IsLocked(*r, faults_);
}

uint64_t DdcModel::Writes() {
  HardwareState::Lock l(*state_);
  Regs* r = Block();
  return r ? r->writes : 0;
}

}  // namespace sim::rf
