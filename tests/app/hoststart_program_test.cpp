// The program started as a host by its command line: a dedicated host without
// a window listens on the given address and port with TCP and UDP, admits
// joiners (a name request is answered, a handshake of another game closed
// without a word), and a SIGTERM ends it through the
// exit steps with both ports free again. A port it cannot have leaves it
// running without a network.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"
#include "support/test_support.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

constexpr uint32_t kLoopback = 0x7F000001u;

bool CanBind(bool tcp, uint16_t port) {
  const plat::SocketHandle s = tcp ? plat::OpenTcpSocket() : plat::OpenUdpSocket();
  const bool bound = plat::BindSocket(s, {kLoopback, port});
  plat::CloseSocket(s);
  return bound;
}

// A joiner's stream to the host, retried until the host listens (it starts
// listening once its intro has closed into the entry screen).
plat::SocketHandle ConnectWhenListening(uint16_t port, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    const plat::SocketHandle s = plat::OpenTcpSocket();
    if (plat::ConnectTcp(s, {kLoopback, port}, 500) == plat::kNetOk) return s;
    plat::CloseSocket(s);
    ::usleep(50000);
  }
  return plat::kNoSocket;
}

// A joiner's handshake of `kind` (12 bytes) with the game code given.
void SendHandshake(plat::SocketHandle s, uint8_t kind, uint16_t gameCode) {
  const uint8_t message[13] = {12, 2, 5, 'X', 36, 29, kind, static_cast<uint8_t>(gameCode),
                               static_cast<uint8_t>(gameCode >> 8), 0, 0, 0, 0};
  ASSERT_EQ(plat::SendBytes(s, message, sizeof message), static_cast<int32_t>(sizeof message));
}

// What the host did with a joiner's stream: "closed" when it ended without a
// byte from the host, else the bytes of its first answer (as text from the
// fifth on, where a name reply holds the host's name) or that nothing
// happened in time.
std::string HostsAnswer(plat::SocketHandle s) {
  std::string got;
  uint8_t buffer[256];
  for (int waited = 0; waited < 20000; waited += 10) {
    const int32_t r = plat::ReceiveBytes(s, buffer, sizeof buffer);
    if (r == 0) return got.empty() ? "closed" : got;
    if (r > 0) {
      got.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(r));
      if (got.size() >= 1 + static_cast<size_t>(static_cast<uint8_t>(got[0]))) {
        const size_t n = static_cast<uint8_t>(got[0]);
        const std::string name = n > 5 ? got.substr(5, n - 4) : "";
        return std::to_string(n) + " bytes, " + name.substr(0, name.find('\0'));
      }
      continue;
    }
    if (plat::NetLastError() != plat::kNetWouldBlock) return "closed";  // a reset is a close too
    ::usleep(10000);
  }
  return "still open";
}

// The child's environment: its own instance-socket folder and nothing to
// show a window on (a name without '=' removes the variable), so a mode that
// wanted a window would fail.
std::vector<std::string> HeadlessEnv(const TempDir& t) {
  return {"XDG_RUNTIME_DIR=" + t.path(), "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
}

std::string HostLine(uint16_t port, const char* extra = "") {
  return "/host=Test/dedicated=invisible/ip=127.0.0.1/port=" + std::to_string(port) + extra;
}

TEST(HostStartProgram, InvisibleHostListensAdmitsJoinersAndFreesItsPortsOnSigterm) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  // The skins stay JPEG files: the intro then converts none before the host
  // starts, work that takes long on a busy machine and that this test does
  // not look at.
  testsupport::WriteFileText(t / "cfg.txt", "Local Skins DDS 0\n");
  const uint16_t port = testsupport::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  ChildProcess vtl(VTL_BINARY, {HostLine(port)}, t.path(), HeadlessEnv(t));

  struct Joiner {
    uint8_t kind;
    uint16_t gameCode;
    const char* answer;
  };
  for (const Joiner& j : {Joiner{1, 20022, "36 bytes, Test"}, Joiner{3, 20021, "closed"}}) {
    SCOPED_TRACE(j.answer);
    // The host listens once the intro has loaded the track.
    const plat::SocketHandle s = ConnectWhenListening(port, 120000);
    ASSERT_NE(s, plat::kNoSocket) << vtl.StdErr();
    SendHandshake(s, j.kind, j.gameCode);
    EXPECT_EQ(HostsAnswer(s), j.answer);
    plat::CloseSocket(s);
  }
  EXPECT_FALSE(CanBind(true, port));
  EXPECT_FALSE(CanBind(false, port));

  vtl.Signal(SIGTERM);
  ASSERT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();
  const std::vector<std::string> log = plat::SplitLines(testsupport::ReadFileText(t / "deb.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "EXIT");
  EXPECT_TRUE(CanBind(true, port));
  EXPECT_TRUE(CanBind(false, port));
}

TEST(HostStartProgram, APortInUseLeavesTheProgramRunningWithoutANetwork) {
  testsupport::SampleData t;
  ASSERT_TRUE(t.ok());
  const uint16_t port = testsupport::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  // Another program holds the UDP port; the TCP one is free.
  const plat::SocketHandle taken = plat::OpenUdpSocket();
  ASSERT_TRUE(plat::BindSocket(taken, {kLoopback, port}));
  testsupport::WriteFileText(t / "cfg.txt", "Local Skins DDS 0\n");  // as above
  // The log named on the command line also takes the message lines.
  ChildProcess vtl(VTL_BINARY, {HostLine(port, "/log=host.log")}, t.path(), HeadlessEnv(t));
  ASSERT_TRUE(testsupport::WaitForFileText(t / "host.log", "UDP Socket : bind failed", 30000)) << vtl.StdErr();
  // What the host opened before the failure is closed again.
  EXPECT_TRUE(CanBind(true, port));
  vtl.Signal(SIGTERM);
  ASSERT_EQ(vtl.Wait(20000), 0) << vtl.StdErr();
  EXPECT_EQ(plat::SplitLines(testsupport::ReadFileText(t / "host.log")).back(), "EXIT");
  plat::CloseSocket(taken);
}

}  // namespace
