/*
 * Drives the RF board layer against the simulated instrument and checks it by return codes, by the
 * layer's globals such as g_sRF, and by what reached the simulated parts. A board test powers on
 * with a scenario text and opens bus 3 and SPI before its first RF call. Where writes are counted,
 * it clears the journal just before the step of interest. The tests of the whole start-up open
 * nothing themselves and leave that to HWD_Init.
 */
#include "hwdriver/rf_board.h"

#include "hwdriver/hwd_init.h"
#include "hwdriver/i2c.h"
#include "hwdriver/spi.h"
#include "rf_fixture.h"

namespace {

class RfBoard : public RfFixture {
 protected:
  void Start(const std::string& scenario) {
    PowerOn(scenario);
    ASSERT_EQ(I2C_Init(3), RC_OK);
    ASSERT_EQ(I2C_SetFrequency(3, 300000), RC_OK);
    ASSERT_EQ(SPI_Open(), RC_OK);
  }
  // The channels close first, while the backend is still installed; the base class then removes it
  // and the instrument.
  void TearDown() override {
    HWD_Close();
    RfFixture::TearDown();
  }
  static std::string Revision(int r) { return "[RF]\nRevision = " + std::to_string(r) + "\n"; }
  // Writes of the bus-3 journal to one device's output port (command 1).
  std::vector<std::pair<uint8_t, uint8_t>> OutputWrites() {
    // A write to the output port is two bytes, the command and the value, so records of another
    // length or command are left out.
    std::vector<std::pair<uint8_t, uint8_t>> w;
    for (const auto& r : instrument_->Bus(3).Journal()) {
      if (r.written.size() == 2 && r.written[0] == 1) w.emplace_back(r.address, r.written[1]);
    }
    return w;
  }
  // The start value 0xEE matches no expected state, so a call that fails without writing shows up.
  // EXPECT is used because ASSERT cannot leave a function that returns a value.
  uint8_t Locks() {
    uint8_t bits = 0xEE;
    EXPECT_EQ(RF_PllStatesGet(&bits), RC_OK);
    return bits;
  }
};

class RfBoardRevision : public RfBoard, public ::testing::WithParamInterface<int> {};

TEST_P(RfBoardRevision, SelfTestPointsLockOnEveryRevision) {
  const int rev = GetParam();
  Start(Revision(rev));
  ASSERT_EQ(RF_Init(), RC_OK);
  EXPECT_EQ(g_ucRF_Revision, rev);
  double f = 0;
  RF_FrequencyGet(&f);
  EXPECT_NEAR(f, 1e9, 1.0);
  ASSERT_EQ(RF_BandSet(2), RC_OK);
  ASSERT_EQ(RF_FrequencySet(3.04e9), RC_OK);
  // Bit n-1 stands for PLL n, so 0x0F is PLLs 1 to 4 locked. Bit 4, the auxiliary PLL, is off
  // after RF_Init.
  EXPECT_EQ(Locks(), 0x0F);
  ASSERT_EQ(RF_BandSet(3), RC_OK);
  ASSERT_EQ(RF_FrequencySet(6.0e9), RC_OK);
  // Binary 1101: in band 3 PLL 2 is not locked.
  EXPECT_EQ(Locks(), 0x0D);
  uint8_t band = 9;
  ASSERT_EQ(RF_BandGet(&band), RC_OK);
  EXPECT_EQ(band, 3);
}
INSTANTIATE_TEST_SUITE_P(Revisions, RfBoardRevision, ::testing::Values(0, 1, 2, 3));

TEST_F(RfBoard, ScenarioCanKeepAPllUnlocked) {
  Start(Revision(2) + "Pll3 = unlocked\n");
  ASSERT_EQ(RF_Init(), RC_OK);
  RF_BandSet(2);
  RF_FrequencySet(3.04e9);
  // 0x0F without bit 2: only PLL 3 is held unlocked.
  EXPECT_EQ(Locks(), 0x0B);
  // An LO beyond the VCO's reach does not lock PLL 1 either.
  RF_FrequencySet(3.2e9);
  // In band 2 the LO is the frequency plus 5.32 GHz, so this asks for 8.52 GHz, where 8.36 GHz
  // still locked in the test above.
  EXPECT_EQ(Locks() & 1, 0);
}

TEST_F(RfBoard, BandSwitchWritesNothingUntilAPositionIsKnownThenInOrder) {
  Start(Revision(2));
  ASSERT_EQ(RF_Init(), RC_OK);  // 0 (no writes, state 4) then 2 (B first)
  instrument_->Bus(3).ClearJournal();
  ASSERT_EQ(RF_BandSet(1), RC_OK);  // from 2 to 1: path A first
  ASSERT_EQ(RF_BandSet(3), RC_OK);  // from 1 to 3: path B first
  ASSERT_EQ(RF_BandSet(3), RC_OK);  // unchanged: nothing
  const auto w = OutputWrites();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].first, 0x20);
  // The low two bits hold the switch position. The six above them hold the attenuator code, so
  // they are masked off.
  EXPECT_EQ(w[0].second & 3, 1);
  EXPECT_EQ(w[1].first, 0x21);
  EXPECT_EQ(w[1].second & 3, 1);
  EXPECT_EQ(w[2].first, 0x21);
  EXPECT_EQ(w[2].second & 3, 2);
  EXPECT_EQ(w[3].first, 0x20);
  EXPECT_EQ(w[3].second & 3, 2);
  EXPECT_EQ(RF_BandSet(4), RC_ARGUMENT);
}

