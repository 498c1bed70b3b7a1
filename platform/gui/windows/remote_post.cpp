// Messages posted to windows of other processes. Each process with windows
// gets a process number (the top bits of its window handles) from a counter
// in DIR/gui and listens on DIR/gui/wm-<number>.sock. A poster connects,
// sends one fixed record and reads a one-byte answer (1 = posted). Both
// sides check with SO_PEERCRED that the other end runs as the same user, and
// the listener accepts only messages from WM_USER up for its own windows.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gui/windows/gui_files.h"
#include "platform/gui/windows/remote_record.h"
#include "platform/gui/windows/wm_internal.h"
#include "platform/kernel/device_root.h"
#include "platform/kernel/error.h"

namespace plat::wm {
namespace {

constexpr uint32_t kMaxProcess = (1u << (32 - kProcessShift)) - 1;

bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

bool ReadFull(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

// Socket addresses longer than sun_path are reached through the folder's
// descriptor (/proc/self/fd/N/name), which the kernel resolves like a path.
struct Address {
  sockaddr_un sa{};
  int dirFd = -1;
  ~Address() {
    if (dirFd >= 0) ::close(dirFd);
  }
  bool Set(const std::filesystem::path& dir, const std::string& name) {
    std::string full = (dir / name).string();
    sa.sun_family = AF_UNIX;
    if (full.size() >= sizeof sa.sun_path) {
      dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dirFd < 0) return false;
      full = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
      if (full.size() >= sizeof sa.sun_path) return false;
    }
    std::memcpy(sa.sun_path, full.c_str(), full.size() + 1);
    return true;
  }
};

std::string SocketName(uint32_t process) {
  return "wm-" + std::to_string(process) + ".sock";
}

class Listener {
 public:
  ~Listener() { Stop(); }

  // The process number for the current device root (0 when the root cannot
  // be used: handles then stay local to the process).
  uint32_t Ensure() {
    std::lock_guard<std::mutex> lock(m_);
    const std::string root = DeviceRoot().string();
    if (root == root_ && process_) return process_;
    StopLocked();
    root_ = root;
    process_ = 0;
    dir_ = GuiFolder();
    if (dir_.empty()) return LocalFallback();
    process_ = Allocate();
    if (!process_) return LocalFallback();
    Listen();
    return process_;
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(m_);
    StopLocked();
  }

 private:
  uint32_t LocalFallback() {
    process_ = uint32_t(::getpid()) % kMaxProcess + 1;
    return process_;
  }

  // Next number from the shared counter, skipping numbers whose socket
  // still answers (a long-running process that holds it).
  uint32_t Allocate() {
    LockedFile counter(dir_ / "processes");
    if (!counter.Ok()) return 0;
    std::string text = counter.ReadAll();
    uint32_t last = text.empty() ? 0 : uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    for (uint32_t tries = 0; tries < kMaxProcess; ++tries) {
      const uint32_t candidate = last % kMaxProcess + 1;
      last = candidate;
      if (!Answers(candidate)) {
        counter.Replace(std::to_string(candidate) + "\n");
        return candidate;
      }
    }
    return 0;
  }

  bool Answers(uint32_t process) {
    Address a;
    if (!a.Set(dir_, SocketName(process))) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a.sa), sizeof a.sa) == 0;
    ::close(fd);
    return ok;
  }

