// The names of one folder by their folded (upper-case) form: the stored
// spelling of a name given in any case. Kept in two flat arrays, slots of
// 64-bit hashes (open addressing) and the entries they point to, so that
// the usual lookup of a writer (a new name, not there) reads one slot, not a
// hash node, a key and a value spread over the heap; in a folder of ten
// thousand files that is what decides its cost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace plat::fs::detail {

class FoldedNames {
 public:
  void Clear();
  size_t Size() const { return count_; }
  // Adds stored under folded; an entry of the same folded name is kept
  // (replace false: the first spelling listed wins) or replaced.
  void Insert(WStringView folded, std::string_view stored, bool replace);
  // The stored spelling of folded, or null.
  const std::string* Find(WStringView folded) const;
  // Removes folded's entry when it has exactly the spelling stored.
  void Erase(WStringView folded, std::string_view stored);

 private:
  struct Entry {
    WString folded;
    std::string stored;
  };
  static constexpr uint32_t kEmpty = 0;
  static constexpr uint32_t kRemoved = UINT32_MAX;
  struct Slot {
    uint64_t hash = 0;
    uint32_t entry = kEmpty;  // index into entries_ plus one
  };

  static uint64_t Hash(WStringView folded);
  // The slot holding folded, or the one where it would go; never null once
  // slots_ exists.
  Slot* Locate(WStringView folded, uint64_t hash, bool* found);
  const Slot* Locate(WStringView folded, uint64_t hash, bool* found) const;
  void Grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half in use
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;  // entries_ left by Erase
  size_t count_ = 0;
  size_t removed_ = 0;  // slots marked kRemoved
};

}  // namespace plat::fs::detail
