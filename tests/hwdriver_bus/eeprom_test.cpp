// EEPROM byte access, page splitting, acknowledge polling and the records.
#include "hwdriver/eeprom.h"

#include <cstring>
#include <vector>

#include "common/global_parameters.h"
#include "hwdriver/checksum.h"
#include "hwdriver/eeprom_records.h"
#include "instrument_fixture.h"
#include "platform/text/text.h"
#include "sim/timebase.h"

namespace {

class EepromTest : public InstrumentTest {
 protected:
  std::shared_ptr<sim::EepromModel> Cpu() { return inst_->Eeprom(sim::EepromId::CpuModule); }
  // Reads the model's memory directly, so written data is checked independently of EEPROM_Read and
  // leaves no entry in the bus journal.
  std::vector<uint8_t> Peek(size_t at, size_t n) {
    std::vector<uint8_t> v(n);
    Cpu()->Peek(at, v.data(), n);
    return v;
  }
};

// Pages are 32 bytes. From address 30, 2 bytes fill the first page, 32 fill the next, and 6 remain
// at 64 to 69. Each chunk starts a write cycle of its own, and the next one has to wait for it.
TEST_F(EepromTest, WriteIsSplitAtPagesAndPolledAfterEveryChunk) {
  std::vector<uint8_t> data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  inst_->Bus(2).ClearJournal();
  const uint64_t start = sim::NowMicros();
  ASSERT_EQ(EEPROM_Write(&sCpuModuleEeprom, 30, data.data(), 40), RC_OK);
  EXPECT_EQ(Peek(30, 40), data);
  std::vector<size_t> chunks;
  // A packet starts with two address bytes. Polls carry nothing more, so only longer packets are
  // data chunks, and 2 is subtracted to get their payload.
  for (const auto& r : inst_->Bus(2).Journal())
    if (r.written.size() > 2) chunks.push_back(r.written.size() - 2);
  EXPECT_EQ(chunks, (std::vector<size_t>{2, 32, 6}));
  EXPECT_EQ(Cpu()->CompletedWriteCycles(), 3u);
  EXPECT_GE(sim::NowMicros() - start, 3 * 5000u) << "each chunk waited out its write cycle";
  EXPECT_GT(EEPROM_LastWritePolls(), 3u);
  std::vector<uint8_t> back(40);
  ASSERT_EQ(EEPROM_Read(&sCpuModuleEeprom, 30, 40, back.data(), 40), RC_OK);
  EXPECT_EQ(back, data);
}

TEST_F(EepromTest, UnsplitPageWriteWrapsLikeThePart) {
  // The part itself: 4 bytes written at 2046 without splitting land at the
  // page's last two bytes and then at its start (2016).
  const uint8_t packet[6] = {0x07, 0xFE, 0xA1, 0xA2, 0xA3, 0xA4};
  // I2C_Write is used because EEPROM_Write would split the packet at the page end. It also does
  // not wait for the write cycle, which is why the next packet is refused.
  ASSERT_EQ(I2C_Write(sCpuModuleEeprom.device, packet, 6, nullptr), RC_OK);
  EXPECT_EQ(Peek(2046, 2), (std::vector<uint8_t>{0xA1, 0xA2}));
  EXPECT_EQ(Peek(2016, 2), (std::vector<uint8_t>{0xA3, 0xA4}));
  EXPECT_EQ(Peek(2048, 2), (std::vector<uint8_t>{0xFF, 0xFF})) << "the next page is untouched";
  int32_t result = 0;
  EXPECT_EQ(I2C_Write(sCpuModuleEeprom.device, packet, 2, &result), RC_DEVICE) << "busy in its write cycle";
  EXPECT_EQ(result, -7);
}

TEST_F(EepromTest, RangeAndSizeViolationsTouchNothing) {
  // 4090 plus 8 ends at 4098, past the 4096 bytes. 0xFFFFFFF0 plus 0x20 wraps to 0x10 in 32 bits,
  // so a check of the plain sum would let it through. The last case asks for 9 bytes with a buffer
  // of 8.
  struct Case {
    uint32_t address, length, bufferSize;
  } cases[] = {{0, 0, 8}, {5, 0, 8}, {4090, 8, 8}, {4096, 1, 8}, {0xFFFFFFF0u, 0x20, 64}, {0, 9, 8}};
  uint8_t buf[64] = {};
  for (const Case& c : cases) {
    const uint64_t before = inst_->Bus(2).TransferCount();
    EXPECT_EQ(EEPROM_Read(&sCpuModuleEeprom, c.address, c.length, buf, c.bufferSize), RC_ARGUMENT)
        << c.address;
    // EEPROM_Write takes no buffer size, so the case with the short buffer applies to reading
    // only; as a write its range would be valid.
    if (c.length <= c.bufferSize)
      EXPECT_EQ(EEPROM_Write(&sCpuModuleEeprom, c.address, buf, c.length), RC_ARGUMENT) << c.address;
    EXPECT_EQ(inst_->Bus(2).TransferCount(), before);
  }
  EXPECT_EQ(EEPROM_Read(&sCpuModuleEeprom, 4088, 8, buf, 8), RC_OK) << "ending at 4095 is fine";
}

// A missing acknowledge while polling means the part is still busy, so it is retried until the
// time is up. A bus error ends the polling at once. If the data packet itself is not acknowledged,
// the result is RC_DEVICE and no time-out.
TEST_F(EepromTest, PollingFailuresAreTimeoutOrDevice) {
  const uint8_t d[4] = {1, 2, 3, 4};
  // The write goes in, then the part never answers again.
  inst_->Bus(2).InjectFault(0x52, sim::I2cFault::NoAck, 1);
  EXPECT_EQ(EEPROM_Write(&sCpuModuleEeprom, 100, d, 4), RC_TIMEOUT);
  EXPECT_EQ(EEPROM_LastWritePolls() % 100, 0u) << "time tested only every 100 attempts";
  inst_->Bus(2).InjectFault(0x52, sim::I2cFault::BusError, 1);
  EXPECT_EQ(EEPROM_Write(&sCpuModuleEeprom, 100, d, 4), RC_DEVICE);
  // Without a count the fault applies from the first transfer on; with 1, as above, one transfer
  // still gets through.
  inst_->Bus(2).InjectFault(0x52, sim::I2cFault::NoAck);
  uint8_t b[4];
  EXPECT_EQ(EEPROM_Write(&sCpuModuleEeprom, 100, d, 4), RC_DEVICE);
  EXPECT_EQ(EEPROM_Read(&sCpuModuleEeprom, 100, 4, b, 4), RC_DEVICE);
}

// The three trailing 0xFF bytes do not count, and fewer than four bytes give 0. The sum wraps at
// 32 bits: 0xFFFFFFFF plus 2 is 1, and adding 0x80000000 gives 0x80000001.
TEST(Checksum32, SumsWholeWordsOnly) {
  const uint8_t d[7] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(CalcChecksum32(d, 7), 1u);
  const uint32_t w[3] = {0xFFFFFFFFu, 2, 0x80000000u};
  EXPECT_EQ(CalcChecksum32(w, 12), 0x80000001u);
  std::vector<uint32_t> many(1001, 3);
  EXPECT_EQ(CalcChecksum32(many.data(), 4004), 3003u);
  EXPECT_EQ(CalcChecksum32(many.data(), 3), 0u);
}

// The vector loop against a word-by-word sum at every alignment and every
// length around its block sizes (and the tail after them).
TEST(Checksum32, VectorLoopMatchesAPlainSumAtAnyAlignment) {
  // The spare bytes leave room for the largest offset, 3, at the full length of 4096.
  std::vector<uint8_t> bytes(4096 + 8);
  uint32_t x = 12345;
  // A fixed start value makes the bytes the same on every run, so a mismatch can be reproduced.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (size_t offset = 0; offset < 4; ++offset) {
    for (uint32_t length : {0u, 4u, 63u, 64u, 255u, 256u, 257u, 260u, 511u, 1024u, 1027u, 4096u}) {
      uint32_t plain = 0;
      for (uint32_t i = 0; i + 4 <= length; i += 4) {
        uint32_t w;
        // Copied with memcpy because the word may start at an odd address.
        std::memcpy(&w, bytes.data() + offset + i, 4);
        plain += w;
      }
      EXPECT_EQ(CalcChecksum32(bytes.data() + offset, length), plain)
          << "offset " << offset << " length " << length;
    }
  }
}

