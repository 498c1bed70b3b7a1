// The INI reader's single pass: bytes come in large blocks, each line is cut
// out with memchr, converted through a code-page table into a fixed wide
// buffer and split in place, so no line costs an allocation.
#include "common/ini_reader.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/ini_line.h"
#include "platform/fs/fs.h"

namespace {

// Large reads keep the per-byte cost of the file layer negligible.
constexpr uint32_t kBlockSize = 64 * 1024;

class FsFileSource final : public CIniByteSource {
 public:
  explicit FsFileSource(std::unique_ptr<plat::fs::File> file) : file_(std::move(file)) {}
  bool Read(char* buffer, uint32_t size, uint32_t* got) override { return file_->Read(buffer, size, got); }

 private:
  std::unique_ptr<plat::fs::File> file_;
};

template <class Deliver>
int ReadLines(CIniByteSource& source, int lineBufferSize, Deliver&& deliver) {
  if (lineBufferSize < 1) return 0;
  const size_t maxLine = static_cast<size_t>(lineBufferSize) - 1;
  std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
  // Bytes of a line that straddles two blocks.
  std::unique_ptr<char[]> carry(new (std::nothrow) char[maxLine + 1]);
  CIniLineParser parser;
  if (!block || !carry || !parser.Allocate(static_cast<size_t>(lineBufferSize))) return 0;

  auto handle = [&](const char* bytes, size_t n) {
    return parser.Parse(bytes, n) == CIniLineParser::Kind::Key &&
           deliver(parser.Section(), parser.Key(), parser.Value(), parser.Quoted());
  };
  size_t carried = 0;
  size_t pos = 0, end = 0;
  for (;;) {
    if (pos == end) {
      uint32_t got = 0;
      if (!source.Read(block.get(), kBlockSize, &got)) break;
      if (got == 0) {
        // A last line without LF is still processed.
        if (carried) handle(carry.get(), carried);
        break;
      }
      pos = 0;
      end = got;
    }
    const char* start = block.get() + pos;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', end - pos));
    const size_t segment = lf ? static_cast<size_t>(lf - start) : end - pos;
    if (carried + segment > maxLine) break;  // line too long: reading ends here
    if (!lf) {
      std::memcpy(carry.get() + carried, start, segment);
      carried += segment;
      pos = end;
      continue;
    }
    bool stop;
    if (carried == 0) {
      stop = handle(start, segment);
    } else {
      std::memcpy(carry.get() + carried, start, segment);
      stop = handle(carry.get(), carried + segment);
      carried = 0;
    }
    pos += segment + 1;
    if (stop) break;
  }
  return 1;
}

}  // namespace

bool CIniMemorySource::Read(char* buffer, uint32_t size, uint32_t* got) {
  const size_t n = size < size_ - pos_ ? size : size_ - pos_;
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  *got = static_cast<uint32_t>(n);
  return true;
}

int COMMON_IniReadQuotedFrom(CIniByteSource& source, IniQuotedValueCallback callback, int lineBufferSize,
                             void* userData) {
  if (!callback) return 0;
  return ReadLines(source, lineBufferSize,
                   [&](const char16_t* section, const char16_t* key, const char16_t* value, bool quoted) {
                     return callback(section, key, value, &quoted, userData) != 0;
                   });
}

static std::unique_ptr<CIniByteSource> OpenForReading(const char16_t* path) {
  if (!path) return nullptr;
  // Readers may share the file; a writer replaces it by renaming a new file
  // over it, so a reader never sees half a file.
  auto file =
      plat::fs::File::Open(path, plat::fs::kRead, plat::fs::Disposition::OpenExisting, plat::fs::kShareRead);
  if (!file) return nullptr;
  return std::make_unique<FsFileSource>(std::move(file));
}

int COMMON_IniReadQuoted(const char16_t* path, IniQuotedValueCallback callback, int lineBufferSize,
                         void* userData) {
  if (!callback) return 0;
  auto source = OpenForReading(path);
  if (!source) return 0;
  return COMMON_IniReadQuotedFrom(*source, callback, lineBufferSize, userData);
}

int COMMON_IniRead(const char16_t* path, IniValueCallback callback, int lineBufferSize, void* userData) {
  if (!callback) return 0;
  auto source = OpenForReading(path);
  if (!source) return 0;
  return ReadLines(*source, lineBufferSize,
                   [&](const char16_t* section, const char16_t* key, const char16_t* value, bool) {
                     return callback(section, key, value, userData) != 0;
                   });
}
