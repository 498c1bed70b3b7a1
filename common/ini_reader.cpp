// The INI reader's single pass: bytes come in large blocks, each line is cut
// out with memchr, converted through a code-page table into a fixed wide
// buffer and split in place, so no line costs an allocation.
#include "common/ini_reader.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "common/ini_line.h"
#include "common/ini_utf16_source.h"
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
  // The files are code-page text, but one saved by a PC tool as Unicode
  // starts with a byte order mark. Read in the code page, a UTF-8 mark would
  // turn the first header into a line of no kind (and every key under it
  // into a key of the unnamed section), and UTF-16 would give no key at all.
  // Such a file is read as UTF-8, UTF-16 re-encoded to it on the way.
  std::optional<CIniUtf16Source> utf16;
  auto fill = [&](uint32_t* got) {
    return utf16 ? utf16->Read(block.get(), kBlockSize, got) : source.Read(block.get(), kBlockSize, got);
  };
  size_t carried = 0;
  size_t pos = 0, end = 0;
  bool first = true;
  for (;;) {
    if (pos == end) {
      uint32_t got = 0;
      if (!fill(&got)) break;
      pos = 0;
      if (first) {
        first = false;
        // The mark is looked for in the first three bytes, however the
        // source hands them out.
        for (uint32_t more = 1; got < 3 && more != 0;) {
          if (!source.Read(block.get() + got, kBlockSize - got, &more)) more = 0;
          got += more;
        }
        if (got >= 3 && std::memcmp(block.get(), "\xEF\xBB\xBF", 3) == 0) {
          parser.SetUtf8(true);
          pos = 3;
        } else if (got >= 2 && std::memcmp(block.get(), "\xFF\xFE", 2) == 0) {
          parser.SetUtf8(true);
          utf16.emplace(source, block.get() + 2, got - 2);
          if (!fill(&got)) break;
        }
      }
      if (got == 0) {
        // A last line without LF is still processed.
        if (carried) handle(carry.get(), carried);
        break;
      }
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
