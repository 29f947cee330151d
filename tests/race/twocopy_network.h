// The network of one of two copies of the test program joined by a socket:
// every block the transport flushed is applied here and carried across
// before the next message through the installed packet processors, and
// every position packet goes across. What the
// guest's transport sends to the host (on the stream of client 0) is
// carried across in its order.
//
// Frames on the socket: [u8 kind][u16 length, little-endian][payload]. Both
// copies run in lock step: each ends a frame with kFrameEnd and then takes
// the other's messages up to the other's kFrameEnd. A read waits with poll
// for at most kTimeoutMs, so a dead peer fails the test instead of hanging.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "net/catalogue.h"
#include "net/transport.h"
#include "race/gamepackets.h"
#include "race/racestate.h"
#include "support/queued_packets.h"
#include "vehicle/car.h"
#include "vehicle/pospacket.h"

namespace twocopy {

// kImmediate: a game packet for ProcessGamePacket on the peer (a guest's
// packets to the host, the host's immediate packets to the guest).
enum Kind : uint8_t { kPosition = 1, kBlock = 2, kImmediate = 3, kFrameEnd = 4, kData = 5 };

constexpr int kTimeoutMs = 20000;

struct Message {
  uint8_t kind = 0;
  std::vector<uint8_t> bytes;
};

class SocketNetwork final : public NullNetwork {
 public:
  static constexpr int32_t kBlockPackets = 247;

  // `connection`: this copy's game connection (0 hosts); the peer is the
  // other one.
  SocketNetwork(int fd, int32_t connection)
      : fd_(fd), connection_(connection), toHost_(connection == 0 ? nullptr : new testsupport::PeerStream(0, 0)) {}

  // The peer's position packets: stored in the slot of their player id
  // (68 bytes), their full frame taken as the one nearest `referenceFrame`
  // with the same low 16 bits; other lengths go straight to the car's
  // reader, which refuses them.
  int32_t referenceFrame = 0;
  // Position packets are held this many frames before they reach the slot
  // (ReleaseHeld), as a slower line would deliver them.
  int32_t delay = 0;
  // Called for each kData message and each kFrameEnd payload of the peer.
  std::function<void(const Message&)> onData;
  std::function<void(const Message&)> onFrameEnd;
  // Stream packets that came across.
  std::vector<std::vector<uint8_t>> received;
  bool failed = false;  // the socket broke or timed out

  void SendPositionPacket(const uint8_t* packet, int32_t length) override {
    Send(kPosition, packet, static_cast<size_t>(length));
  }

  // Stores the held position packets whose time has come.
  void ReleaseHeld(int32_t now) {
    while (!held_.empty() && held_.front().due <= now) {
      Store(held_.front().packet, held_.front().frame);
      held_.pop_front();
    }
  }

  void Send(uint8_t kind, const void* data, size_t length) {
    CarrySent();
    SendFrame(kind, data, length);
  }
  void SendFrame(uint8_t kind, const void* data, size_t length) {
    std::vector<uint8_t> frame = {kind, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes) frame.insert(frame.end(), bytes, bytes + length);
    size_t at = 0;
    while (at < frame.size() && !failed) {
      const ssize_t n = ::send(fd_, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);  // a gone peer fails, not kills
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failed = true;
      else at += static_cast<size_t>(n);
    }
  }
  void SendData(const void* data, size_t length) { Send(kData, data, length); }

  // Ends this copy's frame and takes the peer's messages up to its end of
  // frame; false when the peer is gone or silent past the timeout.
  bool ExchangeFrame(const void* endPayload, size_t length) {
    Send(kFrameEnd, endPayload, length);
    return TakeUntilFrameEnd();
  }

  bool TakeUntilFrameEnd() {
    Message m;
    while (Read(m)) {
      switch (m.kind) {
        case kPosition:
          TakePosition(m.bytes);
          break;
        case kBlock:
          TakeBlock(m.bytes);
          break;
        case kImmediate:
          ProcessGamePacket(m.bytes.data(), static_cast<int32_t>(m.bytes.size()), peer());
          break;
        case kData:
          if (onData) onData(m);
          break;
        case kFrameEnd:
          if (onFrameEnd) onFrameEnd(m);
          return true;
        default:
          failed = true;
          return false;
      }
    }
    return false;
  }

