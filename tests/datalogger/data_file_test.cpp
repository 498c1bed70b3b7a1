// Data files: the compressed encoding, read failures, and writes that fail.
#include "datalogger/data_file.h"

#include <cstring>

#include "datalogger/file_time.h"
#include "datalogger/le_bytes.h"
#include "store_fixture.h"

namespace {

// Checks the compressed block encoding, the reading and writing of data files, and the time
// conversion used with them. Encoded data is a sequence of 8-byte block headers: a 'B' block is
// followed by its literal bytes, while a 'C' block stands for a run of one fill byte and carries
// no data. The file tests pass an sDL_FILE with a path, a type and a borrowed buffer to the
// writers and the reader, or place handmade bytes on the volume to provoke a given error code. The
// in-place and whole-file writers go through the same checks.
struct Block {
  char kind;
  uint32_t count;
  bool operator==(const Block&) const = default;
};

// Reduces an encoding to its kinds and counts by jumping from header to header. For a literal
// block of 32 and a run of 100 the steps are 40 and 8 bytes, 48 in all.
std::vector<Block> Blocks(const std::vector<uint8_t>& encoded) {
  std::vector<Block> out;
  size_t i = 0;
  while (i + 8 <= encoded.size()) {
    const uint32_t count = LoadLe32(&encoded[i + 4]);
    out.push_back({static_cast<char>(encoded[i]), count});
    i += 8 + (encoded[i] == 'B' ? count : 0);
  }
  // Trailing bytes leave the position short of the end, and a literal count that is too large
  // pushes it past the end; both fail here.
  EXPECT_EQ(i, encoded.size());
  return out;
}

// The prefix counts up from 1 and wraps at 256, so neighbouring bytes differ and it contains no
// runs.
std::vector<uint8_t> PrefixThenZeros(uint32_t prefix, uint32_t zeros) {
  std::vector<uint8_t> d(prefix + zeros, 0);
  for (uint32_t i = 0; i < prefix; ++i) d[i] = static_cast<uint8_t>(i + 1);
  return d;
}

}  // namespace

TEST(Compress, BlocksForRunsAndLiterals) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    uint32_t prefix, minRun;
    std::vector<Block> blocks;
  };
  std::vector<uint8_t> mixed(300, 7);
  for (int i = 0; i < 10; ++i) mixed[i] = static_cast<uint8_t>(i);  // literals
  // This gives 10 literals, 190 sevens, 3 nines and 97 sevens. The nines are too few for a run of
  // their own and become a literal block between two runs.
  for (int i = 200; i < 203; ++i) mixed[i] = 9;                     // short break
  // The prefix is stored as literals even when it holds a run. A later run shorter than the
  // minimum joins the literals before it, so 32 and 50 bytes make one block of 82. A prefix of 200
  // on 100 bytes does not force literals: the zeros still become a run.
  const Case cases[] = {
      {"100 zeros after prefix", PrefixThenZeros(32, 100), 32, 64, {{'B', 32}, {'C', 100}}},
      {"50 zeros: too short a run", PrefixThenZeros(32, 50), 32, 64, {{'B', 82}}},
      {"prefix larger than data", PrefixThenZeros(0, 100), 200, 64, {{'C', 100}}},
      {"prefix is not searched for runs", std::vector<uint8_t>(100, 0), 90, 4, {{'B', 90}, {'C', 10}}},
      {"runs split around a short break", mixed, 0, 64, {{'B', 10}, {'C', 190}, {'B', 3}, {'C', 97}}},
      {"empty", {}, 0, 4, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    DL_Compress(c.data.data(), static_cast<uint32_t>(c.data.size()), c.prefix, c.minRun, out);
    EXPECT_EQ(Blocks(out), c.blocks) << c.what;
  }
}

