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

// Marker bytes at the top of the offset range, where no file reaches. The
// order puts what the system's opens take (and test) side by side, so each
// is one lock call and one test: a reader sharing everything (a whole-file
// read, a copy's source) takes {HasRead, Open} and tests {Exclusive,
// DeniesRead}; a reader that denies writes (the configuration files, the
// scripts) takes {HasRead, Open, DeniesWrite} and tests {HasWrite,
// Exclusive, DeniesRead}; a reader that shares nothing (a store's records)
// takes all but HasWrite and tests all but DeniesWrite. A writer that
// shares nothing (the logs, the records written) takes one write lock over
// all. Writers that share are rare and take two runs and test two.
constexpr off_t kMarkerBase = LLONG_MAX - 64;
enum Marker : unsigned {
  kHasWrite = 0,
  kExclusive = 1,  // kShareNone: no other handle at all
  kDeniesRead = 2,
  kHasRead = 3,
  kOpen = 4,
  kDeniesWrite = 5,
  kMarkers = 6,
};
constexpr unsigned kAllMarkers = (1u << kMarkers) - 1;

unsigned Bit(Marker m) {
  return 1u << m;
}

unsigned Takes(uint32_t access, uint32_t share) {
  unsigned m = Bit(kOpen);
  if (access & kRead) m |= Bit(kHasRead);
  if (access & kWrite) m |= Bit(kHasWrite);
  if (!(share & kShareRead)) m |= Bit(kDeniesRead);
  if (!(share & kShareWrite)) m |= Bit(kDeniesWrite);
  if (share == kShareNone) m |= Bit(kExclusive);
  return m;
}

unsigned ConflictsWith(uint32_t access, uint32_t share) {
  unsigned m = Bit(kExclusive);
  if (share == kShareNone) m |= Bit(kOpen);
  if (access & kRead) m |= Bit(kDeniesRead);
  if (access & kWrite) m |= Bit(kDeniesWrite);
  if (!(share & kShareRead)) m |= Bit(kHasRead);
  if (!(share & kShareWrite)) m |= Bit(kHasWrite);
  return m;
}

// Calls f(start, length) for each run of set bits.
template <typename F>
bool ForRuns(unsigned mask, F f) {
  for (unsigned i = 0; i < kMarkers;) {
    if (!(mask & (1u << i))) {
      ++i;
      continue;
    }
    unsigned j = i;
    while (j < kMarkers && (mask & (1u << j))) ++j;
    if (!f(kMarkerBase + off_t(i), off_t(j - i))) return false;
    i = j;
  }
  return true;
}

bool Lock(int fd, short type, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// False with errno EAGAIN when an exclusive handle's write lock is in the way.
bool Mark(int fd, unsigned mask) {
  return ForRuns(mask, [&](off_t start, off_t length) { return Lock(fd, F_RDLCK, start, length); });
}

bool Blocked(int error) {
  return error == EAGAIN || error == EACCES;
}

// True when a handle of another description holds one of the markers.
bool AnyMarked(int fd, unsigned mask) {
  return !ForRuns(mask, [&](off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: treat as free
    return fl.l_type == F_UNLCK;
  });
}

// Marks, then tests; the markers are dropped again on a conflict.
enum class Attempt { Ok, Conflict, Error };
Attempt Try(int fd, unsigned takes, unsigned conflicts) {
  if (!Mark(fd, takes)) {
    const int error = errno;
    ReleaseShare(fd);
    errno = error;
    return Blocked(error) ? Attempt::Conflict : Attempt::Error;
  }
  if (AnyMarked(fd, conflicts)) {
    ReleaseShare(fd);
    return Attempt::Conflict;
  }
  return Attempt::Ok;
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

bool FailSharing() {
  return Fail(err::kSharingViolation);
}

void ReleaseShare(int fd) {
  Lock(fd, F_UNLCK, kMarkerBase, kMarkers);
}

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

// A handle that shares nothing conflicts with every marker, whether it reads
// or writes: on a writable descriptor one write lock over them all marks and
// tests at once.
Attempt TryExclusive(int fd) {
  if (Lock(fd, F_WRLCK, kMarkerBase, kMarkers)) return Attempt::Ok;
  return Blocked(errno) ? Attempt::Conflict : Attempt::Error;
}

bool AcquireShare(int fd, uint32_t access, uint32_t share, bool writable) {
  if (share == kShareNone && writable) {
    Attempt a = TryExclusive(fd);
    if (a == Attempt::Conflict) {
      ShareGate gate;
      a = TryExclusive(fd);
    }
    if (a == Attempt::Conflict) return FailSharing();
    return a == Attempt::Ok ? true : FailErrno();
  }
  const unsigned takes = Takes(access, share), conflicts = ConflictsWith(access, share);
  Attempt a = Try(fd, takes, conflicts);
  if (a == Attempt::Conflict) {
    ShareGate gate;
    a = Try(fd, takes, conflicts);
  }
  if (a == Attempt::Conflict) return FailSharing();
  return a == Attempt::Ok ? true : FailErrno();
}

ExclusiveClaim::ExclusiveClaim(const ResolvedPath& path) {
  fd_ = OpenSelf(path, O_RDONLY | O_NONBLOCK);
  // A file this process may not read cannot carry markers either.
  if (!fd_.Valid()) {
    taken_ = true;
    return;
  }
  taken_ = Try(fd_.Get(), kAllMarkers, kAllMarkers) == Attempt::Ok;
}

}  // namespace plat::fs::detail
