// The round trip of one full frame block (253 bytes with its length byte)
// between two processes on loopback TCP, through the transport's send and
// receive path (SendToJoiner, ReceiveOnClient and its parse) on both ends:
// this process sends, a forked copy echoes each message back. Counters: the
// median and the 99th percentile of the round trips, in microseconds.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "net/connections.h"
#include "platform/sockets.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr int kBlockBytes = 253;  // the length byte and 252 bytes of message

bool gEchoed = false;

void Echo(int32_t, int32_t n, const uint8_t* bytes) { SendRawToJoiner(0, bytes, n); }
void Arrived(int32_t, int32_t n, const uint8_t*) { gEchoed = n == kBlockBytes - 1; }

// Waits until the socket has something to read (or was closed); false after
// two seconds of silence.
bool WaitReadable(plat::SocketHandle s) {
  pollfd p = {s, POLLIN, 0};
  return ::poll(&p, 1, 2000) > 0;
}

// The echoing copy: client 0 is its stream; it ends when the stream does.
[[noreturn]] void RunEcho(const plat::NetAddress& host) {
  NetClient& c = gClients[0];
  c = NetClient{};
  c.socket = plat::OpenTcpSocket();
  if (plat::ConnectTcp(c.socket, host, 2000) != plat::kNetOk) ::_exit(1);
  plat::SetNoDelay(c.socket);
  c.active = 1;
  while (c.socket != plat::kNoSocket && WaitReadable(c.socket)) ReceiveOnRecord(c, true, 0, Echo);
  ::_exit(0);
}

void BM_FrameBlockRoundTrip(benchmark::State& state) {
  const plat::SocketHandle listener = plat::OpenTcpSocket();
  plat::NetAddress at{kLoopback, 0};
  if (!plat::BindSocket(listener, at) || !plat::ListenSocket(listener, 1) || !plat::LocalAddress(listener, &at)) {
    state.SkipWithError("no loopback listener");
    plat::CloseSocket(listener);
    return;
  }
  const pid_t echo = ::fork();
  if (echo == 0) RunEcho(at);
  NetClient& c = gClients[0];
  c = NetClient{};
  for (int i = 0; i < 5 && c.socket == plat::kNoSocket; ++i) {
    if (WaitReadable(listener)) c.socket = plat::AcceptSocket(listener, nullptr);
  }
  plat::CloseSocket(listener);
  if (c.socket == plat::kNoSocket) {
    state.SkipWithError("the echoing copy did not connect");
    ::waitpid(echo, nullptr, 0);
    return;
  }
  plat::SetNoDelay(c.socket);
  c.active = 1;

  // A frame block: kind 0, stamp, lag there, then packets.
  uint8_t block[kBlockBytes] = {kBlockBytes - 1, 0};
  for (int i = 2; i < kBlockBytes; ++i) block[i] = static_cast<uint8_t>(i * 7);
  std::vector<double> trips;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    gEchoed = false;
    SendToJoiner(0, block, false);
    while (!gEchoed && c.socket != plat::kNoSocket && WaitReadable(c.socket)) ReceiveOnClient(0, 0, Arrived);
    const auto t1 = Clock::now();
    if (!gEchoed) {
      state.SkipWithError("the echo did not come back");
      break;
    }
    trips.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  CloseNetClient(c, true);
  c = NetClient{};
  ::waitpid(echo, nullptr, 0);
  if (trips.empty()) return;
  std::sort(trips.begin(), trips.end());
  state.counters["median_us"] = trips[trips.size() / 2];
  state.counters["p99_us"] = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBlockBytes);
}
BENCHMARK(BM_FrameBlockRoundTrip);

}  // namespace
