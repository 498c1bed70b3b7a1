// Internal to the kernel layer: a small block of memory shared by every
// process of one device root, named by a kind and an object name. Named
// mutexes and events keep their process-shared pthread objects in it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/text/text.h"

namespace plat::detail {

class SharedBlock {
 public:
  // Maps DIR/hw/.sync/<kind>-<hash of name>.blk, creating it when missing.
  // init runs once per block, under an exclusive file lock, before anyone
  // else of any process can see the block; *created tells whether it ran in
  // this call. Within one process every Open of one name shares one mapping.
  // nullptr on failure, with the last error set.
  static std::shared_ptr<SharedBlock> Open(std::string_view kind, WStringView name, size_t payloadSize,
                                           const std::function<void(void*)>& init, bool* created);
  // Whether the block of that kind and name has been created (by any
  // process of the device root); never creates anything.
  static bool Exists(std::string_view kind, WStringView name);
  // The identity waiters of the object are known by in every process.
  static uint64_t Identity(std::string_view kind, WStringView name);
  ~SharedBlock();
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  void* Payload() const { return payload_; }

 private:
  SharedBlock(void* base, size_t size, void* payload) : base_(base), size_(size), payload_(payload) {}
  void* base_;
  size_t size_;
  void* payload_;
};

}  // namespace plat::detail
