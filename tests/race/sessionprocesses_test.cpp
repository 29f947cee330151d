// Three copies of a session as processes on 127.0.0.1 (the test peer, see
// peer/netpeer.cpp): a host and two guests, each with its own connection
// table and race state, joined in accept order and started together. Every
// copy must apply the same session packets, from the same connections, at
// the same steps; immediate packets arrive once; a guest that breaks the
// sender rules is cut by the host and its packet is applied nowhere; a
// killed guest's stream turns fatal on the host.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

constexpr int kWaitMs = 20000;
// The session packets of the "fair" script: the sending connection and the
// bytes in hex (the players of connections 0, 1, 2 have ids 0x14, 0x15, 0x16).
const struct {
  const char* origin;
  const char* bytes;
} kFairPackets[] = {
    {"0", "1a140100"},  // host: 26, its own player's flags
    {"0", "0d070000"},  // host: 13
    {"1", "1a150200"},  // guest 1: 26
    {"1", "0d050000"},  // guest 1: 13 ...
    {"1", "1a150400"},  // ... and 26 in the same block
    {"2", "1a160300"},  // guest 2: 26
};

struct Line {
  std::string kind;  // "S" or "I"
  std::string step;  // S only
  std::string origin;
  std::string bytes;
};

// The applied packets of a report, in order.
std::vector<Line> Applied(const std::vector<std::string>& report, const char* kind) {
  std::vector<Line> out;
  for (const std::string& text : report) {
    std::istringstream words(text);
    std::vector<std::string> f{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (f.empty() || f[0] != kind) continue;
    if (f[0] == "S" && f.size() == 4) out.push_back({f[0], f[1], f[2], f[3]});
    if (f[0] == "I" && f.size() == 3) out.push_back({f[0], "", f[1], f[2]});
  }
  return out;
}

std::vector<std::string> Texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.step + " " + l.origin + " " + l.bytes);
  return out;
}

int CountOf(const std::vector<Line>& lines, const std::string& origin, const std::string& bytes) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.origin == origin && l.bytes == bytes; }));
}

// One copy in its own folder, reporting to "report.txt" there.
struct Copy {
  Copy(const TempDir& dir, int copy, uint16_t port, const char* script)
      : folder(dir / ("copy" + std::to_string(copy))),
        made(std::filesystem::create_directories(folder)),
        process(VTL_NETPEER_BINARY, {std::to_string(copy), std::to_string(port), script, "report.txt"}, folder) {}
  bool Says(const std::string& line, int timeoutMs = kWaitMs) const {
    return testsupport::WaitForFileText(folder + "/report.txt", line, timeoutMs);
  }
  std::vector<std::string> Report() const {
    return plat::SplitLines(testsupport::ReadFileText(folder + "/report.txt"));
  }
  std::string folder;
  bool made;
  ChildProcess process;
};

// The host and both guests, joined in order (guest 1 first), then started
// together a moment later.
struct Session {
  Session(const TempDir& dir, const char* script) : port(testsupport::FreeLoopbackPort()) {
    copies.push_back(std::make_unique<Copy>(dir, 0, port, script));
    ok = copies[0]->Says("listening\n");
    for (int g = 1; g <= 2 && ok; ++g) {
      copies.push_back(std::make_unique<Copy>(dir, g, port, script));
      ok = copies[0]->Says("joined " + std::to_string(g) + "\n") && copies[g]->Says("connected\n");
    }
    const std::string start = std::to_string(plat::TimeMs() + 300) + "\n";
    for (auto& c : copies) {
      testsupport::WriteFileText(c->folder + "/start.new", start);
      std::filesystem::rename(c->folder + "/start.new", c->folder + "/start");
    }
  }
  Copy& operator[](int i) { return *copies[static_cast<size_t>(i)]; }
  // Waits until every copy has stopped stepping.
  void WaitDone() {
    for (auto& c : copies) EXPECT_TRUE(c->Says("done ")) << c->process.StdErr();
  }
  void Stop() {
    for (auto& c : copies) c->process.Signal(SIGTERM);
    for (auto& c : copies) c->process.Wait(kWaitMs);
  }
  uint16_t port;
  bool ok = false;  // every copy joined
  std::vector<std::unique_ptr<Copy>> copies;
};

