// Movable memory blocks and the stream on them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/image_codecs/stream.h"

namespace plat::imaging {

// Keeps resizable heap blocks with a lock count, and a reference-counted stream that reads and
// writes one block at a byte position. A handle is the address of this small header, not of the
// data, so it stays the same when a resize moves the data. Stream writes past the end grow the
// block through GlobalReAlloc, which refuses while a lock is held; a locked block can still be
// read or overwritten in place. The stream asks for the block's size on each call, so a resize
// made through the handle shows there too.
struct GlobalBlock {
  uint8_t* data = nullptr;
  size_t size = 0;
  uint32_t locks = 0;
};

HGLOBAL GlobalAlloc(uint32_t flags, size_t size) {
  if (size > kMaxGlobalBlock) return nullptr;
  auto* block = new (std::nothrow) GlobalBlock;
  if (!block) return nullptr;
  // malloc(0) may give null; one byte keeps "allocated" distinct from "failed".
  block->data = static_cast<uint8_t*>((flags & GMEM_ZEROINIT) ? std::calloc(size ? size : 1, 1)
                                                              : std::malloc(size ? size : 1));
  if (!block->data) {
    delete block;
    return nullptr;
  }
  block->size = size;
  return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, size_t size, uint32_t flags) {
  if (!block || block->locks != 0 || size > kMaxGlobalBlock) return nullptr;
  auto* grown = static_cast<uint8_t*>(std::realloc(block->data, size ? size : 1));
  // A failed realloc leaves the old memory intact, and no field has changed yet, so the block
  // stays usable.
  if (!grown) return nullptr;
  // Only the added tail is cleared: growing from 10 to 16 bytes zeroes bytes 10 to 15.
  if ((flags & GMEM_ZEROINIT) && size > block->size) {
    std::memset(grown + block->size, 0, size - block->size);
  }
  block->data = grown;
  block->size = size;
  return block;
}

void* GlobalLock(HGLOBAL block) {
  if (!block) return nullptr;
  ++block->locks;
  return block->data;
}

bool GlobalUnlock(HGLOBAL block) {
  // A surplus unlock also gives false and leaves the count at 0 instead of wrapping it.
  if (!block || block->locks == 0) return false;
  return --block->locks != 0;
}

size_t GlobalSize(HGLOBAL block) {
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return nullptr;
  if (block->locks != 0) return block;
  std::free(block->data);
  delete block;
  return nullptr;
}

namespace {

class HGlobalStream final : public RefCountedObject<IStream> {
 public:
  HGlobalStream(HGLOBAL block, bool deleteOnRelease) : block_(block), owns_(deleteOnRelease) {}
  ~HGlobalStream() override {
    // GlobalFree refuses a locked block, so locks must be undone before the last reference goes.
    if (owns_) GlobalFree(block_);
  }

  HRESULT Read(void* data, uint32_t size, uint32_t* read) override {
    if (read) *read = 0;
    if (!data && size) return E_POINTER;
    const size_t total = GlobalSize(block_);
    // Seek may have left the position past the end; testing that first keeps the unsigned
    // subtraction from wrapping. With 10 bytes, position 8 and size 5, n is 2 and the result
    // S_FALSE.
    const size_t n = position_ >= total ? 0 : std::min<size_t>(size, total - position_);
    if (n) std::memcpy(data, block_->data + position_, n);
    position_ += n;
    if (read) *read = uint32_t(n);
    return n == size ? S_OK : S_FALSE;
  }

  HRESULT Write(const void* data, uint32_t size, uint32_t* written) override {
    if (written) *written = 0;
    if (!data && size) return E_POINTER;
    const uint64_t end = position_ + uint64_t(size);
    if (end > kMaxGlobalBlock) return E_OUTOFMEMORY;
    // GMEM_ZEROINIT clears any gap: 4 bytes written at position 20 of a 10-byte block make it 24
    // long, with bytes 10 to 19 zero. A zero-length write past the end also grows it.
    if (end > GlobalSize(block_) && !GlobalReAlloc(block_, size_t(end), GMEM_ZEROINIT)) {
      return E_OUTOFMEMORY;
    }
    if (size) std::memcpy(block_->data + position_, data, size);
    position_ = size_t(end);
    if (written) *written = size;
    return S_OK;
  }

  HRESULT Seek(int64_t move, SeekOrigin origin, uint64_t* newPosition) override {
    int64_t base = 0;
    switch (origin) {
      case SeekOrigin::Set:
        base = 0;
        break;
      case SeekOrigin::Current:
        base = int64_t(position_);
        break;
      case SeekOrigin::End:
        base = int64_t(GlobalSize(block_));
        break;
      default:
        return E_INVALIDARG;
    }
    // Positions past the end are allowed (a later write fills the gap with
    // zeros); before the start or beyond the block bound they are not.
    if ((move < 0 && -move > base) || (move > 0 && move > int64_t(kMaxGlobalBlock) - base)) {
      return E_INVALIDARG;
    }
    position_ = size_t(base + move);
    if (newPosition) *newPosition = position_;
    return S_OK;
  }

  HRESULT GetSize(uint64_t* size) override {
    if (!size) return E_POINTER;
    *size = GlobalSize(block_);
    return S_OK;
  }

 private:
  HGLOBAL block_;
  bool owns_;
  size_t position_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, bool deleteOnRelease, IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  bool created = false;
  if (!block) {
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block) return E_OUTOFMEMORY;
    created = true;
    // The caller never sees the handle of a block made here, so the stream must own it whatever
    // was asked.
    deleteOnRelease = true;
  }
  auto* s = new (std::nothrow) HGlobalStream(block, deleteOnRelease);
  if (!s) {
    if (created) GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  *stream = s;
  return S_OK;
}

}  // namespace plat::imaging
