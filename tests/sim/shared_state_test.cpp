// The virtual instrument's shared state, scenarios and power cycles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/kernel/clock.h"
#include "sim/bus_time.h"
#include "sim/factory_hw.h"
#include "sim/firmware_journal.h"
#include "sim/instrument.h"
#include "sim/power_switch.h"
#include "sim/scenario.h"
#include "sim/timebase.h"
#include "tests/support/temp_device_root.h"

namespace {

// Gives each test its own folder with factory hardware and a clock that the test moves by hand.
// The members are built before SetUp runs, so root_ is ready when the hardware is laid out.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp keeps the test body from running on a half-made folder.
    ASSERT_TRUE(sim::LayOutFactoryHardware(root_, false, &error)) << error;
  }
  std::filesystem::path Write(const std::string& text) {
    const auto p = root_ / "test_scenario.ini";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // path is returned. A second call replaces the first file.
    std::ofstream(p) << text;
    return p;
  }
  // Declared ahead of scoped_, which is built from it and so is destroyed first.
  plat::VirtualClock clock_{1000};
  plat::ScopedClock scoped_{clock_};
  ulmix_test::TempFolder folder_{"ulmix-sim"};
  const std::filesystem::path root_ = folder_.Path();
};

TEST_F(SimTest, TwoInstrumentsShareEepromAndPinsAndSurvivePowerCycles) {
  std::string error;
  // Two objects in one process play the shell and the firmware. They are given the same folder,
  // and through it they find the same state.
  auto shell = sim::Instrument::Create(root_, &error);
  auto firmware = sim::Instrument::Create(root_, &error);
  ASSERT_TRUE(shell && firmware) << error;
  const uint8_t b = 0x42;
  shell->Eeprom(sim::EepromId::Mainboard)->Poke(7, &b, 1);
  shell->Gpio().Set(0, 25, 1);
  // Starts at a value other than the one expected, so the 0x42 has to come from the read.
  uint8_t got = 0;
  firmware->Eeprom(sim::EepromId::Mainboard)->Peek(7, &got, 1);
  EXPECT_EQ(got, 0x42);
  EXPECT_EQ(firmware->Gpio().Get(0, 25), 1u);
  EXPECT_EQ(std::filesystem::file_size(root_ / "hw" / "eeprom_mainboard.bin"), 4096u);

  auto bridge = shell->Bridge();
  // The register number sits above the low three bits: 2 << 3 is 0x10, so the bytes 0x10 0x01 put
  // 1 into register 2. The temporary vector lives until the call is over.
  bridge->Write(std::vector<uint8_t>{2 << 3, 0x01}.data(), 2);
  EXPECT_EQ(firmware->Bridge()->Register(2), 0x01) << "registers are shared while powered";
  // Both objects stay in use across the power cycle, so the firmware's must notice the reset
  // without being created again.
  ASSERT_TRUE(sim::PowerOnInstrument(root_, {}, &error)) << error;
  EXPECT_EQ(firmware->Bridge()->Register(2), 0x00) << "a power cycle resets the parts";
  firmware->Eeprom(sim::EepromId::Mainboard)->Peek(7, &got, 1);
  EXPECT_EQ(got, 0x42) << "the EEPROM keeps its contents";
}

// The bus time is the instrument time the transfers made pass, whichever
// process's models ran them: a transfer right after another starts where
// that one ended, so it counts only what it added; a power cycle starts the
// count again, and a firmware start keeps the count it saw.
TEST_F(SimTest, BusTimeCountsWhatTransfersWaitedInEveryProcess) {
  std::string error;
  ASSERT_TRUE(sim::PowerOnInstrument(root_, {}, &error)) << error;
  auto shell = sim::Instrument::Create(root_, &error);
  auto firmware = sim::Instrument::Create(root_, &error);
  ASSERT_TRUE(shell && firmware) << error;
  uint8_t command = 0xAA, data[2] = {};  // read temperature
  int32_t results[2] = {};
  // One transfer of two packets to the same address: the command byte goes out, then two bytes
  // come back.
  plat::devio::i2c::Packet read[2] = {};
  read[0].address = 0x4F, read[0].direction = plat::devio::i2c::kDirectionWrite, read[0].length = 1;
  read[0].data = &command, read[0].result = &results[0];
  read[1].address = 0x4F, read[1].direction = plat::devio::i2c::kDirectionRead, read[1].length = 2;
  read[1].data = data, read[1].result = &results[1];
  // At 100 kHz a bit takes 10 microseconds. The bit count comes from the bus's own function, so
  // this test pins how times add up and not the length of a transfer.
  const uint64_t bitMicros = sim::I2cBus::BitsOf(read, 2) * 10;  // 100 kHz
  EXPECT_EQ(sim::ReadBusTime(root_).micros, 0u);

  uint64_t waited = 0;
  // Measures a transfer by how far it moves the clock. ASSERT returns from the lambda only, not
  // from the test.
  auto transfer = [&](sim::Instrument& in) {
    const uint64_t before = sim::NowMicros();
    ASSERT_TRUE(in.Bus(2).Transfer(read, 2));
    waited += sim::NowMicros() - before;
  };
  transfer(*shell);
  EXPECT_EQ(sim::ReadBusTime(root_).micros, bitMicros);
  sim::WaitMicros(100);  // a polling loop's short pause: the next one is back to back
  transfer(*shell);
  // The second transfer starts where the first one ended, so the pause is part of its time. If
  // bitMicros were 300, the waits would be 300 and 200, together 500.
  EXPECT_EQ(waited, 2 * bitMicros - 100);
  transfer(*firmware);
  const sim::BusTime t = sim::ReadBusTime(root_);
  // No pause came before the firmware's transfer, so it adds a full bitMicros to the count the
  // shell began.
  EXPECT_EQ(t.micros, waited);
  EXPECT_EQ(t.transfers, 3u);

  sim::FirmwareStart start;
  start.number = 1;
  start.startedMicros = sim::NowMicros();
  start.busMicros = t.micros;
  // The leading blank is deliberate test data: it must survive the journal, as checked below.
  start.commandLine = " 0,0,0";
  ASSERT_TRUE(sim::AppendStart(root_, start));
  // Append mode keeps the entry just written. This line has no bus time field, and reading must
  // take that as 0 without losing the rest of the line.
  std::ofstream(sim::JournalPath(root_), std::ios::app)
      << "start=2 exit=0 at_us=5 program=\\A.exe cmdline= x\n";
  const std::vector<sim::FirmwareStart> starts = sim::ReadStarts(root_);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].busMicros, t.micros);
  EXPECT_EQ(starts[0].commandLine, " 0,0,0");
  EXPECT_EQ(starts[1].busMicros, 0u) << "a line of a journal without the bus time";
  EXPECT_EQ(starts[1].program, "\\A.exe");

  ASSERT_TRUE(sim::PowerOnInstrument(root_, {}, &error)) << error;
  EXPECT_EQ(sim::ReadBusTime(root_).transfers, 0u) << "a power cycle starts the count again";
}