class DataFileTest : public StoreTest {
 protected:
  // whole: written beside and renamed into place (DL_WriteFileWhole).
  eReturnCode Write(const std::u16string& path, std::vector<uint8_t>& data, bool compressed,
                    uint32_t type = 1, bool whole = false) {
    sDL_FILE f;
    plat::CopyBounded(f.path, kDL_PATH_CHARS, path);
    f.header.type = type;
    // The file structure points into the caller's vector, which must outlive the call. When
    // writing, the capacity is the number of bytes to store.
    f.data = data.data();
    f.capacity = static_cast<uint32_t>(data.size());
    // The fields run year, month, day of week, day, hour, minute, second, millisecond, so the
    // minute checked after reading back is 8.
    f.creationTime = plat::SystemTime{2023, 5, 1, 6, 7, 8, 9, 0};
    if (whole) return DL_WriteFileWhole(f, compressed, 32, 64);
    return compressed ? DL_WriteFileCompressed(f, 32, 64) : DL_WriteFile(f);
  }
  eReturnCode Read(const std::u16string& path, std::vector<uint8_t>& into, uint32_t type = 0,
                   bool allowShort = false, sDL_FILE* out = nullptr) {
    sDL_FILE f;
    plat::CopyBounded(f.path, kDL_PATH_CHARS, path);
    // Type 0 accepts a file of any type; another value must equal the type in the header.
    f.header.type = type;
    f.data = into.data();
    f.capacity = static_cast<uint32_t>(into.size());
    const eReturnCode rc = DL_ReadFile(f, false, allowShort);
    // The structure is copied on failure too, and its data pointer still refers to the caller's
    // buffer.
    if (out) *out = f;
    return rc;
  }
  // Bypasses the data file writers, so a test can store headers and lengths that contradict each
  // other.
  void PutRaw(const std::u16string& path, const std::string& bytes) {
    auto file = plat::fs::File::Open(path, plat::fs::kWrite, plat::fs::Disposition::CreateAlways);
    ASSERT_TRUE(file);
    uint32_t done = 0;
    ASSERT_TRUE(file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &done));
  }
  // Builds the header from the structure's own memory layout. Fields not set here stay zero, and a
  // magic of 0 marks plain data.
  static std::string Header(uint32_t type, uint32_t checksum, uint32_t length, bool compressed) {
    sDL_FILE_HEADER h{};
    h.type = type;
    h.checksum = checksum;
    h.length = length;
    h.magic = compressed ? kDL_COMPRESSED_MAGIC : 0;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
  }
  // Returns the 8-byte block header alone; a literal block needs its bytes appended by the caller.
  static std::string BlockBytes(char kind, uint8_t fill, uint32_t count) {
    sDL_BLOCK_HEADER b{static_cast<uint8_t>(kind), fill, {0, 0}, count};
    return std::string(reinterpret_cast<const char*>(&b), sizeof b);
  }
};

TEST_F(DataFileTest, RoundTripPlainAndCompressedKeepsDataAndCreationTime) {
  // The in-place pass must run first, because the whole-file pass reads the files it left behind
  // and compares the bytes.
  for (const bool whole : {false, true}) {
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(whole ? "written whole" : "written in place");
      std::vector<uint8_t> data = PrefixThenZeros(1000, 5000);
      data.push_back(0xEE);
      const std::u16string path = compressed ? u"\\NAND Flash\\c.bin" : u"\\NAND Flash\\p.bin";
      std::string inPlace;
      if (whole) ASSERT_TRUE(plat::fs::ReadWholeFile(path, inPlace));
      ASSERT_EQ(Write(path, data, compressed, 1, whole), RC_OK);
      // Both ways write the same bytes.
      std::string bytes;
      ASSERT_TRUE(plat::fs::ReadWholeFile(path, bytes));
      if (whole) EXPECT_EQ(bytes, inPlace);
      uint64_t size = 0;
      ASSERT_TRUE(plat::fs::GetFileSize(path, &size));
      // The data has 6001 bytes. Literals of 1000, a run of 5000 and one last literal take 1025
      // bytes including block headers, and the file header comes on top.
      if (compressed) EXPECT_LT(size, 1200u);
      // The filler 0xAA shows that the zeros of the run are really written into the buffer. The 10
      // spare bytes show that a capacity above the stored length is accepted.
      std::vector<uint8_t> back(data.size() + 10, 0xAA);
      sDL_FILE f;
      ASSERT_EQ(Read(path, back, 1, false, &f), RC_OK);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
      EXPECT_EQ(f.header.length, data.size());
      EXPECT_EQ(f.creationTime.year, 2023);
      EXPECT_EQ(f.creationTime.minute, 8);
    }
  }
}