TEST(SessionProcesses, EveryCopyAppliesTheSamePacketsAtTheSameStepsAndAKilledGuestTurnsFatal) {
  TempDir dir;
  Session s(dir, "fair");
  ASSERT_TRUE(s.ok);
  s.WaitDone();
  // Guest 2 is killed once all have stepped: its stream fails on the host.
  s[2].process.Signal(SIGKILL);
  EXPECT_EQ(s[2].process.Wait(kWaitMs), 128 + SIGKILL);
  EXPECT_TRUE(s[0].Says("fatal 2\n"));
  s.Stop();

  std::vector<std::vector<Line>> stream, immediate;
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::string> report = s[i].Report();
    EXPECT_NE(std::find(report.begin(), report.end(), "done 150"), report.end()) << i;
    stream.push_back(Applied(s[i].Report(), "S"));
    immediate.push_back(Applied(s[i].Report(), "I"));
  }
  // Each scripted packet once, from its sender, and nothing else; the same
  // (step, origin, bytes) on every copy.
  ASSERT_EQ(stream[0].size(), std::size(kFairPackets));
  for (const auto& p : kFairPackets) {
    SCOPED_TRACE(p.bytes);
    EXPECT_EQ(CountOf(stream[0], p.origin, p.bytes), 1);
  }
  EXPECT_EQ(Texts(stream[1]), Texts(stream[0]));
  EXPECT_EQ(Texts(stream[2]), Texts(stream[0]));
  // The two packets of guest 1's block stay together, in their order.
  const auto step = [&](const char* bytes) {
    for (const Line& l : stream[0])
      if (l.bytes == bytes) return l.step;
    return std::string("none");
  };
  EXPECT_EQ(step("0d050000"), step("1a150400"));

  // The guests' requests reach the host once each; the host's broadcast is
  // applied once on every copy, its own included.
  EXPECT_EQ(CountOf(immediate[0], "1", "16010000"), 1);
  EXPECT_EQ(CountOf(immediate[0], "2", "16020000"), 1);
  const std::string notice = "22000000686f737400000000";  // 34: "host"
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CountOf(immediate[i], "0", notice), 1);
    EXPECT_EQ(immediate[i].size(), i == 0 ? 3u : 1u);
  }
}

// The packet guest 2 sends against the rules: the host's player's flags, or
// the removal of a connection, which only the host may queue.
TEST(SessionProcesses, AGuestBreakingTheSenderRulesIsCutByTheHostAndItsPacketAppliedNowhere) {
  const struct {
    const char* script;
    const char* packet;
  } cases[] = {{"hostid", "1a140909"}, {"remove", "3f010000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TempDir dir;
    Session s(dir, c.script);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s[0].Says("fatal 2\n"));
    EXPECT_TRUE(s[2].Says("fatal 0\n"));  // guest 2 lost its stream to the host
    s.WaitDone();
    s.Stop();
    std::vector<std::vector<std::string>> stream;
    for (int i = 0; i < 3; ++i) {
      const std::vector<Line> applied = Applied(s[i].Report(), "S");
      EXPECT_EQ(CountOf(applied, "2", c.packet), 0) << i;
      stream.push_back(Texts(applied));
    }
    // Guest 2's earlier packet still reached everybody.
    EXPECT_EQ(CountOf(Applied(s[1].Report(), "S"), "2", "1a160300"), 1);
    EXPECT_EQ(stream[1], stream[0]);
    // Guest 2 ran on alone for a while: what it applied and what the others
    // applied agree as far as both go.
    const size_t common = std::min(stream[0].size(), stream[2].size());
    EXPECT_TRUE(std::equal(stream[2].begin(), stream[2].begin() + static_cast<long>(common), stream[0].begin()));
  }
}

}  // namespace
