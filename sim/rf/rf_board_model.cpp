/*
 * Simulates the RF board around its five I/O expanders, whose output pins select the PLLs, switch
 * the pad relay and power PLL 5. OnSpiWord stores a word in each PLL whose select line is low;
 * ComputeLock derives the lock from those stored words, and SelectInputs and AuxInputs feed it
 * back as expander pin levels. PLL and relay state sits in a shared block under the state lock,
 * while the journal belongs to the object and has its own mutex.
 */
#include "sim/rf/rf_board_model.h"

#include <cmath>
#include <cstring>

namespace sim::rf {

struct RfBoardModel::Plls {
  uint32_t written[5];  // bit a: register address a received since power-on
  // Indexed by PLL number minus 1 and address; words are kept whole, address bits included.
  uint32_t reg[5][16];
  uint32_t padInserted;
  uint32_t relayPulses;
};

namespace {

// A full journal keeps its oldest words and drops new ones.
constexpr size_t kJournalCapacity = 4096;
constexpr double kReferenceHz = 160e6;
constexpr double kVcoBaseHz = 5.36e9, kVcoBandHz = 23.622e6;

void InitPllRegs(uint8_t* data, size_t size) {
  std::memset(data, 0, size);
}

// Registers that must have arrived before a lock is possible: 1 to 15 for the 32-bit PLL 1, 0 to 3
// for the others.
uint32_t FullMask(int pll, bool newBoard) {
  return pll == 1 && newBoard ? 0xFFFEu : 0xFu;
}

// The VCO band of a revision 2 PLL 1 band word, -1 when it is none.
int VcoBand(uint32_t word) {
  for (int i = 0; i < 128; ++i) {
    // The factor 0x8100 puts the band number at bit 8 and again at bit 15: band 2 is 0xBFC10248.
    // The same word with bits 29 and 30 clear, 0x9FC10248, is accepted too.
    const uint32_t w = 0xBFC00048u + 0x8100u * static_cast<uint32_t>(i);
    if (word == w || word == (w & ~0x60000000u)) return i;
  }
  return -1;
}

}  // namespace

RfBoardModel::RfBoardModel(std::shared_ptr<HardwareState> state, RfFaults faults)
    : state_(std::move(state)), faults_(faults) {
  static const char* const kNames[5] = {"i2c3_20_path_a", "i2c3_21_path_b", "i2c3_22_relay", "i2c3_23_select",
                                        "i2c3_24_aux"};
  for (int i = 0; i < 5; ++i) exp_[i] = std::make_shared<IoExpanderModel>(state_, kNames[i]);
  // The revision is read from the high four pins: revision 2 gives 0x2F.
  const uint8_t revisionInputs = static_cast<uint8_t>(faults_.revision << 4 | 0x0F);
  exp_[2]->SetInputs([revisionInputs] { return revisionInputs; });
  // The callbacks capture this, so the board must live as long as its expanders are in use.
  exp_[2]->SetOnOutputs([this](uint8_t o, uint8_t c) { OnRelay(o, c); });
  exp_[3]->SetInputs([this] { return SelectInputs(); });
  exp_[4]->SetInputs([this] { return AuxInputs(); });
  exp_[4]->SetOnOutputs([this](uint8_t o, uint8_t c) { OnAux(o, c); });
  exp_[3]->FailInputReads(faults_.lockReadFails);
  exp_[4]->FailInputReads(faults_.lockReadFails);
  std::shared_ptr<HardwareState> st = state_;
  temp_ = std::make_shared<Ds1631Model>(state_, "i2c3_48_temp", [st] {
    HardwareState::Lock l(*st);
    return st->Data().rfboardTempC;
  });
  dac_ = std::make_shared<DacModel>(state_, "i2c3_10_dac");
}

std::shared_ptr<IoExpanderModel> RfBoardModel::Expander(uint8_t address) {
  return address >= kPathA && address <= kAux ? exp_[address - kPathA] : nullptr;
}

RfBoardModel::Plls* RfBoardModel::Block() {
  return reinterpret_cast<Plls*>(state_->Volatile("rf_plls", sizeof(Plls), InitPllRegs).data);
}

uint8_t RfBoardModel::Effective(IoExpanderModel& e) {
  const uint8_t output = e.Register(1), config = e.Register(3);
  // A pin set as input is not driven and counts as high, so only an output pin with a 0 latch is
  // low: output 0x00 with config 0x0F gives 0x0F.
  return static_cast<uint8_t>(output | config);
}

bool RfBoardModel::PllLineLow(int pll) {
  if (pll >= 1 && pll <= 4) return (Effective(*exp_[3]) >> (pll - 1) & 1) == 0;
  return pll == 5 && faults_.revision >= 2 && (Effective(*exp_[4]) & 1) == 0;
}

void RfBoardModel::OnSpiWord(const SpiWord& w) {
  const bool newBoard = faults_.revision >= 2;
  const bool auxPowered = (Effective(*exp_[4]) & 0x80) != 0;
  for (int pll = 1; pll <= PllCount(); ++pll) {
    if (!PllLineLow(pll)) continue;
    {
      std::lock_guard g(journalMutex_);
      // Recorded before the width, power and address checks, so words the chip then ignores appear
      // here too.
      if (journal_.size() < kJournalCapacity) journal_.push_back({pll, w.bits, w.word});
    }
    const bool wide = pll == 1 && newBoard;
    if (w.bits != (wide ? 32 : 24)) continue;  // the chip's shift register takes its own width only
    if (pll == 5 && !auxPowered) continue;
    // The wide form has its address in bits 3-7 above three zero bits: 0xBFC00048 goes to register
    // 9, the band word. The 24-bit form uses the lowest two bits.
    const uint32_t address = wide ? (w.word >> 3) & 0x1F : w.word & 3;
    if (wide && ((w.word & 7) != 0 || address == 0 || address > 15)) continue;
    HardwareState::Lock l(*state_);
    Plls* p = Block();
    if (p == nullptr) continue;
    p->reg[pll - 1][address] = w.word;
    p->written[pll - 1] |= 1u << address;
  }
}

bool RfBoardModel::ComputeLock(int pll) {
  if (pll < 1 || pll > PllCount()) return false;
  // Overrides win over the registers, so a forced lock needs no programming at all.
  if (faults_.pll[pll - 1] == LockOverride::Locked) return true;
  if (faults_.pll[pll - 1] == LockOverride::Unlocked) return false;
  const bool newBoard = faults_.revision >= 2;
  uint32_t reg[16], written = 0;
  {
    // Copied out so that the expander reads further down happen after the lock is released.
    HardwareState::Lock l(*state_);
    Plls* p = Block();
    if (p == nullptr) return false;
    std::memcpy(reg, p->reg[pll - 1], sizeof reg);
    written = p->written[pll - 1];
  }
  const uint32_t full = FullMask(pll, newBoard);
  if ((written & full) != full) return false;
  if (pll == 1 && newBoard) {
    const uint32_t nint = (reg[3] >> 8) & 0xFFFF;
    if (nint < 20 || nint > 65531) return false;
    const bool integerMode = (reg[6] & 0x2000) != 0;
    const double frac = integerMode ? 0.0 : ((reg[4] >> 8) & 0xFFFFFF) / 16777216.0;
    // With nint 34 in integer mode this is 5.44 GHz, 80 MHz above the base and so an ideal band of
    // about 3.39; band words 3 and 4 lock, 2 and 5 are more than one band off.
    const double lo = (nint + frac) * kReferenceHz;
    const double ideal = (lo - kVcoBaseHz) / kVcoBandHz;
    if (ideal < -0.5 || ideal > 127.5) return false;
    const int band = VcoBand(reg[9]);
    return band >= 0 && std::fabs(band - ideal) <= 1.0;
  }
  const uint32_t a = (reg[1] >> 2) & 0x3F, b = (reg[1] >> 8) & 0x1FFF;
  // Refuses a above b: register 1 = 0x311 gives a = 4 and b = 3, so no lock.
  if (pll == 1) return b >= 3 && a <= b;
  if (b < 1) return false;
  // PLL 2 also needs the path B expander to show pin 0 high and pin 1 low.
  if (pll == 2) return (Effective(*exp_[1]) & 3) == 1;
  if (pll == 5) return (Effective(*exp_[4]) & 0x80) != 0;
  return true;
}

bool RfBoardModel::Locked(int pll) {
  return ComputeLock(pll);
}

uint8_t RfBoardModel::SelectInputs() {
  uint8_t v = 0x1F;  // select lines and the unused lock input float high
  if (faults_.revision <= 1) {
    v = 0x0F;
    // PLL n reports on bit n + 3: with PLL 2 alone locked the port reads 0x2F.
    for (int pll = 1; pll <= 4; ++pll) v |= static_cast<uint8_t>(ComputeLock(pll) << (pll + 3));
  } else {
    for (int pll = 2; pll <= 4; ++pll) v |= static_cast<uint8_t>(ComputeLock(pll) << (pll + 3));
  }
  return v;
}

uint8_t RfBoardModel::AuxInputs() {
  if (faults_.revision <= 1) return 0xFF;  // not fitted: nothing drives the lines
  // 0xF9 leaves bits 1 and 2 open for PLL 5 and PLL 1; with PLL 1 alone locked the result is 0xFD.
  return static_cast<uint8_t>(0xF9 | ComputeLock(5) << 1 | ComputeLock(1) << 2);
}

void RfBoardModel::OnRelay(uint8_t output, uint8_t config) {
  const uint8_t coil = static_cast<uint8_t>((output | config) & 3);
  HardwareState::Lock l(*state_);
  Plls* p = Block();
  if (p == nullptr || (config & 3) != 0) return;  // coil pins must be driven
  // The relay latches: 1 inserts the pad, 2 removes it, 0 and 3 leave it as it is. A pulse counts
  // even when the pad is already in that position.
  if (coil == 1) p->padInserted = 1, ++p->relayPulses;
  if (coil == 2) p->padInserted = 0, ++p->relayPulses;
}

void RfBoardModel::OnAux(uint8_t output, uint8_t config) {
  // Bit 7 high, driven or floating, means PLL 5 has power. Once it goes low, all four registers
  // must be sent again before PLL 5 can lock.
  if (((output | config) & 0x80) != 0) return;
  HardwareState::Lock l(*state_);
  Plls* p = Block();
  if (p != nullptr) {
    p->written[4] = 0;  // an unpowered PLL keeps nothing
    std::memset(p->reg[4], 0, sizeof p->reg[4]);
  }
}

uint32_t RfBoardModel::PllRegister(int pll, int address) {
  if (pll < 1 || pll > 5 || address < 0 || address > 15) return 0;
  HardwareState::Lock l(*state_);
  Plls* p = Block();
  return p ? p->reg[pll - 1][address] : 0;
}

bool RfBoardModel::PadInserted() {
  HardwareState::Lock l(*state_);
  Plls* p = Block();
  return p && p->padInserted;
}

uint32_t RfBoardModel::RelayPulses() {
  HardwareState::Lock l(*state_);
  Plls* p = Block();
  return p ? p->relayPulses : 0;
}

// Returns a copy, so the caller can walk it while further words arrive.
std::vector<PllWord> RfBoardModel::Journal() {
  std::lock_guard g(journalMutex_);
  return journal_;
}

void RfBoardModel::ClearJournal() {
  std::lock_guard g(journalMutex_);
  journal_.clear();
}

}  // namespace sim::rf
