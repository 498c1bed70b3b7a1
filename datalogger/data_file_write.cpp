// Writing data files, plain or run-length compressed. A write that fails
// part-way deletes the file, so a full flash never leaves a partial file.
#include <memory>
#include <vector>

#include "datalogger/checksum.h"
#include "datalogger/data_file.h"
#include "platform/fs/fs.h"

namespace {

// A fill block is this header alone, while a literal block is followed by count bytes, so count is
// the number of decoded bytes in both.
void AppendBlock(std::vector<uint8_t>& out, uint8_t kind, uint8_t fill, uint32_t count) {
  sDL_BLOCK_HEADER block{kind, fill, {0, 0}, count};
  const auto* p = reinterpret_cast<const uint8_t*>(&block);
  out.insert(out.end(), p, p + sizeof(block));
}

void AppendLiterals(std::vector<uint8_t>& out, const uint8_t* data, uint32_t count) {
  AppendBlock(out, kDL_BLOCK_LITERAL, 0, count);
  out.insert(out.end(), data, data + count);
}

// Writes header and payload to a new file; on any failure the file is gone.
eReturnCode WriteNewFile(sDL_FILE& f, const void* payload, uint32_t payloadSize) {
  // The header is written exactly as it lies in memory, so leftovers in the reserved bytes would
  // end up in the file.
  for (auto& b : f.header.reserved) b = 0;
  auto open = [&](plat::fs::Disposition disposition) {
    return plat::fs::File::Open(f.path, plat::fs::kWrite, disposition, plat::fs::kShareNone,
                                plat::fs::kWriteThrough);
  };
  auto file = open(f.expectNew ? plat::fs::Disposition::CreateNew : plat::fs::Disposition::CreateAlways);
  // expectNew only chooses the first attempt: a file that already exists is overwritten after all.
  if (!file && f.expectNew && plat::GetLastError() == plat::err::kFileExists)
    file = open(plat::fs::Disposition::CreateAlways);
  // A missing directory has its own code so that a caller can create it and write again.
  if (!file) return plat::GetLastError() == plat::err::kPathNotFound ? RC_PATH_NOT_FOUND : RC_DEVICE;
  eReturnCode rc = RC_OK;
  uint32_t done = 0;
  f.bytesWritten = 0;
  if (f.creationTime.year != 0 && !file->SetCreationTime(f.creationTime)) rc = RC_DEVICE;
  if (rc == RC_OK) {
    if (!file->Write(&f.header, sizeof(f.header), &done))
      rc = RC_DEVICE;
    else if (done < sizeof(f.header))
      rc = RC_GENERAL;
  }
  if (rc == RC_OK && payloadSize && (!file->Write(payload, payloadSize, &done) || done != payloadSize))
    rc = RC_DEVICE;
  // The handle shares with nobody, so it is closed before the delete below.
  file.reset();
  if (rc != RC_OK)
    plat::fs::DeleteFile(f.path);
  else
    f.bytesWritten = static_cast<uint32_t>(sizeof(f.header)) + payloadSize;
  return rc;
}

}  // namespace

// With minRun 4, the bytes 1 2 7 7 7 7 7 7 7 3 become two literals, a fill of seven 7s and one
// literal. A shorter run restarts the search and stays among the pending literals.
void DL_Compress(const uint8_t* data, uint32_t size, uint32_t literalPrefix, uint32_t minRun,
                 std::vector<uint8_t>& out) {
  uint32_t pending = 0;  // start of the literals not yet emitted
  // A prefix longer than the data is dropped, not cut; one equal to size turns all data into one
  // literal block.
  uint32_t i = literalPrefix <= size ? literalPrefix : 0;
  while (pending < size) {
    if (i >= size) {
      AppendLiterals(out, data + pending, size - pending);
      return;
    }
    uint32_t runStart = i;
    const uint8_t* p = data + i;
    uint8_t value = *p;
    uint32_t runLength = 1;
    ++i;
    // The loop ends with i equal to runStart + runLength, so i and pending agree again after each
    // fill block.
    while (i < size) {
      if (data[i] == value) {
        ++runLength;
        ++i;
      } else if (runLength >= minRun) {
        break;
      } else {
        runStart = i;
        value = data[i];
        runLength = 1;
        ++i;
      }
    }
    if (runLength < minRun) {  // end of data: the short run joins the literals
      AppendLiterals(out, data + pending, size - pending);
      return;
    }
    if (runStart > pending) AppendLiterals(out, data + pending, runStart - pending);
    AppendBlock(out, kDL_BLOCK_FILL, value, runLength);
    pending = runStart + runLength;
  }
}

eReturnCode DL_WriteFile(sDL_FILE& f) {
  f.header.length = f.capacity;
  f.header.checksum = DL_Checksum(f.data, f.capacity);
  f.header.magic = 0;
  return WriteNewFile(f, f.data, f.capacity);
}

eReturnCode DL_WriteFileCompressed(sDL_FILE& f, uint32_t literalPrefix, uint32_t minRun) {
  if (minRun < 4) return RC_ARGUMENT;
  f.header.length = f.capacity;
  // Length and checksum describe the uncompressed data; magic tells the two forms apart.
  f.header.checksum = DL_Checksum(f.data, f.capacity);
  f.header.magic = kDL_COMPRESSED_MAGIC;
  std::vector<uint8_t> blocks;
  blocks.reserve(f.capacity / 8 + 64);
  DL_Compress(f.data, f.capacity, literalPrefix, minRun, blocks);
  return WriteNewFile(f, blocks.data(), static_cast<uint32_t>(blocks.size()));
}