TEST_F(SimTest, ScenarioSetsInputsFaultsAndTimedChanges) {
  const auto file = Write(
      "[Battery]\nVoltage=7.0\n[Charger]\nConnected=0\n[Accessory]\nCable=1\n"
      "[Faults]\nNoAck=2:0x21\nEraseEeprom=cpu\nAdcFail=ADC_V_MEAS4\n"
      "[At 1500]\nCharger.Connected=1\n[FPGA]\nDownloadStatus=2\n");
  std::string error;
  ASSERT_TRUE(sim::PowerOnInstrument(root_, file, &error)) << error;
  auto inst = sim::Instrument::Create(root_, &error);
  ASSERT_TRUE(inst) << error;
  // [FPGA] settings are kept as text under their section and key.
  EXPECT_EQ(inst->ScenarioInForce().other.at("FPGA").at("DownloadStatus"), "2");
  uint16_t raw = 0;
  // ADC_V_MEAS4 is channel 9. The fault must stay there: channel 8, the battery, still reads.
  EXPECT_FALSE(inst->Adc().Read(9, &raw));
  ASSERT_TRUE(inst->Adc().Read(8, &raw));
  // Turns the count back into battery volts. 7.0 V is about 1.306 V at the pin, or 581 of 1023
  // counts. One count is worth about 0.012 V, so the tolerance covers the rounding.
  EXPECT_NEAR(raw * 2.3 / 1023 * 5.36, 7.0, 0.02);
  uint8_t cpu = 0;
  inst->Eeprom(sim::EepromId::CpuModule)->Peek(160, &cpu, 1);
  EXPECT_EQ(cpu, 0xFF);
  // Only the cable was plugged in by the scenario, so its EEPROM answers and the antenna's does
  // not.
  EXPECT_TRUE(inst->Eeprom(sim::EepromId::Cable)->Acknowledges(sim::NowMicros()));
  EXPECT_FALSE(inst->Eeprom(sim::EepromId::Antenna)->Acknowledges(sim::NowMicros()));
  plat::devio::i2c::Packet p{};
  uint8_t cmd = 'A';
  int32_t result = 0;
  p.address = 0x21;
  p.direction = plat::devio::i2c::kDirectionWrite;
  p.length = 1;
  p.data = &cmd;
  p.result = &result;
  EXPECT_FALSE(inst->Bus(2).Transfer(&p, 1));
  // The failure is reported in the packet as well as by the return value. result started at 0, so
  // the transfer must have written it.
  EXPECT_EQ(result, -7);

  const auto& pwrExt = *sim::FindPin("PWR_EXT");
  // The pin is low when external power is present: 1 without the charger, 0 with it.
  EXPECT_EQ(inst->Gpio().Get(pwrExt.bank, pwrExt.pin), 1u);
  clock_.Advance(1600);
  // Called after the clock has passed the 1500 ms of the change, to put the due change into force.
  inst->ApplyDueEvents();
  EXPECT_EQ(inst->Gpio().Get(pwrExt.bank, pwrExt.pin), 0u) << "the charger arrived at 1500 ms";
}

TEST_F(SimTest, DischargeAndPowerOffKey) {
  std::string error;
  ASSERT_TRUE(sim::PowerOnInstrument(root_, Write("[Battery]\nVoltage=8.0\nDischargePerHour=1.0\n"), &error));
  auto inst = sim::Instrument::Create(root_, &error);
  clock_.Advance(30 * 60 * 1000);
  // Half an hour at 1.0 V per hour takes 8.0 V down to 7.5 V. PinVolts is not rounded to ADC
  // counts, so the tolerance can be far tighter than one count.
  EXPECT_NEAR(inst->Adc().PinVolts(8) * sim::kBatteryDivider, 7.5f, 0.001f);
  // Shows that the discharge left the instrument on, so the later change is due to the key.
  EXPECT_FALSE(sim::InstrumentIsOff(root_));
  inst->KeyEvent(plat::devio::kVirtualKeyPowerOff, plat::devio::kKeyEventSilent);
  EXPECT_FALSE(sim::InstrumentIsOff(root_)) << "the key acts on release";
  inst->KeyEvent(plat::devio::kVirtualKeyPowerOff,
                 plat::devio::kKeyEventSilent | plat::devio::kKeyEventKeyUp);
  EXPECT_TRUE(sim::InstrumentIsOff(root_));
}

}  // namespace
