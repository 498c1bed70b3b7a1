// Movable memory blocks and streams on them: the bridge copies resource
// data and screen contents into a block, wraps it in a stream and hands the
// stream to the factory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image_codecs/ref_counted.h"
#include "platform/image_codecs/status.h"

namespace plat::imaging {

// ------------------------------------------------------------ movable memory
struct GlobalBlock;
using HGLOBAL = GlobalBlock*;
constexpr uint32_t GMEM_FIXED = 0x0;
constexpr uint32_t GMEM_MOVEABLE = 0x2;
constexpr uint32_t GMEM_ZEROINIT = 0x40;
// Blocks are bounded so that a size computed from outside data can never
// ask for more than this.
constexpr size_t kMaxGlobalBlock = size_t(256) << 20;

// nullptr when out of memory or above kMaxGlobalBlock.
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
// Resizes; nullptr (block unchanged) on failure or while the block is locked.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t size, uint32_t flags);
// The block's memory, valid until the matching GlobalUnlock (locks nest).
void* GlobalLock(HGLOBAL block);
bool GlobalUnlock(HGLOBAL block);  // false when the block is no longer locked
size_t GlobalSize(HGLOBAL block);
// Frees the block; returns nullptr on success, the block when it is locked.
HGLOBAL GlobalFree(HGLOBAL block);

// --------------------------------------------------------------------- streams
enum class SeekOrigin : uint32_t { Set = 0, Current = 1, End = 2 };

class IStream : public IRefCounted {
 public:
  // Reads up to size bytes at the position (fewer at the end: S_FALSE).
  virtual HRESULT Read(void* data, uint32_t size, uint32_t* read) = 0;
  // Writes at the position, growing the stream as needed.
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* written) = 0;
  virtual HRESULT Seek(int64_t move, SeekOrigin origin, uint64_t* newPosition) = 0;
  virtual HRESULT GetSize(uint64_t* size) = 0;
};

// A stream on block (null: a new empty block). Its size is the block's
// size, its position 0. With deleteOnRelease the stream frees the block
// when its last reference goes; on failure the block stays the caller's.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, bool deleteOnRelease, IStream** stream);

}  // namespace plat::imaging