TEST_F(RfBoard, FirstBandSetOnlyRecordsTheBand) {
  Start(Revision(0));
  instrument_->Bus(3).ClearJournal();
  // The state is a global that outlives a test, so a position left by an earlier one has to be
  // forgotten here.
  g_ucRF_SwitchState = kRF_SWITCH_NONE;  // as at process start
  ASSERT_EQ(RF_BandSet(1), RC_OK);
  EXPECT_TRUE(OutputWrites().empty());
  EXPECT_EQ(g_sRF.ucBand, 1);
  ASSERT_EQ(RF_BandSet(2), RC_OK);
  EXPECT_EQ(OutputWrites().size(), 2u);
}

TEST_F(RfBoard, AttenuationWithPadPulsesTheRelay) {
  Start(Revision(2));
  ASSERT_EQ(RF_Init(), RC_OK);              // band 2, 50 dB: pad in
  ASSERT_EQ(RF_AttenuationSet(10), RC_OK);  // pad out: a pulse
  // Taken as a difference, because earlier calls may have waited on the same clock.
  const uint64_t slept = virtualClock_.TotalSlept();
  instrument_->Bus(3).ClearJournal();
  ASSERT_EQ(RF_AttenuationSet(25), RC_OK);
  EXPECT_GE(virtualClock_.TotalSlept() - slept, 41u);
  EXPECT_TRUE(rf_->board->PadInserted());
  EXPECT_EQ(g_sRF.ucPad, 20);
  // 25 dB is the 20 dB pad plus 5 dB in attenuator B, while A goes to its full 31.5 dB. The codes
  // count half decibels: 63 and 10.
  EXPECT_FLOAT_EQ(g_sRF.fAttA, 31.5f);
  EXPECT_FLOAT_EQ(g_sRF.fAttB, 5.0f);
  EXPECT_EQ(rf_->board->Expander(0x20)->Register(1) >> 2, 63);
  EXPECT_EQ(rf_->board->Expander(0x21)->Register(1) >> 2, 10);
  // Relay on, then off, then the two codes.
  const auto w = OutputWrites();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], std::make_pair(uint8_t{0x22}, uint8_t(w[0].second)));
  EXPECT_EQ(w[0].second & 3, 1);
  EXPECT_EQ(w[1].second & 3, 0);
  // Same pad again: no pulse.
  instrument_->Bus(3).ClearJournal();
  ASSERT_EQ(RF_AttenuationSet(30), RC_OK);
  EXPECT_EQ(OutputWrites().size(), 2u);
  // More than the attenuator spans is limited, never wrapped.
  ASSERT_EQ(RF_AttenuationSet(80), RC_OK);
  // Even with the 20 dB pad in, 80 dB leaves 60 dB for B, whose highest code, 63, is 31.5 dB.
  EXPECT_FLOAT_EQ(g_sRF.fAttB, 31.5f);
}

TEST_F(RfBoard, NearIntegerLoSetsIntegerModeAndSkipsTheFraction) {
  Start(Revision(2));
  ASSERT_EQ(RF_Init(), RC_OK);
  RF_BandSet(2);
  // This journal holds the words sent to the PLLs, not the bus-3 writes that OutputWrites reads.
  rf_->board->ClearJournal();
  ASSERT_EQ(RF_FrequencySet(6.08e9 - 5.32e9), RC_OK);  // LO exactly 6.08 GHz
  const auto j = rf_->board->Journal();
  std::vector<uint32_t> words;
  for (const auto& w : j) {
    EXPECT_EQ(w.pll, 1);
    words.push_back(w.word);
  }
  ASSERT_EQ(words.size(), 3u);  // integer-mode word 5, word 2, VCO band word 8
  EXPECT_EQ(words[0], 0x001D1E30u | 0x2000u);
  // 6.08 GHz / 160 MHz is exactly 38, which sits from bit 8 up. With no fraction left, word 3 is
  // not sent.
  EXPECT_EQ(words[1], 38u << 8 | 0x18);
  EXPECT_EQ(words[2] & 0x60000000u, 0u);
  EXPECT_EQ(Locks() & 1, 1);
  double f = 0;
  RF_FrequencyGet(&f);
  EXPECT_DOUBLE_EQ(f, 6.08e9 - 5.32e9);
}

