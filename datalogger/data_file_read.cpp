// Reading data files: header checks, plain or compressed data, checksum.
#include <algorithm>
#include <cstring>
#include <memory>

#include "datalogger/checksum.h"
#include "datalogger/data_file.h"
#include "platform/fs/fs.h"

namespace {

// Reads a data file ahead in one call (a series index is a header and a few
// blocks of 8 and 32 bytes: one read instead of one per block); reports
// reads as File::Read does, short at the end of the file.
// Or reads from a file read whole already.
class ReadAhead {
 public:
  void Attach(plat::fs::File& file) { file_ = &file; }
  void Attach(const uint8_t* bytes, size_t size) {
    bytes_ = bytes;
    size_ = size;
  }
  bool Read(void* out, uint32_t size, uint32_t* got) {
    auto* to = static_cast<uint8_t*>(out);
    *got = 0;
    // Bytes read whole already unless a file is attached: an empty file's
    // bytes may have no address at all.
    if (file_ == nullptr) {
      const size_t take = std::min<size_t>(size, size_ - at_);
      if (take) std::memcpy(to, bytes_ + at_, take);
      at_ += take;
      *got = static_cast<uint32_t>(take);
      return true;
    }
    while (*got < size) {
      if (pos_ == end_) {
        if (size - *got >= sizeof buffer_) {  // large: straight into place
          uint32_t n = 0;
          if (!file_->Read(to + *got, size - *got, &n)) return false;
          *got += n;
          return true;
        }
        uint32_t n = 0;
        if (!file_->Read(buffer_, sizeof buffer_, &n)) return false;
        pos_ = 0;
        end_ = n;
        if (n == 0) return true;
      }
      const uint32_t take = std::min<uint32_t>(size - *got, end_ - pos_);
      std::memcpy(to + *got, buffer_ + pos_, take);
      pos_ += take;
      *got += take;
    }
    return true;
  }

 private:
  plat::fs::File* file_ = nullptr;
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0, at_ = 0;
  uint8_t buffer_[4096];
  uint32_t pos_ = 0, end_ = 0;
};

eReturnCode ReadHeader(sDL_FILE& f, ReadAhead& reader, uint32_t expectedType) {
  uint32_t got = 0;
  if (!reader.Read(&f.header, sizeof(f.header), &got)) return RC_DEVICE;
  if (expectedType != kDL_FILE_TYPE_ANY && f.header.type != expectedType) return RC_NOT_VALID;
  if (got < sizeof(f.header)) return RC_GENERAL;
  return RC_OK;
}

// Opens the file without sharing and reads its header; on success file is
// open and reader positioned behind the header.
eReturnCode OpenAndReadHeader(sDL_FILE& f, std::unique_ptr<plat::fs::File>& file, ReadAhead& reader) {
  const uint32_t expectedType = f.header.type;
  // From here on f.header describes the file; nothing of the caller's
  // expectation may be mistaken for what was read.
  f.header = sDL_FILE_HEADER{};
  file = plat::fs::File::Open(f.path, plat::fs::kRead, plat::fs::Disposition::OpenExisting,
                              plat::fs::kShareNone);
  if (!file) return RC_CANNOT_OPEN;
  plat::SystemTime creation;
  if (file->GetTimes(&creation, nullptr)) f.creationTime = creation;
  reader.Attach(*file);
  return ReadHeader(f, reader, expectedType);
}

eReturnCode ReadCompressed(ReadAhead& file, sDL_FILE& f, uint32_t length) {
  uint32_t written = 0;
  while (written < length) {
    sDL_BLOCK_HEADER block;
    uint32_t got = 0;
    if (!file.Read(&block, sizeof(block), &got)) return RC_DEVICE;
    if (got < sizeof(block)) return RC_GENERAL;
    const uint32_t count = block.count;
    if (count > f.capacity - written) return RC_NO_MEMORY;
    if (block.kind == kDL_BLOCK_LITERAL) {
      if (!file.Read(f.data + written, count, &got)) return RC_DEVICE;
      if (got < count) return RC_ARGUMENT;
    } else if (block.kind == kDL_BLOCK_FILL) {
      if (count) std::memset(f.data + written, block.fill, count);
    } else {
      return RC_GENERAL;
    }
    written += count;
    f.bytesRead = written;
  }
  return RC_OK;
}

}  // namespace

eReturnCode DL_ReadFileHeader(sDL_FILE& f) {
  std::unique_ptr<plat::fs::File> file;
  ReadAhead reader;
  return OpenAndReadHeader(f, file, reader);
}

namespace {

// The data behind the header, decoded into f.data, and the checksum.
eReturnCode ReadData(sDL_FILE& f, ReadAhead& reader, bool skipChecksum, bool allowShort) {
  const uint32_t length = f.header.length;
  if (f.capacity < length) return RC_ARGUMENT;
  if (f.header.magic == kDL_COMPRESSED_MAGIC) {
    if (const eReturnCode rc = ReadCompressed(reader, f, length); rc != RC_OK) return rc;
  } else {
    uint32_t got = 0;
    if (!reader.Read(f.data, f.capacity, &got)) return RC_DEVICE;
    f.bytesRead = got;
    if (!allowShort && got < length) return RC_ARGUMENT;
  }
  if (!skipChecksum && DL_Checksum(f.data, length) != f.header.checksum) return RC_CHECKSUM;
  return RC_OK;
}

}  // namespace

eReturnCode DL_ReadFile(sDL_FILE& f, bool skipChecksum, bool allowShort) {
  f.bytesRead = 0;
  std::unique_ptr<plat::fs::File> file;
  ReadAhead reader;
  if (const eReturnCode rc = OpenAndReadHeader(f, file, reader); rc != RC_OK) return rc;
  return ReadData(f, reader, skipChecksum, allowShort);
}

eReturnCode DL_ReadFileContents(sDL_FILE& f, bool skipChecksum, bool allowShort,
                                std::vector<uint8_t>* sized) {
  f.bytesRead = 0;
  const uint32_t expectedType = f.header.type;
  f.header = sDL_FILE_HEADER{};
  // Kept by the thread: a reader of many files (a verify, a rebuild's index
  // files) allocates it once.
  static thread_local std::vector<uint8_t> bytes;
  if (!plat::fs::File::ReadAll(f.path, plat::fs::kShareNone, bytes, kDL_READ_HINT_BYTES))
    return plat::GetLastError() == plat::err::kNotEnoughMemory ? RC_NO_MEMORY : RC_CANNOT_OPEN;
  ReadAhead reader;
  reader.Attach(bytes.data(), bytes.size());
  if (const eReturnCode rc = ReadHeader(f, reader, expectedType); rc != RC_OK) return rc;
  if (sized) {
    const uint32_t length = f.header.length;
    if (length > kDL_MAX_CONTENTS_BYTES) return RC_NO_MEMORY;
    sized->resize(length);
    f.data = sized->data();
    f.capacity = length;
  }
  const eReturnCode rc = ReadData(f, reader, skipChecksum, allowShort);
  if (bytes.capacity() > kDL_READ_HINT_BYTES + 1)
    std::vector<uint8_t>().swap(bytes);  // a large one is not kept
  return rc;
}
