// Internal to the kernel layer (and the virtual instrument's hardware state,
// which keeps its files the same way): memory shared by every process of one
// device root. SharedBlock is a small block named by a kind and an object
// name; named mutexes and events keep their process-shared pthread objects
// in it. SharedFile maps one file of a fixed size as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace plat::detail {

class SharedFile {
 public:
  // Maps path (created when missing) as exactly size shared bytes. A file
  // that is new or of another size starts afresh, all bytes fill. prepare
  // then runs under an exclusive file lock, before any process can use the
  // mapping that comes back, with fresh telling whether the bytes were just
  // reset; it may check or initialise them and refuse the file by returning
  // false. nullptr on failure, with errno (EINVAL for a refusal) in *error.
  static std::unique_ptr<SharedFile> Map(const std::filesystem::path& path, size_t size, uint8_t fill,
                                         const std::function<bool(void* data, bool fresh)>& prepare,
                                         int* error);
  // For a process that only looks (the tool's show verbs): on a read-only
  // file system Map gives a private copy of the file instead of failing.
  static void PrivateCopiesOnReadOnlyRoot();
  ~SharedFile();
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  void* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  SharedFile(void* data, size_t size) : data_(data), size_(size) {}
  static std::unique_ptr<SharedFile> MapPrivateCopy(
      const std::filesystem::path& path, size_t size, uint8_t fill,
      const std::function<bool(void* data, bool fresh)>& prepare, int* error);
  void* data_;
  size_t size_;
};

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
  // A copy of every block of that kind in the device root, read without
  // mapping, locking or creating anything (for tools that look from
  // outside): its object name and its payload as it was at the read.
  struct Snapshot {
    WString name;
    std::string payload;
  };
  static std::vector<Snapshot> ReadAll(std::string_view kind);
  // The identity waiters of the object are known by in every process.
  static uint64_t Identity(std::string_view kind, WStringView name);
  ~SharedBlock() = default;
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  void* Payload() const { return payload_; }

 private:
  SharedBlock(std::unique_ptr<SharedFile> file, void* payload) : file_(std::move(file)), payload_(payload) {}
  std::unique_ptr<SharedFile> file_;
  void* payload_;
};

}  // namespace plat::detail
