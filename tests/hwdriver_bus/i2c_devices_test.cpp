// The I2C layer and the small device drivers against the virtual parts.
#include <unistd.h>

#include <vector>

#include "hwdriver/dac.h"
#include "hwdriver/ds1631.h"
#include "hwdriver/io_expander.h"
#include "hwdriver/uart_bridge.h"
#include "instrument_fixture.h"
#include "sim/timebase.h"

namespace {

// A part that answers every read with fixed bytes.
class FixedReply : public sim::I2cDevice {
 public:
  // Writes are accepted and ignored, so the reply does not depend on the register selected.
  // Reading beyond the given bytes yields zeros.
  explicit FixedReply(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Write(const uint8_t*, size_t) override { return true; }
  bool Read(uint8_t* d, size_t n) override {
    for (size_t i = 0; i < n; ++i) d[i] = i < bytes_.size() ? bytes_[i] : 0;
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

using I2cDevicesTest = InstrumentTest;

// The first byte holds whole degrees as a signed number, the second the fraction in 256ths: 0x19
// 0x80 is 25 plus 128/256, or 25.5. 0x7FFF would be nearly 128 and is limited to 125.
TEST_F(I2cDevicesTest, TemperatureRegisterIsConvertedAndLimited) {
  struct Case {
    uint8_t hi, lo;
    float celsius;
  } cases[] = {{0x19, 0x80, 25.5f}, {0x7F, 0xFF, 125.0f}, {0xC9, 0x00, -55.0f}, {0xFF, 0x80, -0.5f}};
  for (const Case& c : cases) {
    // The fixed part takes the mainboard sensor's address, so the driver runs unchanged against
    // chosen register contents.
    inst_->Bus(2).Attach(0x4F, std::make_shared<FixedReply>(std::vector<uint8_t>{c.hi, c.lo}));
    float t = 0;
    ASSERT_EQ(DS1631_TempGet(sMainboardTemp.device, &t), RC_OK);
    EXPECT_FLOAT_EQ(t, c.celsius) << std::hex << int(c.hi) << " " << int(c.lo);
  }
}

TEST_F(I2cDevicesTest, SensorNeedsConfigurationAndStartBeforeItMeasures) {
  Set("Temperature.Mainboard", "31.3");
  float t = 0;
  ASSERT_EQ(DS1631_TempGet(sMainboardTemp.device, &t), RC_OK);
  EXPECT_FLOAT_EQ(t, -55.0f) << "the part's power-on value (-60 °C, limited)";
  ASSERT_EQ(DS1631_ConfigSet(sMainboardTemp.device, sMainboardTemp.param1, sMainboardTemp.param2), RC_OK);
  // Both resolution bits are set, which selects 12 bits and so steps of 1/16 degree, the tolerance
  // used below. The one-shot bit stays clear, so conversion goes on after a single start.
  EXPECT_EQ(inst_->MainboardTemp()->Configuration() & 0x0F, 0x0C);
  ASSERT_EQ(DS1631_Command(sMainboardTemp.device, DS1631_CMD_START_CONVERT), RC_OK);
  ASSERT_EQ(DS1631_TempGet(sMainboardTemp.device, &t), RC_OK);
  EXPECT_NEAR(t, 31.3f, 1.0f / 16);
}

// The transfer count shows that the command is checked before anything is sent.
TEST_F(I2cDevicesTest, UnknownSensorCommandIsRefusedWithoutBusTraffic) {
  const uint64_t before = inst_->Bus(2).TransferCount();
  EXPECT_EQ(DS1631_Command(sMainboardTemp.device, 0x55), RC_ARGUMENT);
  EXPECT_EQ(inst_->Bus(2).TransferCount(), before);
}

// In the direction register a 1 means input, so the driver inverts its argument: outputs 0x03
// become 0xFC. Setting the outputs changes only the masked bits, so 0xFF with mask 0x03 and value
// 0x02 becomes 0xFE.
TEST_F(I2cDevicesTest, ExpanderRegistersFollowReadModifyWrite) {
  auto exp = std::make_shared<sim::IoExpanderModel>(inst_->SharedState(), "test_expander");
  exp->SetInputs([] { return uint8_t{0xA0}; });
  inst_->Bus(3).Attach(0x20, exp);
  const tsI2C_DEVICES dev{3, 0x20};
  ASSERT_EQ(IOEXP_DirectionSet(dev, 0xFF, 0, 0x03), RC_OK);
  EXPECT_EQ(exp->Register(3), 0xFC) << "pins 0 and 1 outputs, the rest inputs";
  ASSERT_EQ(IOEXP_OutputSet(dev, 0x03, 0, 0x02), RC_OK);
  EXPECT_EQ(exp->Register(1), 0xFE);
  uint8_t in = 0;
  ASSERT_EQ(IOEXP_InputGet(dev, 0xF0, 0, &in), RC_OK);
  EXPECT_EQ(in, 0xA0);
  // The shift moves the masked result to the left, here from 0x02 to 0x08.
  ASSERT_EQ(IOEXP_InputGet(dev, 0x03, 2, &in), RC_OK);
  EXPECT_EQ(in, 0x02 << 2) << "output pins read their latch";
}

TEST_F(I2cDevicesTest, DacValueAndModeBytes) {
  auto dac = std::make_shared<sim::DacModel>(inst_->SharedState(), "test_dac");
  inst_->Bus(3).Attach(0x10, dac);
  ASSERT_EQ(DAC_ValueSet({3, 0x10}, 512), RC_OK);
  ASSERT_EQ(DAC_ModeSet({3, 0x10}, 2), RC_OK);
  EXPECT_EQ(dac->Value(), 512);
  EXPECT_EQ(dac->Mode(), 2);
  // The journal checks the bytes on the bus besides the decoded state: one packet of two bytes for
  // the value and one of a single byte for the mode.
  const auto journal = inst_->Bus(3).Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].written, (std::vector<uint8_t>{0xC8, 0x00}));
  EXPECT_EQ(journal[1].written, (std::vector<uint8_t>{0x48}));
}

TEST_F(I2cDevicesTest, MissingOrFailingDeviceGivesDeviceErrorAndLastError) {
  struct Case {
    bool busError;
    int32_t packetResult;
  } cases[] = {{false, -7}, {true, -5}};
  // The order of the cases matters. The first needs address 0x33 to be empty, and the part
  // attached for the second stays on the bus.
  for (const Case& c : cases) {
    const tsI2C_DEVICES dev{2, 0x33};
    if (c.busError) {
      inst_->Bus(2).Attach(0x33, std::make_shared<FixedReply>(std::vector<uint8_t>{1}));
      inst_->Bus(2).InjectFault(0x33, sim::I2cFault::BusError);
    }
    const uint8_t cmd = 0;
    uint8_t v = 0;
    // Starting both results at 0 makes the -1 for the unstarted read distinguishable.
    int32_t wr = 0, rr = 0;
    EXPECT_EQ(I2C_WriteRead(dev, &cmd, 1, &wr, &v, 1, &rr), RC_DEVICE);
    EXPECT_EQ(wr, c.packetResult);
    EXPECT_EQ(rr, -1) << "the read packet never started";
    EXPECT_EQ(I2C_GetLastError(2), I2C_LASTERR_WRITEREAD);
    EXPECT_EQ(IOEXP_InputGet(dev, 0xFF, 0, &v), RC_DEVICE);
    float t;
    EXPECT_EQ(DS1631_TempGet(dev, &t), RC_DEVICE);
  }
}

// A bus number outside the range is an argument error, whereas a valid but closed bus is a device
// error. The last error tells which operation failed, so it is checked after each kind of call.
TEST_F(I2cDevicesTest, ClosedBusAndBadArgumentsAreRefused) {
  I2C_DeInit(1);
  uint8_t b = 0;
  EXPECT_EQ(I2C_Write({1, 0x4D}, &b, 1, nullptr), RC_DEVICE);
  EXPECT_EQ(I2C_GetLastError(1), I2C_LASTERR_WRITE);
  EXPECT_EQ(I2C_Write({4, 0x4D}, &b, 1, nullptr), RC_ARGUMENT);
  EXPECT_EQ(I2C_Init(0), RC_ARGUMENT);
  EXPECT_EQ(I2C_SetFrequency(1, 100000), RC_DEVICE);
  EXPECT_EQ(I2C_GetLastError(1), I2C_LASTERR_FREQUENCY);
  // With its channel gone, the closed bus cannot be opened again.
  inst_->RemoveChannel(u"I2C1:");
  EXPECT_EQ(I2C_Init(1), RC_DEVICE);
  EXPECT_EQ(I2C_GetLastError(1), I2C_LASTERR_OPEN);
}

TEST_F(I2cDevicesTest, BusTimeFollowsFrequency) {
  const uint8_t poll[2] = {0, 0};
  for (uint32_t hz : {100000u, 300000u}) {
    ASSERT_EQ(I2C_SetFrequency(2, hz), RC_OK);
    const uint64_t before = clock_.MonotonicMs() * 1000;
    const uint64_t start = sim::NowMicros();
    // The packet holds just an address, so it starts no write cycle and the part acknowledges all
    // 100 in a row. At 100 kHz the 29 bit times take 290 microseconds, at 300 kHz about 97.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(I2C_Write(sCpuModuleEeprom.device, poll, 2, nullptr), RC_OK);
    const double perTransfer = double(sim::NowMicros() - start) / 100;
    EXPECT_NEAR(perTransfer, 29.0 * 1e6 / hz, 1.0) << hz;  // 3 bytes x 9 bits + start + stop
    EXPECT_GE(clock_.MonotonicMs() * 1000, before);
  }
}

TEST_F(I2cDevicesTest, BridgeInitLeavesTheDocumentedRegisters) {
  ASSERT_EQ(BRIDGE_Init(), RC_OK) << "the reset write is never acknowledged but counts as success";
  auto bridge = inst_->Bridge();
  EXPECT_EQ(bridge->Resets(), 1u);
  EXPECT_EQ(bridge->Register(2), 0x01);
  EXPECT_EQ(bridge->Register(3), 0x03) << "divisor latch closed again";
  EXPECT_EQ(bridge->Divisor(), 48);
  EXPECT_EQ(bridge->Register(10), 0xC0);
  // Three transfers pass before the fault begins. Only the reset may go unacknowledged; the same
  // failure later in the sequence is reported.
  inst_->Bus(1).InjectFault(0x4D, sim::I2cFault::NoAck, 3);
  EXPECT_EQ(BRIDGE_Init(), RC_DEVICE) << "a failing divisor read stops the sequence";
}

}  // namespace
