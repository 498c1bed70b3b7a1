// Sharing modes enforced between every opener in every process of a device
// root. Each handle takes shared open-file-description locks on marker bytes
// far beyond any file's end: one saying "open", one per access it holds, one
// per sharing it denies and one for "no sharing at all". OFD locks conflict
// between descriptions, so this works between handles of one process as well
// as between processes, and a crashed process's locks vanish with it.
//
// An opener first takes its own markers and then tests the ones that
// conflict with it (mark, then test: two openers that race can never both
// miss each other). The markers are laid out so that every kind of read
// takes and tests one contiguous range each: two fcntl calls per open
// (writers that share something take four). A handle that shares nothing
// conflicts with every other handle, whatever it reads or writes: on a
// descriptor open for writing it takes one write lock over all markers
// instead, which marks and tests in one call (a write lock conflicts with
// any lock). Whole-file readers that share nothing open their descriptor
// for writing for that reason, where the file allows it. Only when
// the test finds a conflict does the opener drop its markers and try once
// more under a per-root gate, which also serialises delete, rename and
// replace; so a conflict seen only because another opener was half-way
// through its own attempt does not fail both.
#pragma once

#include <cstdint>

#include "platform/fs/path_resolver.h"

namespace plat::fs::detail {

// Takes the sharing locks of a new handle on fd (open for reading; writable
// when fd is open for writing as well). False with kSharingViolation when
// another handle conflicts.
bool AcquireShare(int fd, uint32_t access, uint32_t share, bool writable);
// Drops every sharing lock of fd (a handle that is given up again).
void ReleaseShare(int fd);

class ShareGate {
 public:
  ShareGate();
  ~ShareGate();
  ShareGate(const ShareGate&) = delete;
  ShareGate& operator=(const ShareGate&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

bool FailSharing();  // sets kSharingViolation, returns false

// While holding it, no other handle of the file can be opened anywhere in
// the device root: a handle with every marker, taken under the gate.
// Taken() is false (kSharingViolation) when another handle has it open.
class ExclusiveClaim {
 public:
  explicit ExclusiveClaim(const ResolvedPath& path);
  bool Taken() const { return taken_; }

 private:
  ShareGate gate_;
  Fd fd_;
  bool taken_ = false;
};

// Runs body (returning bool) while the file cannot be opened anywhere in the
// device root, after checking that it is not open by any handle (else
// kSharingViolation). For delete, rename and replace, which the instrument
// refuses on open files: a handle left on a replaced file would write into
// a file nobody can read again. An opener that raced with it sees the file
// unlinked and opens again (File::Open).
template <typename Body>
bool WithFileClosed(const ResolvedPath& path, Body body) {
  ExclusiveClaim claim(path);
  if (!claim.Taken()) return FailSharing();
  return body();
}

}  // namespace plat::fs::detail
