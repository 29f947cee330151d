// What the transport really sent, for the tests of the layers that send
// game packets: the packets queued into its outgoing block and not yet
// flushed, in the order they were queued, and the messages a client's
// stream carried.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "net/connections.h"
#include "net/transport.h"

namespace testsupport {

inline std::vector<std::vector<uint8_t>> QueuedPackets() {
  std::vector<std::vector<uint8_t>> packets;
  for (int32_t at = kFrameBlockHead; at < gOutgoingUsed; at += 1 + gOutgoingBlock[at])
    packets.emplace_back(gOutgoingBlock + at + 1, gOutgoingBlock + at + 1 + gOutgoingBlock[at]);
  return packets;
}

// Drops what is queued, as a flush would, without sending it anywhere.
inline void DropQueuedPackets() { gOutgoingUsed = kFrameBlockHead; }

// Fills this copy's own ring with blocks until the send backlog has no room
// for `n` more bytes; EmptyOwnRing puts the ring back empty.
inline void FillSendBacklog(int32_t n) {
  const uint8_t block[200] = {};
  while (!SendBacklogFull(n) && RingWriteBlock(block, sizeof block, gOwnConnection)) {
  }
}
inline void EmptyOwnRing() { gConnections[gOwnConnection].ringRead = gConnections[gOwnConnection].ringWrite; }

// Client `client` of the transport, active and carrying connection
// `connection`, on one end of a local stream whose other end the test
// reads; the client put back afterwards.
class PeerStream {
 public:
  PeerStream(int32_t client, int32_t connection) : client_(client) {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    NetClient& c = gClients[client];
    c = NetClient{};
    c.socket = fds[0];
    c.active = 1;
    c.connectionIndex = static_cast<uint8_t>(connection);
    peer_ = fds[1];
    std::lock_guard<std::mutex> lock(gNetLock);
    savedCount_ = gClientCount;
    if (gClientCount < client + 1) gClientCount = client + 1;
  }
  ~PeerStream() {
    if (peer_ < 0) return;
    ::close(gClients[client_].socket);
    ::close(peer_);
    gClients[client_] = NetClient{};
    std::lock_guard<std::mutex> lock(gNetLock);
    gClientCount = savedCount_;
  }
  PeerStream(const PeerStream&) = delete;
  PeerStream& operator=(const PeerStream&) = delete;

  // The message bodies ([kind][bytes]) that arrived since the last call.
  std::vector<std::vector<uint8_t>> Messages() {
    std::vector<uint8_t> bytes(65536);
    const ssize_t got = peer_ < 0 ? 0 : ::recv(peer_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    std::vector<std::vector<uint8_t>> out;
    for (ssize_t at = 0; at < got; at += 1 + bytes[static_cast<size_t>(at)])
      out.emplace_back(bytes.begin() + at + 1, bytes.begin() + at + 1 + bytes[static_cast<size_t>(at)]);
    return out;
  }

 private:
  int32_t client_;
  int peer_ = -1;
  int32_t savedCount_ = 0;
};

}  // namespace testsupport