// A record is the value followed by its bitwise complement, so 1 is stored as 01 00 00 00 FE FF FF
// FF. All three stores share this form, 16 bytes apart.
TEST_F(EepromTest, StoreChecksumRecords) {
  struct Store {
    eReturnCode (*write)(uint32_t);
    eReturnCode (*read)(uint32_t*);
    eReturnCode (*clear)();
    uint32_t address;
  } stores[] = {
      {EEPROM_WriteDataloggerChecksum, EEPROM_ReadDataloggerChecksum, EEPROM_ClearDataloggerChecksum, 0},
      {EEPROM_WriteDemodWaveChecksum, EEPROM_ReadDemodWaveChecksum, EEPROM_ClearDemodWaveChecksum, 16},
      {EEPROM_WriteScreenshotChecksum, EEPROM_ReadScreenshotChecksum, EEPROM_ClearScreenshotChecksum, 32},
  };
  for (const Store& s : stores) {
    uint32_t v = 99;
    ASSERT_EQ(s.write(1), RC_OK);
    EXPECT_EQ(Peek(s.address, 8), (std::vector<uint8_t>{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(s.read(&v), RC_OK);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(s.clear(), RC_OK);
    EXPECT_EQ(s.read(&v), RC_CHECKSUM);
    EXPECT_EQ(v, 0u);
    // Writing 0 succeeds, yet it reads back like a cleared record. A checksum of 0 therefore
    // cannot be told from none.
    ASSERT_EQ(s.write(0), RC_OK);
    v = 5;
    EXPECT_EQ(s.read(&v), RC_CHECKSUM);
    EXPECT_EQ(v, 0u);
  }
  EXPECT_EQ(Peek(8, 8), std::vector<uint8_t>(8, 0xFF)) << "the records stay within their 8 bytes";
  inst_->Bus(2).InjectFault(0x52, sim::I2cFault::NoAck);
  uint32_t v = 7;
  EXPECT_EQ(EEPROM_ReadScreenshotChecksum(&v), RC_DEVICE);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(EEPROM_WriteDemodWaveChecksum(3), RC_DEVICE);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("EEPROM read screenshot checksum failed"), std::string::npos);
  EXPECT_NE(trace.find("EEPROM write demod wave checksum failed"), std::string::npos);
}

TEST_F(EepromTest, FactoryIdentityAndBatteryTypeAreValid) {
  sDEVICE_IDENTITY id;
  // The fill pattern exposes fields the read does not set.
  std::memset(&id, 0xAB, sizeof id);
  EXPECT_EQ(DL_ReadDevConfFromEEprom(&id), RC_OK);
  EXPECT_EQ(plat::WString(plat::FieldView(id.wstrProductIdentifier)), u"KMW6");
  EXPECT_EQ(plat::WString(plat::FieldView(id.wstrSerialNo)), u"101234");
  EXPECT_EQ(id.sCalDueDate.year, 2026);
  EXPECT_EQ(plat::WString(plat::FieldView(id.wstrFirmwareVersion)),
            plat::WString(plat::FieldView(g_wstrFIRMWARE_VERSION)));
  char16_t battery[31];
  EXPECT_EQ(DL_GetBatteryTypeId(battery), RC_OK);
  EXPECT_EQ(plat::WString(battery), u"5108_42_07");
}

// An erased part counts as holding no record, while changed content under an intact header is a
// checksum error. In both cases the caller gets defaults instead of the bytes that were read.
TEST_F(EepromTest, InvalidRecordsGiveDefaults) {
  struct Case {
    const char* what;
    void (*spoil)(sim::EepromModel&);
    eReturnCode identity, battery;
  } cases[] = {
      {"erased", [](sim::EepromModel& e) { e.Fill(0xFF); }, RC_NOT_VALID, RC_NOT_VALID},
      {"corrupted",
       [](sim::EepromModel& e) {
         const uint8_t x[2] = {0x55, 0x55};
         // The identity data starts at 192 and the battery identifier at 1344; both are hit inside
         // their payload.
         e.Poke(192 + 40, x, 2);
         e.Poke(1344 + 4, x, 2);
       },
       RC_CHECKSUM, RC_CHECKSUM},
  };
  for (const Case& c : cases) {
    // The whole image is restored first, since otherwise the second case would still see the
    // erased part.
    Cpu()->Poke(0, sim::FactoryCpuEepromImage().data(), 4096);
    c.spoil(*Cpu());
    sDEVICE_IDENTITY id;
    std::memset(&id, 0xAB, sizeof id);
    EXPECT_EQ(DL_ReadDevConfFromEEprom(&id), c.identity) << c.what;
    EXPECT_EQ(id.wstrProductIdentifier[0], 0) << c.what;
    EXPECT_EQ(id.sCalDate.day, 1);
    EXPECT_EQ(id.sCalDueDate.month, 1);
    EXPECT_EQ(id.sCalDueDate.year, 0);
    for (uint8_t b : id.abReserved0) EXPECT_EQ(b, 0);
    EXPECT_EQ(id.sFirmwareDate.year, g_sFIRMWARE_DATE.year) << "derived fields refreshed";
    char16_t battery[31];
    std::memset(battery, 0x41, sizeof battery);
    // The default equals the factory identifier, so only the return code tells a fallback from a
    // valid record.
    EXPECT_EQ(DL_GetBatteryTypeId(battery), c.battery) << c.what;
    EXPECT_EQ(plat::WString(battery), u"5108_42_07");
  }
}

TEST_F(EepromTest, IdentityRoundTripKeepsReservedBytesAndIgnoresTheLastTwo) {
  sDEVICE_IDENTITY id;
  ASSERT_EQ(DL_ReadDevConfFromEEprom(&id), RC_OK);
  for (size_t i = 0; i < sizeof id.abReserved0; ++i) id.abReserved0[i] = static_cast<uint8_t>(i * 7);
  plat::CopyBounded(id.wstrSerialNo, 16, u"999888");
  ASSERT_EQ(DL_WriteDevConfToEEprom(&id), RC_OK);
  sDEVICE_IDENTITY back;
  ASSERT_EQ(DL_ReadDevConfFromEEprom(&back), RC_OK);
  // The whole structure is compared, so reserved bytes must survive too. The derived fields match
  // because id itself came from a read.
  EXPECT_EQ(std::memcmp(&back, &id, sizeof id), 0);
  const uint8_t x[2] = {0x12, 0x34};
  Cpu()->Poke(192 + 316, x, 2);
  EXPECT_EQ(DL_ReadDevConfFromEEprom(&back), RC_OK) << "bytes 316-317 are outside the checksum";
}

// The header at 1312 needs a matching checksum at offset 4, or the default would be returned
// instead. Of the 31 characters 30 are kept, since the field's last place is needed for the
// terminator.
TEST_F(EepromTest, UnterminatedBatteryIdentifierIsCutToItsField) {
  std::vector<uint8_t> id(62, 0x41);  // 31 x 'A', no terminator
  Cpu()->Poke(1344, id.data(), 62);
  uint8_t header[32] = {1};
  const uint32_t sum = CalcChecksum32(id.data(), 62);
  std::memcpy(header + 4, &sum, 4);
  Cpu()->Poke(1312, header, 32);
  char16_t buffer[32];
  // One unit more than the field holds, as a guard against writing past its end.
  buffer[31] = u'Z';
  EXPECT_EQ(DL_GetBatteryTypeId(buffer), RC_OK);
  EXPECT_EQ(plat::WStrLen(buffer, 31), 30u);
  EXPECT_EQ(buffer[31], u'Z') << "nothing written past the 31 code units";
}

}  // namespace