// A write replaces a file of the same name in any case (a record file left
// behind by a lost TOC update), in place or whole, and a missing folder is
// still reported as such.
TEST_F(DataFileTest, WritesReplaceAnOldFileOfTheSameName) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "written whole" : "written in place");
    PutRaw(u"\\NAND Flash\\OLD.BIN", std::string(9000, 'x'));
    std::vector<uint8_t> data = PrefixThenZeros(100, 100);
    ASSERT_EQ(Write(u"\\NAND Flash\\old.bin", data, false, 1, whole), RC_OK);
    const auto found = plat::fs::FindFiles(u"\\NAND Flash\\old.*");
    ASSERT_EQ(found.size(), 1u);
    // The old file had 9000 bytes, so the exact size proves that nothing of it remains after the
    // shorter data.
    EXPECT_EQ(found[0].size, data.size() + sizeof(sDL_FILE_HEADER));
    std::vector<uint8_t> back(data.size());
    sDL_FILE f;
    ASSERT_EQ(Read(u"\\NAND Flash\\old.bin", back, 1, false, &f), RC_OK);
    EXPECT_EQ(back, data);
    EXPECT_EQ(f.creationTime.year, 2023);
    ASSERT_TRUE(plat::fs::DeleteFile(u"\\NAND Flash\\old.bin"));
    EXPECT_EQ(Write(u"\\NAND Flash\\NoFolder\\new.bin", data, false, 1, whole), RC_PATH_NOT_FOUND);
  }
}

TEST_F(DataFileTest, DamagedFilesGiveTheirCodes) {
  const uint32_t sumOf4Zeros = 0;
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t expectType, capacity;
    bool allowShort;
    eReturnCode rc;
  };
  // Each row breaks one thing. The data is mostly zeros with a sum of 0, so a stored checksum of 0
  // passes and 5 fails. Blocks that produce 4 of 8 bytes give RC_GENERAL, while a run of 17
  // exceeds the capacity of 16 and gives RC_NO_MEMORY. Missing plain data is an error unless short
  // reads are allowed.
  const Case cases[] = {
      {"short header", Header(1, 0, 4, false).substr(0, 20), 0, 16, false, RC_GENERAL},
      {"wrong type", Header(4, 0, 4, false) + std::string(4, '\0'), 1, 16, false, RC_NOT_VALID},
      {"length beyond capacity", Header(1, 0, 64, false) + std::string(64, '\0'), 0, 16, false, RC_ARGUMENT},
      {"plain data short", Header(1, 0, 8, false) + std::string(4, '\0'), 0, 16, false, RC_ARGUMENT},
      {"plain data short allowed", Header(1, sumOf4Zeros, 8, false) + std::string(4, '\0'), 0, 16, true,
       RC_OK},
      {"checksum", Header(1, 5, 4, false) + std::string(4, '\0'), 0, 16, false, RC_CHECKSUM},
      {"block header short", Header(1, 0, 8, true) + BlockBytes('C', 0, 8).substr(0, 5), 0, 16, false,
       RC_GENERAL},
      {"blocks end early", Header(1, 0, 8, true) + BlockBytes('C', 0, 4), 0, 16, false, RC_GENERAL},
      {"block beyond buffer", Header(1, 0, 8, true) + BlockBytes('C', 0, 17), 0, 16, false, RC_NO_MEMORY},
      {"literal block short", Header(1, 0, 8, true) + BlockBytes('B', 0, 8) + "abc", 0, 16, false,
       RC_ARGUMENT},
      {"unknown kind", Header(1, 0, 8, true) + BlockBytes('Z', 0, 8), 0, 16, false, RC_GENERAL},
      {"good compressed", Header(1, 0, 8, true) + BlockBytes('C', 0, 8), 0, 16, false, RC_OK},
  };
  for (const Case& c : cases) {
    PutRaw(u"\\NAND Flash\\f.bin", c.bytes);
    std::vector<uint8_t> buf(c.capacity);
    EXPECT_EQ(Read(u"\\NAND Flash\\f.bin", buf, c.expectType, c.allowShort), c.rc) << c.what;
  }
  std::vector<uint8_t> buf(16);
  EXPECT_EQ(Read(u"\\NAND Flash\\missing.bin", buf), RC_CANNOT_OPEN);
}

