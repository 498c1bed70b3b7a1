/*
 * Maps folded names to stored spellings by linear probing over a slot table, where each used slot
 * holds a hash and an entry index plus one. Insert, Find and Erase all go through Locate, which
 * gives the name's slot or the place where it would go. Erased slots stay marked until Grow
 * rebuilds the table, while their entry indices are reused through free_.
 */
#include "platform/fs/folded_names.h"

#include <functional>

namespace plat::fs::detail {

uint64_t FoldedNames::Hash(WStringView folded) {
  return std::hash<WStringView>()(folded);
}

void FoldedNames::Clear() {
  slots_.clear();
  entries_.clear();
  free_.clear();
  count_ = removed_ = 0;
}

const FoldedNames::Slot* FoldedNames::Locate(WStringView folded, uint64_t hash, bool* found) const {
  *found = false;
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  const Slot* firstRemoved = nullptr;
  // The mask wraps the index: with 64 slots, 63 is followed by 0. A miss ends only at an empty
  // slot, so Insert must keep some free.
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    // A removed slot is offered only now, since the name could still have been further along the
    // run.
    if (slot.entry == kEmpty) return firstRemoved ? firstRemoved : &slot;
    if (slot.entry == kRemoved) {
      if (!firstRemoved) firstRemoved = &slot;
    } else if (slot.hash == hash && WStringView(entries_[slot.entry - 1].folded) == folded) {
      *found = true;
      return &slot;
    }
  }
}

FoldedNames::Slot* FoldedNames::Locate(WStringView folded, uint64_t hash, bool* found) {
  return const_cast<Slot*>(static_cast<const FoldedNames*>(this)->Locate(folded, hash, found));
}

void FoldedNames::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  // A quarter in use after the rehash (removed slots are dropped by it).
  size_t size = 64;
  while (size < (count_ + 1) * 4) size *= 2;
  // With 32 names, 33 * 4 = 132 gives 256 slots.
  slots_.assign(size, Slot{});
  removed_ = 0;
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == kEmpty || slot.entry == kRemoved) continue;
    size_t i = size_t(slot.hash) & mask;
    while (slots_[i].entry != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void FoldedNames::Insert(WStringView folded, std::string_view stored, bool replace) {
  // At most half the slots taken, removed ones counted: a miss ends soon.
  if ((count_ + removed_ + 1) * 2 > slots_.size()) Grow();
  const uint64_t hash = Hash(folded);
  bool found = false;
  // Looked up after Grow, which would leave an earlier slot pointer dangling.
  Slot* slot = Locate(folded, hash, &found);
  if (found) {
    if (replace) entries_[slot->entry - 1].stored.assign(stored);
    return;
  }
  uint32_t entry;
  if (!free_.empty()) {
    entry = free_.back();
    free_.pop_back();
    entries_[entry].folded.assign(folded);
    entries_[entry].stored.assign(stored);
  } else {
    entry = uint32_t(entries_.size());
    entries_.push_back(Entry{WString(folded), std::string(stored)});
  }
  if (slot->entry == kRemoved) --removed_;
  slot->hash = hash;
  slot->entry = entry + 1;
  ++count_;
}

const std::string* FoldedNames::Find(WStringView folded) const {
  bool found = false;
  const Slot* slot = Locate(folded, Hash(folded), &found);
  return found ? &entries_[slot->entry - 1].stored : nullptr;
}

void FoldedNames::Erase(WStringView folded, std::string_view stored) {
  bool found = false;
  Slot* slot = Locate(folded, Hash(folded), &found);
  if (!found) return;
  Entry& e = entries_[slot->entry - 1];
  if (e.stored != stored) return;
  e.folded.clear();
  e.stored.clear();
  free_.push_back(slot->entry - 1);
  // Marking it empty instead would cut the probe short for names placed beyond it.
  slot->entry = kRemoved;
  --count_;
  ++removed_;
}

}  // namespace plat::fs::detail
