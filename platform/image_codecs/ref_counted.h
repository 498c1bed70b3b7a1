// Reference counting of the imaging component's objects: the creator gets
// one reference, AddRef adds one, Release drops one and deletes the object
// with the last.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat::imaging {

class IRefCounted {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IRefCounted() = default;
};

// Implements the counting for one interface.
template <class Interface>
class RefCountedObject : public Interface {
 public:
  uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<uint32_t> refs_{1};
};

// Releases an interface pointer and clears it (no-op for null).
template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace plat::imaging