TEST_F(RfBoard, ReferenceAuxPowerAndRangesBeforeRevisionTwo) {
  Start(Revision(0));
  ASSERT_EQ(RF_Init(), RC_OK);
  // 160 MHz / 100 kHz = 1600 = 0x640, placed from bit 8 up, with 1 in the low byte.
  EXPECT_EQ(rf_->board->PllRegister(4, 1), 0x064001u);  // N 1600 at 100 kHz
  EXPECT_EQ(RF_AuxPllPower(true), RC_DEVICE);           // no auxiliary PLL before revision 2
  EXPECT_EQ(RF_PllTableWrite(5), RC_DEVICE);
  // A bad argument gives RC_ARGUMENT, unlike the RC_DEVICE above for what this revision does not
  // have.
  EXPECT_EQ(RF_PllRegisterWrite(1, 4, 0), RC_ARGUMENT);
  EXPECT_EQ(RF_RefSynthSet(0), RC_ARGUMENT);
}

TEST_F(RfBoard, ReferenceAndAuxPowerFromRevisionTwo) {
  Start(Revision(2));
  ASSERT_EQ(RF_Init(), RC_OK);
  // 160 MHz / 3.2 MHz = 50 = 0x32, placed as before revision 2.
  EXPECT_EQ(rf_->board->PllRegister(4, 1), 0x003201u);  // N 50 at 3.2 MHz
  EXPECT_EQ(Locks() & 0x10, 0);                         // auxiliary PLL off after loading
  ASSERT_EQ(RF_AuxPllPower(true), RC_OK);
  EXPECT_EQ(Locks() & 0x10, 0x10);
  ASSERT_EQ(RF_AuxPllPower(false), RC_OK);
  EXPECT_EQ(Locks() & 0x10, 0);
}

TEST_F(RfBoard, BusFailureStopsTheSequence) {
  // Bus 3 itself opens; only the part at address 0x23 stays silent.
  PowerOn(Revision(2) + "[Faults]\nNoAck = 3:0x23\n");
  ASSERT_EQ(I2C_Init(3), RC_OK);
  ASSERT_EQ(SPI_Open(), RC_OK);
  EXPECT_EQ(RF_Init(), RC_DEVICE);
  uint8_t bits = 0;
  // The failed read is reported, so it cannot be taken for PLLs that are merely unlocked.
  EXPECT_EQ(RF_PllStatesGet(&bits), RC_DEVICE);
}

class HwdInit : public RfFixture {
 protected:
  void TearDown() override {
    HWD_Close();
    RfFixture::TearDown();
  }
};

TEST_F(HwdInit, InitialisesEverything) {
  PowerOn();
  EXPECT_EQ(HWD_Init(), RC_OK);
  EXPECT_EQ(g_sDDC.usBaseSetup, 1);
  EXPECT_EQ(rf_->ddc->Peek(kDDC_NO_PAGE, 1), 12);  // last record of setup 1
  // The fixture sets no bus speed, so the 300 kHz comes from HWD_Init.
  EXPECT_EQ(instrument_->Bus(3).Frequency(), 300000u);
  EXPECT_EQ(instrument_->RotaryConfiguration(), 180u);
  EXPECT_TRUE(FPGA_HasChannel());
  double f = 0;
  RF_FrequencyGet(&f);
  EXPECT_NEAR(f, 1e9, 1.0);
}

TEST_F(HwdInit, EveryStepRunsAfterAFailure) {
  PowerOn();
  // The channels can be removed only once PowerOn has made the instrument, and must be gone before
  // HWD_Init opens them.
  instrument_->RemoveChannel(u"PWM1:");
  instrument_->RemoveChannel(u"FPG1:");
  EXPECT_EQ(HWD_Init(), RC_DEVICE);
  EXPECT_EQ(g_sDDC.usBaseSetup, 1);  // the steps after the failures ran
  EXPECT_EQ(g_ucRF_SwitchState, 2);
  EXPECT_FALSE(FPGA_HasChannel());
}

// Unlike a missing channel, a failing DDC write leaves the result at RC_OK.
TEST_F(HwdInit, BaseSetupFailureDoesNotCount) {
  PowerOn("[DDC]\nWriteFails = 1\n");
  EXPECT_EQ(HWD_Init(), RC_OK);
}

}  // namespace
