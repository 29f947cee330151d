// Three copies of a session as processes on 127.0.0.1 (the test peer, see
// peer/netpeer.cpp): a host and two guests, each with its own connection
// table and race state.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_support.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

constexpr int kWaitMs = 20000;

// One copy in its own folder, reporting to "report.txt" there.
struct Copy {
  Copy(const TempDir& dir, int copy, uint16_t port)
      : folder(dir / ("copy" + std::to_string(copy))),
        made(std::filesystem::create_directories(folder)),
        process(VTL_NETPEER_BINARY, {std::to_string(copy), std::to_string(port), "report.txt"}, folder) {}
  bool Says(const std::string& line, int timeoutMs = kWaitMs) const {
    return testsupport::WaitForFileText(folder + "/report.txt", line + "\n", timeoutMs);
  }
  std::vector<std::string> Lines() const { return plat::SplitLines(testsupport::ReadFileText(folder + "/report.txt")); }
  std::string folder;
  bool made;
  ChildProcess process;
};

// The host and both guests, joined in order: guest 1 first, then guest 2.
struct Session {
  explicit Session(const TempDir& dir) : port(testsupport::FreeLoopbackPort()), host(dir, 0, port) {
    EXPECT_TRUE(host.Says("listening")) << host.process.StdErr();
    guest1 = std::make_unique<Copy>(dir, 1, port);
    EXPECT_TRUE(host.Says("joined 1"));
    EXPECT_TRUE(guest1->Says("connected"));
    guest2 = std::make_unique<Copy>(dir, 2, port);
    EXPECT_TRUE(host.Says("joined 2"));
    EXPECT_TRUE(guest2->Says("connected"));
  }
  uint16_t port;
  Copy host;
  std::unique_ptr<Copy> guest1, guest2;
};

TEST(SessionProcesses, TheHostTakesJoinersInAcceptOrderAndAKilledGuestTurnsFatal) {
  TempDir dir;
  Session s(dir);
  ASSERT_FALSE(HasFailure());
  s.guest2->process.Signal(SIGKILL);
  s.guest2->process.Wait(kWaitMs);
  EXPECT_TRUE(s.host.Says("fatal 2"));
  s.host.process.Signal(SIGTERM);
  EXPECT_EQ(s.host.process.Wait(kWaitMs), 0);
  // Guest 1 loses its host.
  EXPECT_TRUE(s.guest1->Says("fatal 0"));
  EXPECT_EQ(s.guest1->process.Wait(kWaitMs), 0);
  const std::vector<std::string> host = s.host.Lines();
  EXPECT_EQ(host, (std::vector<std::string>{"listening", "joined 1", "joined 2", "fatal 2"}));
}

}  // namespace
