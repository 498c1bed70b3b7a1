#include "platform/fs/share_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>

#include "platform/fs/errors.h"
#include "platform/fs/fs.h"
#include "platform/kernel/error.h"

namespace plat::fs::detail {
namespace {

// Marker bytes at the top of the offset range, where no file reaches.
constexpr off_t kMarkerBase = LLONG_MAX - 64;
constexpr off_t kOpen = kMarkerBase + 0;
constexpr off_t kHasRead = kMarkerBase + 1;
constexpr off_t kHasWrite = kMarkerBase + 2;
constexpr off_t kDeniesRead = kMarkerBase + 3;
constexpr off_t kDeniesWrite = kMarkerBase + 4;
constexpr off_t kExclusive = kMarkerBase + 5;  // kShareNone: no other handle at all

bool IsMarked(int fd, off_t byte) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool Mark(int fd, off_t byte) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The gate: a process mutex (the threads of one process share the gate
// file's open description, so its lock alone does not separate them) plus
// an exclusive OFD lock on DEVICE_ROOT/fs-share.lock for the other processes.
struct GateState {
  std::recursive_mutex mutex;
  std::string root;
  int fd = -1;
  int depth = 0;
};
GateState& Gate() {
  static GateState g;
  return g;
}

}  // namespace

bool FailSharing() { return Fail(err::kSharingViolation); }

ShareGate::ShareGate() {
  GateState& g = Gate();
  g.mutex.lock();
  if (g.depth++ > 0) {
    held_ = true;
    return;
  }
  const std::filesystem::path root = DeviceRoot();
  if (g.fd < 0 || g.root != root.string()) {
    if (g.fd >= 0) ::close(g.fd);
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    g.fd = ::open((root / "fs-share.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    g.root = root.string();
  }
  if (g.fd >= 0) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    int rc;
    do {
      rc = ::fcntl(g.fd, F_OFD_SETLKW, &fl);
    } while (rc != 0 && errno == EINTR);
    held_ = rc == 0;
  }
}

ShareGate::~ShareGate() {
  GateState& g = Gate();
  if (--g.depth == 0 && g.fd >= 0 && held_) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    ::fcntl(g.fd, F_OFD_SETLK, &fl);
  }
  g.mutex.unlock();
}

bool AcquireShare(int fd, uint32_t access, uint32_t share) {
  ShareGate gate;
  const bool exclusive = share == kShareNone;
  const bool conflict = IsMarked(fd, kExclusive) || (exclusive && IsMarked(fd, kOpen)) ||
                        ((access & kRead) && IsMarked(fd, kDeniesRead)) ||
                        ((access & kWrite) && IsMarked(fd, kDeniesWrite)) ||
                        (!(share & kShareRead) && IsMarked(fd, kHasRead)) ||
                        (!(share & kShareWrite) && IsMarked(fd, kHasWrite));
  if (conflict) return FailSharing();
  bool ok = Mark(fd, kOpen);
  if (access & kRead) ok = ok && Mark(fd, kHasRead);
  if (access & kWrite) ok = ok && Mark(fd, kHasWrite);
  if (!(share & kShareRead)) ok = ok && Mark(fd, kDeniesRead);
  if (!(share & kShareWrite)) ok = ok && Mark(fd, kDeniesWrite);
  if (exclusive) ok = ok && Mark(fd, kExclusive);
  return ok ? true : FailErrno();
}

bool IsOpenAnywhere(const std::filesystem::path& host) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool open = IsMarked(fd, kOpen);
  ::close(fd);
  return open;
}

}  // namespace plat::fs::detail
