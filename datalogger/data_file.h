// Data files of a store (TOC files, series index files): a 32-byte header
// sDL_FILE_HEADER, then the data, stored plain or run-length compressed.
#pragma once

#include <cstdint>
#include <vector>

#include "common/return_code.h"
#include "datalogger/store_layout.h"

// Reads the file f.path into f.data (capacity f.capacity). f.header.type is
// the expected type (0 = any); on return f.header holds the file's header,
// f.creationTime its creation time, f.bytesRead the data bytes delivered.
//   423 cannot open; 408 read failure; 414 wrong type; 407 header shorter
//   than 32 bytes or unknown block kind; 404 capacity below the header's
//   length or data shorter than it (unless allowShort); 412 a compressed
//   block beyond the buffer; 418 checksum mismatch (unless skipChecksum).
eReturnCode DL_ReadFile(sDL_FILE& f, bool skipChecksum, bool allowShort);
// Reads only the header into f.header (same codes as DL_ReadFile's first steps).
eReturnCode DL_ReadFileHeader(sDL_FILE& f);
// As DL_ReadFile for a reader that needs only the contents: the file read
// whole in one open and (below kDL_READ_HINT_BYTES) one read, no creation
// time. With sized, the data goes there instead, made as long as the
// header says (412 above kDL_MAX_CONTENTS_BYTES). 412 also for a file
// beyond 64 MiB.
constexpr uint32_t kDL_READ_HINT_BYTES = 64 * 1024 - 1;
constexpr uint32_t kDL_MAX_CONTENTS_BYTES = 64u << 20;
eReturnCode DL_ReadFileContents(sDL_FILE& f, bool skipChecksum, bool allowShort,
                                std::vector<uint8_t>* sized = nullptr);

// Writes f.capacity bytes of f.data uncompressed under header type
// f.header.type; sets length and checksum. 420 when the directory does not
// exist, 408 on other failures; a failed write leaves no file behind.
eReturnCode DL_WriteFile(sDL_FILE& f);
// The same, run-length compressed: the first literalPrefix bytes are taken
// as literals; runs of at least minRun equal bytes become fill blocks.
// minRun below 4 gives 404.
eReturnCode DL_WriteFileCompressed(sDL_FILE& f, uint32_t literalPrefix, uint32_t minRun);

// A record's data file written so that it appears under its name only
// whole: the same header and data as DL_WriteFile (or, compressed, as
// DL_WriteFileCompressed), written beside it and renamed over it, with the
// descriptor's creation time. A power cut leaves no torn file that a rebuild
// would count as a measurement. 420 when the directory does not exist, 404
// for a minRun below 4, 408 on other failures (nothing is left behind).
eReturnCode DL_WriteFileWhole(sDL_FILE& f, bool compressed, uint32_t literalPrefix, uint32_t minRun);

// The compressed encoding itself (used by DL_WriteFileCompressed; exposed
// for tests and the benchmark): appends the blocks for data to out.
// minRun must be at least 4.
void DL_Compress(const uint8_t* data, uint32_t size, uint32_t literalPrefix, uint32_t minRun,
                 std::vector<uint8_t>& out);
