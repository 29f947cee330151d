// The bytes of one stream, cut at random into receives, through a client's
// receive buffer and the message parse: the messages come out whole and in
// order, exactly as a walk over the whole stream finds them, and a length of
// 0 asks for the close at the same point. The messages then go through the
// dispatcher of an established stream, on a host or on a guest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/connections.h"
#include "net/transport.h"

namespace {

std::vector<std::vector<uint8_t>> gGot;

void Take(int32_t, int32_t n, const uint8_t* bytes) {
  if (n < 1 || n > 255) std::abort();
  gGot.emplace_back(bytes, bytes + n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t cuts = data[0] | static_cast<uint32_t>(data[1]) << 8;
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;

  std::vector<std::vector<uint8_t>> expected;
  bool expectClose = false;
  for (size_t at = 0; at < length;) {
    const size_t n = stream[at];
    if (n == 0) {
      expectClose = true;
      break;
    }
    if (at + n + 1 > length) break;
    expected.emplace_back(stream + at + 1, stream + at + 1 + n);
    at += n + 1;
  }

  static NetClient record;
  record = NetClient{};
  gGot.clear();
  bool closed = false;
  for (size_t at = 0; at < length && !closed;) {
    cuts = cuts * 1103515245u + 12345u;
    size_t chunk = 1 + (cuts >> 16) % 400;
    const size_t room = static_cast<size_t>(kReceiveBufferBytes - record.received);
    if (chunk > room) chunk = room;
    if (chunk > length - at) chunk = length - at;
    if (chunk == 0) std::abort();  // a parse always leaves room for a whole message
    std::memcpy(record.receiveBuffer + record.received, stream + at, chunk);
    closed = ParseReceivedMessages(record, 0, static_cast<int32_t>(chunk), Take) == 1;
    at += chunk;
    if (!closed && (record.received < 0 || record.received > 255)) std::abort();
  }
  if (gGot != expected || closed != expectClose) std::abort();

  gIsHost = data[0] & 1;
  gMultiplayerOn = 1;
  ResetMultiplayerSession(1 + (data[1] & 3), data[0] & 1 ? 0 : (data[1] & 3));
  for (int32_t k = 1; k < gConnectionCount; ++k) gConnections[k].id = static_cast<uint8_t>(k);
  int32_t from = 0;
  for (const auto& m : gGot) {
    HostReceiveTcp(from, static_cast<int32_t>(m.size()), m.data());
    from = (from + 1) % (gConnectionCount + 1);  // the guest being admitted too
    for (int32_t c = 0; c < gConnectionCount; ++c)
      if (RingFree(c) < 0 || RingFree(c) > kPacketRingBytes - 1) std::abort();
    if (AllConnectionsAhead()) MultiplayerStep();
  }
  return 0;
}