 private:
  int32_t peer() const { return connection_ == 0 ? 1 : 0; }

  // What this copy's transport sent since the last message goes across in
  // its order: on the guest what its stream to the host carried (the frame
  // blocks it flushed and its immediate packets), on the host the blocks it
  // flushed into its own ring. The own ring is emptied as it is read. Each
  // flushed block is applied here at once, as from the host's connection.
  void CarrySent() {
    const std::vector<std::vector<uint8_t>> flushed = TakeOwnRingBlocks();
    if (!toHost_) {
      for (const std::vector<uint8_t>& block : flushed) CarryBlock(block);
      return;
    }
    constexpr size_t kBlockHead = kFrameBlockHead - 1;  // [kind][u16 stamp][u16 lag]
    for (const std::vector<uint8_t>& m : toHost_->Messages()) {
      if (m.size() > 1 && m[0] == kMsgImmediate) SendFrame(kImmediate, m.data() + 1, m.size() - 1);
      if (m.size() > kBlockHead && m[0] == kMsgFrameBlock)
        CarryBlock(std::vector<uint8_t>(m.begin() + kBlockHead, m.end()));
    }
  }
  void CarryBlock(const std::vector<uint8_t>& block) {
    if (block.empty()) return;
    SendFrame(kBlock, block.data(), block.size());
    ApplyBlock(block, 0, nullptr);
  }
  static std::vector<std::vector<uint8_t>> TakeOwnRingBlocks() {
    std::vector<std::vector<uint8_t>> blocks = testsupport::OwnRingBlocks();
    testsupport::EmptyOwnRing();
    return blocks;
  }

  bool ReadExactly(uint8_t* out, size_t length) {
    size_t at = 0;
    while (at < length) {
      pollfd p = {fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, kTimeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      const ssize_t n = ::read(fd_, out + at, length - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  bool Read(Message& m) {
    uint8_t head[3];
    if (failed || !ReadExactly(head, 3)) {
      failed = true;
      return false;
    }
    m.kind = head[0];
    m.bytes.assign(static_cast<size_t>(head[1] | head[2] << 8), 0);
    if (!m.bytes.empty() && !ReadExactly(m.bytes.data(), m.bytes.size())) {
      failed = true;
      return false;
    }
    return true;
  }

  void TakePosition(const std::vector<uint8_t>& p) {
    if (p.size() < 3) return;
    const uint16_t low = static_cast<uint16_t>(p[0] | p[1] << 8);
    const int32_t frame = referenceFrame - static_cast<int16_t>(static_cast<uint16_t>(referenceFrame) - low);
    if (delay > 0) {
      held_.push_back({referenceFrame + delay, frame, p});
    } else {
      Store(p, frame);
    }
  }
  void Store(const std::vector<uint8_t>& p, int32_t frame) {
    for (int32_t i = 0; i < gRaceState.slotCount && i < 32; ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      if (slot.info.playerId != p[2] || !slot.car) continue;
      if (p.size() == sizeof slot.carStatePacket) {
        std::memcpy(slot.carStatePacket, p.data(), p.size());
        slot.carStateFrame = static_cast<uint32_t>(frame);
        slot.carStatePending = 1;
      } else {
        slot.car->ApplyNetworkState(p.data(), static_cast<int32_t>(p.size()), frame);
      }
    }
  }
  void TakeBlock(const std::vector<uint8_t>& block) { ApplyBlock(block, peer(), &received); }
  static void ApplyBlock(const std::vector<uint8_t>& block, int32_t from, std::vector<std::vector<uint8_t>>* keep) {
    size_t at = 0;
    while (at < block.size()) {
      const size_t length = block[at];
      if (length == 0 || at + 1 + length > block.size()) break;
      if (keep)
        keep->emplace_back(block.begin() + static_cast<long>(at) + 1,
                           block.begin() + static_cast<long>(at + 1 + length));
      PacketProcessors().ProcessSessionPacket(block.data() + at + 1, static_cast<int32_t>(length), from);
      at += 1 + length;
    }
  }

  struct Held {
    int32_t due, frame;
    std::vector<uint8_t> packet;
  };
  std::deque<Held> held_;
  int fd_;
  int32_t connection_;
  std::unique_ptr<testsupport::PeerStream> toHost_;  // the guest's stream to the host
};

}  // namespace twocopy
