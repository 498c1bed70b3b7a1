// Byte layouts of a file store: the table of contents (TOC) kept in
// "TOC.dat" (header) and "TOC1.dat" (entries), the 32-byte header of every
// data file, the series index, and the in-memory TOC object sDL_STORE.
// Multi-byte fields are little-endian byte arrays (le_bytes.h), so the
// structures are the file images themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "datalogger/le_bytes.h"
#include "platform/kernel/clock.h"

// Limits of a store.
constexpr uint32_t kDL_TOC_ENTRIES = 10000;  // 9999 usable slots plus one
// Deletions one purge makes at most (each waits 10 ms): a store's slots.
constexpr uint32_t kDL_PURGE_DELETIONS_PER_CALL = kDL_TOC_ENTRIES;
constexpr uint32_t kDL_MAX_SLOTS = 9999;
constexpr uint32_t kDL_MAX_SUB_INDEX = 0x4000;  // highest measurement number of a series
constexpr uint32_t kDL_SERIES_INDEX_SIZE = 65536;
constexpr uint32_t kDL_MAX_RECORD_INDEX = 16000;
constexpr uint32_t kDL_GROUP_SIZE = 9999;  // records or measurements per directory
constexpr uint32_t kDL_DEFAULT_BLOCK_SIZE = 4096;
constexpr uint32_t kDL_TYPE_COUNT = 4;  // additional file types in use
constexpr uint32_t kDL_TYPE_SLOTS = 10;
constexpr size_t kDL_PATH_CHARS = 260;
constexpr size_t kDL_EXT_CHARS = 10;

// Entry states.
constexpr uint32_t kDL_STATE_FREE = 1;
constexpr uint32_t kDL_STATE_MARKED = 2;
constexpr uint32_t kDL_STATE_VALID = 3;

// Data-file types and the compression marker ("COMP" as bytes).
constexpr uint32_t kDL_FILE_TYPE_ANY = 0;
constexpr uint32_t kDL_FILE_TYPE_SERIES_INDEX = 1;
constexpr uint32_t kDL_FILE_TYPE_TOC = 4;
constexpr uint32_t kDL_COMPRESSED_MAGIC = 0x504D4F43;
constexpr uint8_t kDL_BLOCK_LITERAL = 'B';
constexpr uint8_t kDL_BLOCK_FILL = 'C';

struct sTOC_HEADER {
  LeU32 measurements;  // number of measurements of the valid records
  LeU32 files;         // number of files
  LeU32 marked;        // deletions still to do for records marked for deletion
  LeU32 validRecords;
  LeU32 usedSlots;     // valid and marked
  LeU32 bytesCounted;  // bytes counted while registering files
  LeU32 bytesInUse;    // reported as the store's size: writers add, deletions subtract, a rebuild recounts
  uint8_t changed;
  uint8_t reserved[3];
};
static_assert(sizeof(sTOC_HEADER) == 32);
static_assert(offsetof(sTOC_HEADER, usedSlots) == 16 && offsetof(sTOC_HEADER, changed) == 28);

struct sTOC_ENTRY {
  LeU32 state;
  uint8_t series;  // the record holds several measurements
  uint8_t gap;     // file count and measurement numbers disagree
  uint8_t reserved0[2];
  LeU32 fileCount;
  LeU32 highest;  // highest measurement number
  LeU32 measurements;
  LeU32 bytes;
  LeU32 recordIndex;
  LeU64 time;  // latest creation time of the record's files (file time)
  uint8_t typeFlags[kDL_TYPE_SLOTS];
  uint8_t reserved1[2];
};
static_assert(sizeof(sTOC_ENTRY) == 48);
static_assert(offsetof(sTOC_ENTRY, fileCount) == 8 && offsetof(sTOC_ENTRY, recordIndex) == 24 &&
              offsetof(sTOC_ENTRY, time) == 28 && offsetof(sTOC_ENTRY, typeFlags) == 36);

