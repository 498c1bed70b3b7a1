// Sharing modes enforced between every opener in every process of a device
// root. Each handle takes shared open-file-description locks on marker bytes
// far beyond any file's end: one saying "open", one per access it holds and
// one per sharing it denies. An opener tests the markers that conflict with
// it (OFD locks conflict between descriptions, so this works between handles
// of one process as well as between processes) and then takes its own. A
// per-root gate lock makes test-and-take atomic across processes. A crashed
// process's locks vanish with it, so nothing stays stuck.
#pragma once

#include <cstdint>
#include <filesystem>

namespace plat::fs::detail {

// Takes the sharing locks of a new handle on fd (open for reading).
// False with kSharingViolation when another handle conflicts.
bool AcquireShare(int fd, uint32_t access, uint32_t share);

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

// True when some handle (this process or another) has host open.
bool IsOpenAnywhere(const std::filesystem::path& host);
bool FailSharing();  // sets kSharingViolation, returns false

// Runs body (returning bool) while no new handle can be opened anywhere in the
// device root, after checking that host is not open by any handle (else
// kSharingViolation). For delete, rename and replace, which the instrument
// refuses on open files: a handle left on a replaced file would write into
// a file nobody can read again.
template <typename Body>
bool WithFileClosed(const std::filesystem::path& host, Body body) {
  ShareGate gate;
  if (IsOpenAnywhere(host)) return FailSharing();
  return body();
}

}  // namespace plat::fs::detail
