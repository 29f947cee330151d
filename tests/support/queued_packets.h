// What the transport really sent, for the tests of the layers that send
// game packets: the packets queued into its outgoing block and not yet
// flushed, in the order they were queued; the blocks flushed into this
// copy's own ring; a log of both in their order; and the messages a
// client's stream carried.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "net/connections.h"
#include "net/transport.h"
#include "services/session.h"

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

// One thing the transport was handed, in the order it came: a packet queued
// ('Q'), a packet queued and recorded into the single-player replay ('R'), a
// flush ('F', no bytes), or what a test notes beside them (its own letter).
struct Sent {
  char how;
  std::vector<uint8_t> bytes;
};

// The blocks this copy's own ring holds, oldest first, left in the ring.
inline std::vector<std::vector<uint8_t>> OwnRingBlocks() {
  const GameConnection& g = gConnections[gOwnConnection];
  constexpr uint32_t mask = kPacketRingBytes - 1;
  std::vector<std::vector<uint8_t>> blocks;
  for (uint32_t at = g.ringRead; at != g.ringWrite;) {
    const uint32_t n = g.ring[at];
    at = (at + 1) & mask;
    std::vector<uint8_t>& block = blocks.emplace_back();
    for (uint32_t i = 0; i < n; ++i, at = (at + 1) & mask) block.push_back(g.ring[at]);
  }
  return blocks;
}

// The [length][packet] entries of a frame block's packets.
inline std::vector<std::vector<uint8_t>> BlockPackets(const uint8_t* block, size_t n) {
  std::vector<std::vector<uint8_t>> packets;
  for (size_t at = 0; at < n && at + 1 + block[at] <= n; at += 1 + block[at])
    packets.emplace_back(block + at + 1, block + at + 1 + block[at]);
  return packets;
}

// What went through this copy's transport since the log was made or
// cleared, read from the transport itself: each block a flush wrote into
// the own ring (its packets, then the flush) and the packets queued since.
// The log starts from an empty queue and an empty own ring and leaves them
// so; the flushed frame is put level with the session frame and the lead,
// so that a flush writes one block and no empty steps after it. Blocks a
// test writes into the own ring itself are passed over with Skip.
class TransportLog {
 public:
  TransportLog() { Clear(); }
  ~TransportLog() { Clear(); }
  TransportLog(const TransportLog&) = delete;
  TransportLog& operator=(const TransportLog&) = delete;

  void Clear() {
    DropQueuedPackets();
    EmptyOwnRing();
    GameConnection& own = gConnections[gOwnConnection];
    if (own.nextStep < gFramesDone) own.nextStep = gFramesDone;
    gFlushedFrame = gSessionFrame + gPacketLead;
    log_.clear();
    ringLogged_ = own.ringWrite;
    queuedLogged_ = 0;
  }
  // The own ring's blocks written since the last look are not the
  // transport's (a test wrote them); what the transport flushed before them
  // must have been looked at.
  void Skip() { ringLogged_ = gConnections[gOwnConnection].ringWrite; }

  const std::vector<Sent>& All() {
    Sync();
    return log_;
  }
  // The packets (not the flushes or the notes), in order.
  std::vector<std::vector<uint8_t>> Packets() {
    return Where([](const Sent& s) { return s.how == 'Q' || s.how == 'R'; });
  }
  std::vector<std::vector<uint8_t>> OfType(uint8_t type) {
    return Where([type](const Sent& s) { return (s.how == 'Q' || s.how == 'R') && s.bytes[0] == type; });
  }
  int32_t Flushes() { return static_cast<int32_t>(Where([](const Sent& s) { return s.how == 'F'; }).size()); }

  // The packet queued last went into the replay being recorded too (called
  // from the session's SprRecordPacket).
  void NoteRecorded() {
    Sync();
    for (auto it = log_.rbegin(); it != log_.rend(); ++it)
      if (it->how == 'Q') {
        it->how = 'R';
        return;
      }
  }
  // Something else that happened now, in its place among the packets.
  void Note(char how, std::vector<uint8_t> bytes = {}) {
    Sync();
    log_.push_back({how, std::move(bytes)});
  }

 private:
  template <class Keep>
  std::vector<std::vector<uint8_t>> Where(Keep keep) {
    Sync();
    std::vector<std::vector<uint8_t>> out;
    for (const Sent& s : log_)
      if (keep(s)) out.push_back(s.bytes);
    return out;
  }
  // Logs the blocks flushed since the last look (their first packets were
  // logged while they waited in the queue), then what was queued since.
  void Sync() {
    const GameConnection& g = gConnections[gOwnConnection];
    constexpr uint32_t mask = kPacketRingBytes - 1;
    while (ringLogged_ != g.ringWrite) {
      const uint32_t n = g.ring[ringLogged_];
      uint8_t block[256];
      for (uint32_t i = 0; i < n; ++i) block[i] = g.ring[(ringLogged_ + 1 + i) & mask];
      ringLogged_ = (ringLogged_ + 1 + n) & mask;
      std::vector<std::vector<uint8_t>> packets = BlockPackets(block, n);
      for (size_t i = queuedLogged_; i < packets.size(); ++i) log_.push_back({'Q', std::move(packets[i])});
      log_.push_back({'F', {}});
      queuedLogged_ = 0;
    }
    std::vector<std::vector<uint8_t>> queued = QueuedPackets();
    for (size_t i = queuedLogged_; i < queued.size(); ++i) log_.push_back({'Q', std::move(queued[i])});
    queuedLogged_ = queued.size();
  }

  std::vector<Sent> log_;
  uint32_t ringLogged_ = 0;    // where the own ring's next unlogged block starts
  size_t queuedLogged_ = 0;    // the queued packets already logged
};

// A session that tells `log` of each packet recorded into the single-player
// replay (with gSprRecording on).
template <class Base>
class ReplayNotingSession : public Base {
 public:
  explicit ReplayNotingSession(TransportLog* log = nullptr) : log(log) {}
  void SprRecordPacket(const uint8_t*, int32_t) override {
    if (log) log->NoteRecorded();
  }
  TransportLog* log;
};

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
