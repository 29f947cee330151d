// The game-packet processors' car cases and the packet queue of a copy that
// plays alone as its own host.
//
// Immediate packets (ProcessGamePacket) are applied on arrival; stream
// packets (ProcessSessionPacket) travel in frame blocks and are applied on
// every copy, the sender's own included. Each case takes only its exact
// length and only from the sender that may send it: packets 2, 57 and a
// reset request (80) from the connection that owns the car's slot or from
// the host (connection 0); 59, 68, 79 and a granted 80 from the host alone.
// A refused packet changes nothing and writes one debug-log line.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "services/network.h"

// This copy's own game connection (0 on the host).
int32_t OwnConnection();

// Both processors first pass the packet through the gate of net/catalogue.h.
// Immediate packets: 59 race-state blocks, 68 action notices and, on the
// host, the reset request check (80). Other types are ignored. 1 applied,
// 0 refused or ignored.
int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection);
// Stream packets: 2 car state, 57 impact, 79 reset refused, 80 granted
// reset. 1 applied, 0 refused or not handled.
int32_t ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection);

// The network of a copy alone: packets are queued into one outgoing frame
// block (a 6-byte head: u32 frame, u16 bytes used), which a flush puts into
// the copy's own ring; the ring's packets then come back through
// ProcessSessionPacket from connection 0. SendToHost applies the packet at
// once as coming from the host's own connection. Every other service keeps
// the null answers.
class OneCopyNetwork : public NullNetwork {
 public:
  static constexpr int32_t kBlockLimit = 253;
  static constexpr int32_t kBlockHead = 6;

  void QueueGamePacket(const uint8_t* packet, int32_t length) override;
  void QueueAndRecordGamePacket(const uint8_t* packet, int32_t length) override;
  void FlushGamePackets(int32_t flag) override;
  void SendToHost(const uint8_t* packet, int32_t length) override;
  void SendImmediatePacket(int32_t connection, const uint8_t* packet, int32_t length) override;
  void RejectConnection(int32_t connection, int32_t type) override;

  // Applies every block waiting in the own ring, oldest first.
  void ProcessOwnRing();
  // Bytes of the outgoing block in use, its head included.
  int32_t BlockUsed() const { return used_; }
  // Blocks waiting in the own ring.
  size_t RingSize() const { return ring_.size(); }

 private:
  uint8_t block_[256] = {};
  int32_t used_ = kBlockHead;
  std::deque<std::vector<uint8_t>> ring_;
  bool draining_ = false;
};

OneCopyNetwork& ProgramNetwork();
