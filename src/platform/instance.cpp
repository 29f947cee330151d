/*
 * Lets one running copy of the program listen on a Unix socket, so that a later copy can pass it a
 * text or ask it to come to the front. A client connects, checks which user owns the other end,
 * sends one request and waits for a four-byte answer. The server needs Listen first and then
 * regular calls to Poll, which accepts connections and lets Serve collect bytes until a request is
 * whole. Serve runs the handler and answers, and Poll closes the connection. Both ends share one
 * header layout with little-endian numbers.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/bytes.h"

namespace plat {

namespace {

constexpr char kSocketName[] = "vantrel-instance.sock";
constexpr uint8_t kCmdHandOff = 1;
constexpr uint8_t kCmdFront = 2;
// Magic, command, kind and text length: the command is at offset 4, the kind at 5, the length at 9
// and the text at 13. Request and Serve must agree on this.
constexpr size_t kHeaderSize = 4 + 1 + 4 + 4;
// Further connections wait in the listen queue until a place is free.
constexpr size_t kMaxPending = 8;
constexpr uint32_t kServerTimeoutMs = 2000;  // a connection that sends nothing is dropped

// Wraps after about 49.7 days. Callers subtract unsigned values, so a wait across the wrap still
// works: from 4294967290 to 10 is 16 ms.
uint32_t MonoMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// The value -1 stands for the user running this process.
uid_t Resolve(uid_t expected) { return expected == static_cast<uid_t>(-1) ? getuid() : expected; }

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  plat::StoreLe32(out.data() + out.size() - 4, v);
}

bool MakeAddress(const std::string& path, sockaddr_un* addr, std::string* error) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // A path that fills sun_path exactly is refused too, which keeps the terminating zero left by
  // the memset.
  if (path.empty() || path.size() >= sizeof addr->sun_path) {
    if (error) *error = "socket path is empty or too long";
    return false;
  }
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

// The kernel records these credentials itself, so they do not depend on anything the peer sends.
bool PeerUid(int fd, uid_t* uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  *uid = cred.uid;
  return true;
}

// Connects to a listening copy and checks its user. -1 with the reason.
int ConnectToCopy(const std::string& path, uid_t expected, std::string* error) {
  sockaddr_un addr;
  if (!MakeAddress(path, &addr, error)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (error) *error = std::strerror(errno);
    close(fd);
    return -1;
  }
  uid_t peer = 0;
  // Checked before a byte is sent, so the text does not reach another user's program.
  if (!PeerUid(fd, &peer) || peer != expected) {
    if (error) *error = "the listening program belongs to another user";
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    // Without MSG_NOSIGNAL, a peer that has closed its end would kill this process with SIGPIPE
    // instead of giving an error. A short send continues from done.
    const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

InstanceClientResult Request(const std::string& path, uint8_t command, int32_t kind, const std::string& text,
                             uint32_t timeoutMs, uid_t expectedUid) {
  InstanceClientResult r;
  if (text.size() > kMaxHandOffText) {
    r.error = "text too long";
    return r;
  }
  const int fd = ConnectToCopy(path, Resolve(expectedUid), &r.error);
  if (fd < 0) return r;
  // Kind 3 with the text "hi" as a hand-off makes 15 bytes: VTLI, 1, then 3 and 2 as four bytes
  // each, then the text.
  std::vector<uint8_t> msg = {'V', 'T', 'L', 'I', command};
  PutU32(msg, static_cast<uint32_t>(kind));
  PutU32(msg, static_cast<uint32_t>(text.size()));
  msg.insert(msg.end(), text.begin(), text.end());
  if (!SendAll(fd, msg)) {
    r.error = "could not send";
    close(fd);
    return r;
  }
  uint8_t answer[4];
  size_t got = 0;
  const uint32_t start = MonoMs();
  while (got < sizeof answer) {
    // The timeout covers the whole answer and not each wait. With 500 ms allowed and 120 spent,
    // the next poll waits at most 380.
    const uint32_t spent = MonoMs() - start;
    if (spent >= timeoutMs) {
      r.error = "no answer";
      break;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeoutMs - spent));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      r.error = "no answer";
      break;
    }
    const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means the server closed without a full answer, as it does for invalid
    // requests.
    if (n <= 0) {
      r.error = "the running copy refused the request";
      break;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  // Only a full answer counts as delivered. The number is the handler's own result, so delivered
  // does not say that the handler agreed.
  if (got == sizeof answer) {
    r.delivered = true;
    r.answer = static_cast<int32_t>(plat::LoadLe32(answer));
    r.error.clear();
  }
  return r;
}

}  // namespace

bool IsPrivateFolder(const std::string& path, uid_t uid, std::string* why) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a folder fails the folder check below.
  if (path.empty() || lstat(path.c_str(), &st) != 0) {
    if (why) *why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = path + " is not a folder";
    return false;
  }
  if (st.st_uid != uid) {
    if (why) *why = path + " belongs to another user";
    return false;
  }
  // No permission bit for group or others may be set: 0700 passes and 0750 does not.
  if ((st.st_mode & 077) != 0) {
    if (why) *why = path + " is open to other users";
    return false;
  }
  return true;
}

std::string InstanceSocketFolder(std::string* error) {
  const uid_t uid = getuid();
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && IsPrivateFolder(xdg, uid, nullptr)) return xdg;
  const std::string folder = "/tmp/vantrel-" + std::to_string(static_cast<unsigned long>(uid));
  // A folder that already exists is accepted here, but anyone can create names in /tmp, so the
  // check below decides whether it is used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = folder + ": " + std::strerror(errno);
    return "";
  }
  if (!IsPrivateFolder(folder, uid, error)) return "";
  return folder;
}

std::string DefaultInstanceSocketPath(std::string* error) {
  const std::string folder = InstanceSocketFolder(error);
  if (folder.empty()) return "";
  return folder + "/" + kSocketName;
}

InstanceServer::InstanceServer(std::string socketPath) : expectedUid(getuid()), path_(std::move(socketPath)) {}

InstanceServer::~InstanceServer() { Close(); }

bool InstanceServer::Listen(std::string* error) {
  if (fd_ >= 0) return true;
  sockaddr_un addr;
  if (!MakeAddress(path_, &addr, error)) return false;
  std::string why;
  // Connecting comes before any removal, since a socket file alone does not show whether its owner
  // still runs. Removing first would cut off a live copy.
  const int other = ConnectToCopy(path_, expectedUid, &why);
  if (other >= 0) {
    close(other);
    if (error) *error = "another copy is running";
    return false;
  }
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0) {
    // What a copy that ended left behind; anything else is not ours to remove.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
      if (error) *error = path_ + " is in the way";
      return false;
    }
    // bind fails while the name exists, even if nobody listens on it any more.
    unlink(path_.c_str());
  }
  // Non-blocking, so that accept4 in Poll returns at once when nobody is waiting.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // The mode is narrowed before listen, and connections are refused until then, so nobody gets in
  // under the wider mode.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || chmod(path_.c_str(), 0600) != 0 ||
      listen(fd, 8) != 0) {
    if (error) *error = path_ + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  // Remembered so that Close removes only this very file.
  if (lstat(path_.c_str(), &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  fd_ = fd;
  return true;
}

void InstanceServer::Close() {
  // Requests still being collected are closed without an answer.
  for (Pending& p : pending_) close(p.fd);
  pending_.clear();
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  struct stat st {};
  // If another copy has since put its own socket at this path, the device and inode differ and the
  // file stays.
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) unlink(path_.c_str());
}

void InstanceServer::Poll() {
  if (fd_ < 0) return;
  while (pending_.size() < kMaxPending) {
    const int c = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) break;
    uid_t peer = 0;
    if (!PeerUid(c, &peer) || peer != expectedUid) {
      close(c);  // another user's program: no answer
      continue;
    }
    Pending p;
    p.fd = c;
    p.startMs = MonoMs();
    pending_.push_back(std::move(p));
  }
  // After an erase the next entry moves into position i, so i advances only when the connection is
  // kept.
  for (size_t i = 0; i < pending_.size();) {
    if (Serve(pending_[i])) {
      close(pending_[i].fd);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Returns true when the connection is finished, whether answered, invalid or too late, and false
// to be called again at the next Poll.
bool InstanceServer::Serve(Pending& p) {
  uint8_t buf[512];
  bool ended = false;
  for (;;) {
    const ssize_t n = recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      p.data.insert(p.data.end(), buf, buf + n);
      if (p.data.size() > kHeaderSize + kMaxHandOffText) return true;  // more than any request
      continue;
    }
    if (n == 0) {  // the other end is done sending
      ended = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return true;
    break;
  }
  const auto complete = [&]() -> int {  // 1 complete, 0 not yet, -1 invalid
    if (p.data.size() < kHeaderSize) return 0;
    if (std::memcmp(p.data.data(), "VTLI", 4) != 0) return -1;
    const uint8_t cmd = p.data[4];
    if (cmd != kCmdHandOff && cmd != kCmdFront) return -1;
    const uint32_t len = plat::LoadLe32(p.data.data() + 9);
    if (len > kMaxHandOffText) return -1;
    if (p.data.size() < kHeaderSize + len) return 0;
    // One connection carries one request, so extra bytes make it invalid.
    if (p.data.size() > kHeaderSize + len) return -1;
    return 1;
  };
  const int state = complete();
  if (state < 0) return true;
  // The time runs from the accept, not from the last byte, so a slow sender is dropped after 2000
  // ms as well.
  if (state == 0) return ended || MonoMs() - p.startMs >= kServerTimeoutMs;
  int32_t answer = 0;
  if (p.data[4] == kCmdHandOff) {
    const int32_t kind = static_cast<int32_t>(plat::LoadLe32(p.data.data() + 5));
    const uint32_t len = plat::LoadLe32(p.data.data() + 9);
    const std::string text(reinterpret_cast<const char*>(p.data.data() + kHeaderSize), len);
    // Runs inside Poll, so a slow handler holds up the caller and the other connections. Without a
    // handler the answer is 0, as it is for a front request.
    if (handOff_) answer = handOff_(kind, text);
  } else if (front_) {
    front_();
  }
  std::vector<uint8_t> out;
  PutU32(out, static_cast<uint32_t>(answer));
  (void)send(p.fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return true;
}

// Connects and closes without sending. The server sees an ended, incomplete request and drops it
// without calling a handler.
bool FindRunningInstance(const std::string& socketPath, uid_t expectedUid) {
  const int fd = ConnectToCopy(socketPath, Resolve(expectedUid), nullptr);
  if (fd < 0) return false;
  close(fd);
  return true;
}

InstanceClientResult SendHandOff(const std::string& socketPath, int32_t kind, const std::string& text,
                                 uint32_t timeoutMs, uid_t expectedUid) {
  return Request(socketPath, kCmdHandOff, kind, text, timeoutMs, expectedUid);
}

InstanceClientResult SendBringToFront(const std::string& socketPath, uint32_t timeoutMs, uid_t expectedUid) {
  // Sends just the 13-byte header, with kind 0 and no text.
  return Request(socketPath, kCmdFront, 0, std::string(), timeoutMs, expectedUid);
}

}  // namespace plat
