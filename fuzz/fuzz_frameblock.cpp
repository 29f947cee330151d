// Frame blocks of random stamps and contents into the packet rings of a
// session with a random lead, clock (near the 16-bit wrap of the stamps)
// and connection count, between flushes of the own ring and multiplayer
// steps. The rings never hold more than they can, and every packet that is
// applied was received on its connection, once, and in the order sent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/connections.h"
#include "net/transport.h"
#include "services/session.h"

namespace {

constexpr uint8_t kMarker = 30;  // the type of the fuzzer's tagged packets (4 bytes, anyone's)

struct Recorder final : NullPacketProcessors {
  std::vector<int32_t> lastTag = std::vector<int32_t>(kMaxConnections, -1);
  int32_t ProcessGamePacket(const uint8_t*, int32_t, int32_t) override { return 1; }
  int32_t ProcessSessionPacket(const uint8_t* p, int32_t n, int32_t c) override {
    if (c < 0 || c >= kMaxConnections) std::abort();
    if (n == 4 && p[0] == kMarker) {
      const int32_t tag = p[1] | p[2] << 8;
      if (tag <= lastTag[static_cast<size_t>(c)]) std::abort();
      lastTag[static_cast<size_t>(c)] = tag;
    }
    return 1;
  }
};

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

void CheckRings() {
  for (int32_t c = 0; c < gConnectionCount; ++c) {
    const int32_t free = RingFree(c);
    if (free < 0 || free > kPacketRingBytes - 1 || RingBytesUsed(c) + free != kPacketRingBytes - 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static Recorder recorder;
  recorder.lastTag.assign(kMaxConnections, -1);
  Provider<PacketProcessorProvider>::Install(&recorder);
  Reader in{data, size};
  const int32_t connections = 1 + in.Byte() % 6;
  gIsHost = in.Byte() & 1;
  ResetMultiplayerSession(connections, 0);
  gPacketLead = in.Byte() % 101;
  const uint32_t base = 65536u - 200u + in.Byte();
  gSessionFrame = gFramesDone = gFlushedFrame = base;
  gConnections[0].nextStep = base;
  std::vector<uint16_t> tags(static_cast<size_t>(connections), 0);

  int32_t operations = 0;
  while (in.More() && operations++ < 400) {
    const uint8_t op = in.Byte();
    const int32_t c = op >> 2 & 7;
    if (c >= connections) continue;
    switch (op & 3) {
      case 0: {  // a well-formed block of tagged packets
        const int8_t delta = static_cast<int8_t>(in.Byte());
        const uint16_t stamp = static_cast<uint16_t>(gSessionFrame + delta);
        std::vector<uint8_t> body = {0, static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8), 0, 0};
        const int32_t packets = in.Byte() % 49;
        for (int32_t i = 0; i < packets; ++i) {
          const uint16_t tag = ++tags[static_cast<size_t>(c)];
          body.push_back(4);
          body.push_back(kMarker);
          body.push_back(static_cast<uint8_t>(tag));
          body.push_back(static_cast<uint8_t>(tag >> 8));
          body.push_back(in.Byte());
        }
        HostReceiveTcp(c, static_cast<int32_t>(body.size()), body.data());
        break;
      }
      case 1:  // a step, when every ring has its block or when asked to
        if (AllConnectionsAhead() || (in.Byte() & 1)) MultiplayerStep();
        break;
      case 2: {  // a frame: the own ring's packet and its flush
        ++gSessionFrame;
        const uint16_t tag = ++tags[0];
        const uint8_t packet[4] = {kMarker, static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), in.Byte()};
        QueueGamePacket(packet, 4);
        if (in.Byte() & 1) FlushGamePackets(0);
        if (gFlushedFrame < gSessionFrame + gPacketLead) FlushGamePackets(1);
        break;
      }
      default: {  // raw bytes as a message body, never a tagged packet
        const int32_t n = 1 + in.Byte() % 64;
        std::vector<uint8_t> body(static_cast<size_t>(n));
        for (uint8_t& b : body) {
          b = in.Byte();
          if (b == kMarker) b = 0;
        }
        HostReceiveTcp(c, n, body.data());
        break;
      }
    }
    CheckRings();
  }
  Provider<PacketProcessorProvider>::Install(nullptr);
  return 0;
}