constexpr uint32_t kDL_TOC_ENTRIES_BYTES = kDL_TOC_ENTRIES * sizeof(sTOC_ENTRY);
static_assert(kDL_TOC_ENTRIES_BYTES == 480000);

struct sDL_FILE_HEADER {
  LeU32 type;      // 4 TOC file, 1 series index; when reading: expected type, 0 = any
  LeU32 checksum;  // CalcChecksum32 of the uncompressed data
  LeU32 length;    // uncompressed data length
  LeU32 magic;     // kDL_COMPRESSED_MAGIC when compressed, else 0
  uint8_t reserved[16];
};
static_assert(sizeof(sDL_FILE_HEADER) == 32);
static_assert(offsetof(sDL_FILE_HEADER, magic) == 12);

// Header of a block of compressed data: 'B' count literal bytes follow,
// 'C' count copies of fill.
struct sDL_BLOCK_HEADER {
  uint8_t kind;
  uint8_t fill;
  uint8_t reserved[2];
  LeU32 count;
};
static_assert(sizeof(sDL_BLOCK_HEADER) == 8);

// Series index: highest measurement number, number n of missing
// measurements, the missing numbers in ascending order in the first n slots.
struct sSERIES_INDEX {
  LeU32 highest;
  LeU32 missingCount;
  LeU32 missing[kDL_MAX_SUB_INDEX];
};
constexpr uint32_t kDL_SERIES_INDEX_BYTES = 65544;
static_assert(sizeof(sSERIES_INDEX) == kDL_SERIES_INDEX_BYTES);

// Where the record writer finds room without walking all 10000 entries for
// every record: the number of used (valid or marked) entries holding each
// record index, and two cursors below which no free slot and no unused
// record index exist. Taking a slot leaves the cursors true, freeing one
// moves them back; changes to many entries at once (clear, load, sort) drop
// it and the next search builds it again from the entries. Kept in memory
// only; the TOC files do not carry it.
struct sDL_FREE_SLOTS {
  bool known = false;
  uint32_t slotCursor = 0;
  uint32_t indexCursor = 0;
  std::array<uint16_t, kDL_TOC_ENTRIES> holders{};
};
static_assert(kDL_TOC_ENTRIES <= UINT16_MAX, "a record index held by every entry still fits");

// The TOC object of one store (one block in memory).
struct sDL_STORE {
  sTOC_HEADER header;
  std::array<sTOC_ENTRY, kDL_TOC_ENTRIES> entries;
  bool seriesOpen = false;  // a series record is being recorded
  bool dirty = false;       // the TOC differs from the TOC files
  uint32_t openSeriesSlot = 0;
  bool seriesCounted = false;  // the open series is already counted as a record
  uint32_t typeCount = kDL_TYPE_COUNT;
  uint32_t blockSize = kDL_DEFAULT_BLOCK_SIZE;
  uint32_t maxSlots = kDL_MAX_SLOTS;
  uint32_t maxSubIndex = kDL_MAX_SUB_INDEX;
  uint32_t seriesIndexSize = kDL_SERIES_INDEX_SIZE;
  uint32_t maxRecordIndex = kDL_MAX_RECORD_INDEX;
  char16_t root[kDL_PATH_CHARS] = {};
  char16_t tocPath[kDL_PATH_CHARS] = {};
  char16_t toc1Path[kDL_PATH_CHARS] = {};
  char16_t extension[kDL_EXT_CHARS] = {};
  char16_t typeExtensions[kDL_TYPE_SLOTS][kDL_EXT_CHARS] = {};
  sDL_FREE_SLOTS freeSlots;
};

// A data file to read or write: path, header (its type field holds the
// expected type when reading), the caller's buffer, and the creation time,
// which travels with the file (writing sets it, reading returns it).
struct sDL_FILE {
  char16_t path[kDL_PATH_CHARS] = {};
  sDL_FILE_HEADER header;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  plat::SystemTime creationTime;
  uint32_t bytesRead = 0;     // data bytes delivered by the last read
  uint32_t bytesWritten = 0;  // file bytes (header included) of the last write
};
