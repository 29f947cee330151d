// One running copy per user, and the hand-off of a file named on the command
// line to the copy that already runs.
//
// The running copy listens on a Unix-domain socket in a folder only its user
// can enter ($XDG_RUNTIME_DIR, or /tmp/vantrel-<uid> made with mode 0700).
// A second copy connects, sends a file kind and a text, and waits for the
// number the first copy's handler answers. Both ends check that the other
// end belongs to the same user and refuse it otherwise.
//
// Wire form (every number little-endian, written field by field):
//   request: "VTLI", u8 command (1 hand-off, 2 bring the window to the front),
//            i32 kind, u32 text length (at most kMaxHandOffText), the text
//   answer:  i32 (hand-off: the handler's answer; front: 0)
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

inline constexpr uint32_t kMaxHandOffText = 1024;

// The folder of the socket: $XDG_RUNTIME_DIR when it is a private folder of
// this user, else /tmp/vantrel-<uid> (made when missing). "" with the reason
// in *error when neither is usable (for example a /tmp/vantrel-<uid> that
// belongs to someone else or lets others in).
std::string InstanceSocketFolder(std::string* error);
// The socket's path in that folder; "" when there is no usable folder.
std::string DefaultInstanceSocketPath(std::string* error = nullptr);

// True when the path is a real folder (not a link) owned by uid that nobody
// else may read, write or enter. The reason in *why otherwise.
bool IsPrivateFolder(const std::string& path, uid_t uid, std::string* why);

class InstanceServer {
 public:
  // kind, text -> the answer sent back.
  using HandOffHandler = std::function<int32_t(int32_t kind, const std::string& text)>;
  using FrontHandler = std::function<void()>;

  explicit InstanceServer(std::string socketPath);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts listening. False when another copy of this user already listens
  // there, or when the socket cannot be made (reason in *error). A socket
  // file left by a copy that ended is replaced.
  bool Listen(std::string* error);
  bool Listening() const { return fd_ >= 0; }
  // Non-blocking: accepts waiting connections, reads what has arrived and
  // answers every complete request through the handlers. Call once a frame
  // from the main thread; the handlers run inside it.
  void Poll();
  // Stops listening and removes the socket file if it is still this one's.
  void Close();

  void SetHandOffHandler(HandOffHandler handler) { handOff_ = std::move(handler); }
  void SetFrontHandler(FrontHandler handler) { front_ = std::move(handler); }

  const std::string& Path() const { return path_; }
  // The user a connecting copy must run as (this process's user; tests
  // change it to see a stranger refused).
  uid_t expectedUid;

 private:
  struct Pending {
    int fd = -1;
    uint32_t startMs = 0;
    std::vector<uint8_t> data;
  };
  bool Serve(Pending& p);  // true when the connection is finished

  std::string path_;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::vector<Pending> pending_;
  HandOffHandler handOff_;
  FrontHandler front_;
};

struct InstanceClientResult {
  bool delivered = false;  // a copy of this user answered
  int32_t answer = 0;
  std::string error;       // why not, when not delivered
};

// True when a copy of this user listens at the path.
bool FindRunningInstance(const std::string& socketPath, uid_t expectedUid = static_cast<uid_t>(-1));
// Hands a file kind and text to the copy listening at the path and waits up
// to timeoutMs for its answer.
InstanceClientResult SendHandOff(const std::string& socketPath, int32_t kind, const std::string& text,
                                 uint32_t timeoutMs = 10000, uid_t expectedUid = static_cast<uid_t>(-1));
// Asks that copy to bring its window to the front.
InstanceClientResult SendBringToFront(const std::string& socketPath, uint32_t timeoutMs = 10000,
                                      uid_t expectedUid = static_cast<uid_t>(-1));

}  // namespace plat