TEST_F(DataFileTest, FailedWritesLeaveNoFile) {
  std::vector<uint8_t> data(100000, 3);
  for (const bool whole : {false, true})
    EXPECT_EQ(Write(u"\\NAND Flash\\nodir\\x.bin", data, false, 1, whole), RC_PATH_NOT_FOUND);
  // A flash with room for the header but not the data.
  ASSERT_TRUE(plat::fs::SetVolumeCapacity(u"\\NAND Flash\\", 64 * 1024, 4096));
  for (const bool whole : {false, true}) {
    for (const bool compressed : {false, true}) {
      // Each byte is the low part of its position, so neighbours differ and compression finds no
      // run that would make the data fit.
      for (auto& b : data) b = static_cast<uint8_t>(&b - data.data());  // incompressible
      EXPECT_EQ(Write(u"\\NAND Flash\\big.bin", data, compressed, 1, whole), RC_DEVICE);
      EXPECT_FALSE(plat::fs::Exists(u"\\NAND Flash\\big.bin"));
    }
  }
  std::vector<uint8_t> small(8, 1);
  // A small file still fits, so the failed attempts have not used up the volume.
  EXPECT_EQ(Write(u"\\NAND Flash\\small.bin", small, true, 1, true), RC_OK);
  sDL_FILE f;
  plat::CopyBounded(f.path, kDL_PATH_CHARS, u"\\NAND Flash\\small.bin");
  f.data = small.data();
  f.capacity = 8;
  // A minimum run of 3 is refused, whereas the encoding cases above use 4.
  EXPECT_EQ(DL_WriteFileWhole(f, true, 0, 3), RC_ARGUMENT);
  // No file is left beside them, hidden or not.
  std::filesystem::path dir;
  // The host folder is listed directly, so temporary files that a device search might hide are
  // seen as well.
  ASSERT_TRUE(plat::fs::ToHostPath(u"\\NAND Flash", dir));
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "small.bin") ADD_FAILURE() << e.path();
}

TEST(FileTime, ConvertsBothWays) {
  const plat::SystemTime t{2024, 2, 4, 29, 23, 59, 58, 123};
  const uint64_t ft = DL_SystemTimeToFileTime(t);
  // File times count steps of 100 nanoseconds from the start of 1601, so the trailing 1230000 is
  // the 123 milliseconds.
  EXPECT_EQ(ft, 133537247981230000ull);
  const plat::SystemTime back = DL_FileTimeToSystemTime(ft);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.dayOfWeek, 4);
  EXPECT_EQ(back.second, 58);
  EXPECT_EQ(back.milliseconds, 123);
  // An unset time maps to 0, but 0 converts back to 1 January 1601, so this value does not survive
  // a round trip.
  EXPECT_EQ(DL_SystemTimeToFileTime(plat::SystemTime{}), 0u);
}

TEST(FileTime, EdgesOfTheRange) {
  const plat::SystemTime first = DL_FileTimeToSystemTime(0);
  EXPECT_EQ(first.year, 1601);
  EXPECT_EQ(first.month, 1);
  EXPECT_EQ(first.day, 1);
  EXPECT_EQ(first.dayOfWeek, 1);  // a Monday
  const plat::SystemTime last{30827, 12, 0, 31, 23, 59, 59, 999};
  const plat::SystemTime back = DL_FileTimeToSystemTime(DL_SystemTimeToFileTime(last));
  EXPECT_EQ(back.year, 30827);
  EXPECT_EQ(back.day, 31);
  EXPECT_EQ(back.milliseconds, 999);
  // Past the last year a SystemTime holds: unset, not wrapped.
  EXPECT_EQ(DL_FileTimeToSystemTime(UINT64_MAX).year, 0);
  // Adding 10000 steps is one millisecond, the smallest step a SystemTime can show beyond the last
  // valid moment.
  EXPECT_EQ(DL_FileTimeToSystemTime(DL_SystemTimeToFileTime(last) + 10000).year, 0);
  // A day past the month's end runs on into the next month.
  EXPECT_EQ(DL_SystemTimeToFileTime({2023, 2, 0, 31, 0, 0, 0, 0}),
            DL_SystemTimeToFileTime({2023, 3, 0, 3, 0, 0, 0, 0}));
}
