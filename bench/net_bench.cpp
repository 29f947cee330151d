// The game-packet transport. FrameBlockStep: one session step of a host with
// 1 or 48 connections, each with a full block (49 four-byte packets, 251
// bytes): the own block queued and flushed, the others' blocks received
// (HostReceiveTcp) into their rings, then the multiplayer step that passes
// all of their packets through the gate to the processor; the time is a
// step's. ParseMixedMessages: a 2048-byte
// receive buffer of frame blocks, immediate packets, forwarded messages and
// position batches parsed and dispatched to a counting handler; the rate is
// messages a second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "net/connections.h"
#include "net/transport.h"
#include "services/session.h"

namespace {

struct CountingProcessors final : NullPacketProcessors {
  int64_t packets = 0;
  int32_t ProcessGamePacket(const uint8_t*, int32_t, int32_t) override { return 1; }
  int32_t ProcessSessionPacket(const uint8_t*, int32_t n, int32_t) override {
    packets += n;
    return 1;
  }
};

void FrameBlockStep(benchmark::State& state) {
  const int32_t connections = static_cast<int32_t>(state.range(0));
  CountingProcessors processors;
  Provider<PacketProcessorProvider>::Install(&processors);
  const int32_t savedHost = gIsHost, savedOn = gMultiplayerOn;
  gIsHost = 1;
  gMultiplayerOn = 0;  // no clients: nothing goes to a socket
  ResetMultiplayerSession(connections, 0);
  const uint8_t packet[4] = {30, 1, 2, 3};
  std::vector<uint8_t> block = {0, 0, 0, 0, 0};
  for (int i = 0; i < 49; ++i) {
    block.push_back(4);
    block.insert(block.end(), packet, packet + 4);
  }
  for (auto _ : state) {
    ++gSessionFrame;
    for (int i = 0; i < 49; ++i) QueueGamePacket(packet, 4);
    FlushGamePackets(1);
    block[1] = static_cast<uint8_t>(gSessionFrame);
    block[2] = static_cast<uint8_t>(gSessionFrame >> 8);
    for (int32_t c = 1; c < connections; ++c) HostReceiveTcp(c, static_cast<int32_t>(block.size()), block.data());
    MultiplayerStep();
  }
  benchmark::DoNotOptimize(processors.packets);
  ResetMultiplayerSession(1, 0);
  gIsHost = savedHost;
  gMultiplayerOn = savedOn;
  Provider<PacketProcessorProvider>::Install(nullptr);
}
BENCHMARK(FrameBlockStep)->Arg(1)->Arg(48)->Unit(benchmark::kMicrosecond);

int64_t gMessages = 0;
void CountMessage(int32_t, int32_t, const uint8_t*) { ++gMessages; }

void ParseMixedMessages(benchmark::State& state) {
  // One of each: a 253-byte frame block, an 8-byte immediate packet, a
  // forwarded 40-byte message, a batch of one position packet.
  std::vector<uint8_t> stream;
  const auto add = [&stream](int32_t n, uint8_t kind) {
    stream.push_back(static_cast<uint8_t>(n));
    stream.push_back(kind);
    for (int32_t i = 1; i < n; ++i) stream.push_back(static_cast<uint8_t>(i));
  };
  int64_t perBuffer = 0;
  while (stream.size() + 256 + 9 + 43 + 70 <= kReceiveBufferBytes) {
    add(252, 0);
    add(8, 1);
    add(42, 2);
    add(69, 3);
    perBuffer += 4;
  }
  static NetClient record;
  for (auto _ : state) {
    std::memcpy(record.receiveBuffer, stream.data(), stream.size());
    record.received = 0;
    ParseReceivedMessages(record, 1, static_cast<int32_t>(stream.size()), CountMessage);
  }
  benchmark::DoNotOptimize(gMessages);
  state.SetItemsProcessed(state.iterations() * perBuffer);
  state.counters["s_per_message"] = benchmark::Counter(
      static_cast<double>(perBuffer), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ParseMixedMessages);

}  // namespace