  void Listen() {
    Address a;
    if (!a.Set(dir_, SocketName(process_))) return;
    ::unlink((dir_ / SocketName(process_)).c_str());  // left by a process that crashed
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a.sa), sizeof a.sa) != 0 || ::listen(fd_, 16) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    socketPath_ = dir_ / SocketName(process_);
    thread_ = std::thread([fd = fd_, wake = wake_[0]] { Serve(fd, wake); });
  }

  void StopLocked() {
    if (thread_.joinable()) {
      char c = 0;
      [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
      thread_.join();
    }
    for (int* fd : {&fd_, &wake_[0], &wake_[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
    socketPath_.clear();
  }

  static void Serve(int listenFd, int wakeFd) {
    for (;;) {
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Handle(c);
      ::close(c);
    }
  }

  static void Handle(int c) {
    if (!SameUser(c)) return;
    timeval tv{1, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    uint8_t buf[kRemoteRecordSize];
    while (ReadFull(c, buf, sizeof buf)) {
      const std::optional<RemoteRecord> r = DecodeRemoteRecord(buf, sizeof buf);
      std::unique_lock<std::mutex> lock(S().m);
      Window* w = r ? Find(r->hwnd) : nullptr;
      if (!w || w->destroying) {
        lock.unlock();
        const uint8_t refused = 0;
        if (::send(c, &refused, 1, MSG_NOSIGNAL) != 1) return;
        continue;
      }
      // The receiving thread is marked runnable in the instrument clock's
      // account (the queue's wake-up) before the poster hears the answer:
      // otherwise the poster could go back to waiting first, and with every
      // instrument thread waiting, time would move on before the message is
      // handled. The message stays out of the window thread's sight until
      // S().m is released, after the answer: a process that ends on it (a
      // quit request) must not take the answer with it, or a delivered
      // message would look lost to the sender. One byte on a fresh local
      // connection never blocks; should the answer still fail (the poster
      // gave up), the message is taken back, since the poster counts it as
      // not delivered.
      ThreadQueue* q = nullptr;
      if (r->magic == kInputMagic) {
        q = DeliverInputLocked(r->hwnd, r->message, WPARAM(r->wParam), LPARAM(r->lParam));
      } else if (r->magic == kRepaintMagic) {
        // A repaint that goes through anyway costs one spare paint at most.
        RepaintUnderLocked(r->hwnd, RECT{int16_t(r->message & 0xFFFF), int16_t(r->message >> 16),
                                         int16_t(r->wParam & 0xFFFF), int16_t(r->wParam >> 16)});
      } else {
        q = &QueueOf(w->thread);
        q->posted.push_back(MSG{r->hwnd, r->message, WPARAM(r->wParam), LPARAM(r->lParam), 0, {}});
        q->wake.notify_all();
      }
      const uint8_t taken = 1;
      if (::send(c, &taken, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
        if (q && !q->posted.empty()) q->posted.pop_back();
        return;
      }
    }
  }

  std::mutex m_;
  std::string root_;
  std::filesystem::path dir_;
  std::filesystem::path socketPath_;
  uint32_t process_ = 0;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

Listener& TheListener() {
  static Listener l;
  return l;
}

}  // namespace

uint32_t ProcessPart() {
  return TheListener().Ensure();
}

namespace {

bool SendRecord(const RemoteRecord& record) {
  const uint32_t process = record.hwnd >> kProcessShift;
  const std::filesystem::path dir = GuiFolder();
  Address a;
  if (dir.empty() || !a.Set(dir, SocketName(process))) {
    SetLastError(err::kInvalidHandle);
    return false;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a.sa), sizeof a.sa) == 0 && SameUser(fd)) {
    uint8_t buf[kRemoteRecordSize];
    EncodeRemoteRecord(record, buf);
    uint8_t answer = 0;
    ok = ::send(fd, buf, sizeof buf, MSG_NOSIGNAL) == ssize_t(sizeof buf) && ReadFull(fd, &answer, 1) &&
         answer == 1;
  }
  ::close(fd);
  if (!ok) SetLastError(err::kInvalidHandle);
  return ok;
}

}  // namespace

bool PostRemote(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return SendRecord(RemoteRecord{kRemoteMagic, hwnd, message, uint32_t(wParam), int32_t(lParam)});
}

bool PostRemoteInput(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (!IsRemoteInputMessage(message)) {
    SetLastError(err::kInvalidParameter);
    return false;
  }
  return SendRecord(RemoteRecord{kInputMagic, hwnd, message, uint32_t(wParam), int32_t(lParam)});
}

bool PostRemoteRepaint(HWND hwnd, RECT r) {
  auto pack = [](int32_t lo, int32_t hi) { return (uint32_t(lo) & 0xFFFF) | (uint32_t(hi) & 0xFFFF) << 16; };
  return SendRecord(RemoteRecord{kRepaintMagic, hwnd, pack(r.left, r.top), pack(r.right, r.bottom), 0});
}

}  // namespace plat::wm
