// Driving paths: reading back what was written, the refusals of bad counts
// and sizes, narrowing the road edges, and reversal being its own inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/datafile.h"
#include "support/test_support.h"
#include "world/trackpath.h"

namespace {

PathNode Node(int i) {
  PathNode n;
  n.kind = static_cast<uint8_t>(i);
  n.x = i << 16;
  n.dir[0] = 1.0f;
  n.leftLimit = -6.0f - static_cast<float>(i);
  n.rightLimit = 5.0f;
  n.leftEdge = -4.0f;
  n.rightEdge = 3.5f + 0.25f * static_cast<float>(i);
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 2; ++g)
      for (int b = 0; b < 8; ++b) n.lateral[r][g][b] = static_cast<uint8_t>(r * 16 + g * 8 + b + i);
  n.deltas[1].Add(0);  // an empty list stays empty: give it an entry first
  IdEntry* e = new IdEntry[2];
  e[0].Init(3);
  e[0].flags = 0x01;
  e[1].Init(9);
  e[1].flags = 0x86;
  n.deltas[0].count = 2;
  n.deltas[0].entries = e;
  return n;
}

TrackPath SamplePath() {
  TrackPath p;
  p.flags = 0x1D;  // closed, race path, reversible, lateral records
  for (int i = 0; i < 4; ++i) p.nodes.push_back(Node(i));
  p.secondNodes.push_back(Node(7));
  std::memset(p.secondNodes[0].lateral, 0, sizeof p.secondNodes[0].lateral);  // not on file
  PathLightScheme s;
  s.width = 3;
  s.height = 2;
  for (uint32_t i = 0; i < 6; ++i) s.pixels.push_back(0xFF000000u | i), s.second.push_back(i * 0x100000001ull);
  p.schemes.push_back(s);
  p.schemes.push_back(PathLightScheme{});
  return p;
}

std::vector<uint8_t> Bytes(const TrackPath& p) {
  testsupport::TempDir dir;
  DataFile out;
  out.OpenWrite(nullptr, dir / "p.wld", "QMWORL", 251);
  p.Write(out);
  out.WriteU32(0xC0FFEE);
  out.Close();
  return testsupport::ReadFileBytes(dir / "p.wld");
}

bool ReadBack(const std::vector<uint8_t>& bytes, TrackPath* p, uint32_t* marker = nullptr) {
  DataFile in;
  int32_t version = 0;
  in.OpenMemory(bytes.data(), bytes.size(), version);
  const bool ok = p->Read(in, version);
  if (marker) *marker = in.ReadU32();
  return ok;
}

TEST(TrackPath, ReadsBackWhatWasWritten) {
  const TrackPath path = SamplePath();
  const std::vector<uint8_t> bytes = Bytes(path);
  TrackPath back;
  uint32_t marker = 0;
  ASSERT_TRUE(ReadBack(bytes, &back, &marker));
  EXPECT_EQ(marker, 0xC0FFEEu);
  ASSERT_EQ(back.nodes.size(), 4u);
  ASSERT_EQ(back.secondNodes.size(), 1u);
  EXPECT_EQ(back.nodes[2].x, 2 << 16);
  EXPECT_EQ(std::memcmp(back.nodes[3].lateral, path.nodes[3].lateral, sizeof path.nodes[3].lateral), 0);
  EXPECT_EQ(back.nodes[1].deltas[0].count, 2u);
  EXPECT_FLOAT_EQ(back.nodes[0].samples[2].offset, 1.0f);
  ASSERT_EQ(back.schemes.size(), 2u);
  EXPECT_EQ(back.schemes[0].pixels, path.schemes[0].pixels);
  EXPECT_EQ(back.schemes[0].second, path.schemes[0].second);
  EXPECT_EQ(Bytes(back), bytes);
}

TEST(TrackPath, BadCountsAndSizesAreRefused) {
  const std::vector<uint8_t> good = Bytes(SamplePath());
  const size_t counts = 8 + 8;  // the first list's count
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> put;
  } cases[] = {
      {"negative first count", counts, {0xFF, 0xFF}},
      {"negative second count", counts + 2, {0x00, 0x80}},
      {"more nodes than bytes", counts, {0xFF, 0x7F}},
      {"non-finite direction", counts + 4 + 16, {0x00, 0x00, 0xC0, 0x7F}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    std::copy(c.put.begin(), c.put.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
    TrackPath p;
    EXPECT_FALSE(ReadBack(bad, &p)) << c.what;
    EXPECT_TRUE(p.nodes.empty() && p.schemes.empty()) << c.what;
  }
  // A light scheme far larger than the file, and every cut of the file.
  TrackPath huge;
  huge.schemes.push_back(PathLightScheme{});
  std::vector<uint8_t> bytes = Bytes(huge);
  const size_t size = bytes.size() - 4 - 8;  // the scheme's width and height
  bytes[size + 2] = 0x01;
  bytes[size + 6] = 0x01;
  TrackPath p;
  EXPECT_FALSE(ReadBack(bytes, &p));
  for (size_t n = 8; n + 4 < good.size(); n += 7) {
    EXPECT_FALSE(ReadBack({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)}, &p)) << n;
  }
}

TEST(TrackPath, EdgeStepsNarrowUntilNeighboursAreWithinTheStep) {
  std::vector<PathNode> nodes(6);
  for (PathNode& n : nodes) n.leftEdge = -2.0f, n.rightEdge = 2.0f;
  nodes[3].leftEdge = -5.0f;  // 3 m wider on each side than its neighbours
  nodes[3].rightEdge = 5.0f;
  nodes[0].rightEdge = 6.0f;  // the first node neighbours the last
  LimitEdgeSteps(nodes, 1.0f);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const PathNode& a = nodes[i];
    const PathNode& b = nodes[(i + 1) % nodes.size()];
    EXPECT_LE(std::fabs(a.leftEdge - b.leftEdge), 1.0f) << i;
    EXPECT_LE(std::fabs(a.rightEdge - b.rightEdge), 1.0f) << i;
  }
  EXPECT_FLOAT_EQ(nodes[3].leftEdge, -2.0f - 1.0f + 0.001f);
  EXPECT_FLOAT_EQ(nodes[2].rightEdge, 2.0f);  // narrowing never widens
}

TEST(TrackPath, ReversingMirrorsEachNodeAndTwiceIsTheIdentity) {
  TrackPath path = SamplePath();
  const std::vector<uint8_t> before = Bytes(path);
  ReversePathNodes(path.nodes);
  EXPECT_EQ(path.nodes[0].kind, 3);
  EXPECT_FLOAT_EQ(path.nodes[0].dir[0], -1.0f);
  EXPECT_FLOAT_EQ(path.nodes[0].leftLimit, -5.0f);
  EXPECT_FLOAT_EQ(path.nodes[0].rightLimit, 9.0f);
  EXPECT_FLOAT_EQ(path.nodes[0].leftEdge, -4.25f);
  EXPECT_EQ(path.nodes[0].lateral[0][0][0], Node(3).lateral[7][1][0]);
  EXPECT_EQ(path.nodes[0].deltas[0].entries[0].flags, 0x80);
  EXPECT_EQ(path.nodes[0].deltas[0].entries[1].flags, 0x61);
  EXPECT_NE(Bytes(path), before);
  ReversePathNodes(path.nodes);
  EXPECT_EQ(Bytes(path), before);
}

}  // namespace

#include "base/provider.h"
#include "services/session.h"
#include "world/trackworld.h"

namespace {

// Counts the race state's one-lap calls and keeps the race length setting
// the test found.
class OneLapSession : public NullSession {
 public:
  OneLapSession() : saved_(gHostRace) { Provider<SessionProvider>::Install(this); }
  ~OneLapSession() override {
    Provider<SessionProvider>::Install(nullptr);
    gHostRace = saved_;
  }
  void SetOneLapRace() override { ++oneLapCalls; }
  int oneLapCalls = 0;

 private:
  HostRaceSettings saved_;
};

// A world with two configurations: a closed reversible race path with a
// light scheme, and an open path that may not be reversed.
void TwoConfigs(TrackWorld& world) {
  world.configs.resize(2);
  world.configs[0].path = SamplePath();
  world.configs[0].path.flags = 0x0D;
  world.configs[0].blockWidth = 2;
  world.configs[0].blockHeight = 1;
  world.configs[1].path.nodes.push_back(Node(1));
  world.configs[1].path.flags = 0x04;
  std::strcpy(world.configs[1].header, "Back road");
  world.currentConfig = 1;
  world.SelectPaths();
}

TEST(TrackConfigs, PathPointersFollowTheFlags) {
  OneLapSession session;
  gHostRace.raceLength = 12;
  TrackWorld world;
  TwoConfigs(world);
  EXPECT_EQ(world.racePath, &world.configs[0].path);
  EXPECT_EQ(world.aiPath, &world.configs[0].path);
  EXPECT_EQ(gHostRace.raceLength, 12);  // a closed race path keeps the race length
  EXPECT_EQ(session.oneLapCalls, 0);
  world.SelectConfig(2, 1);
  EXPECT_EQ(world.reversed, 0);  // that path may not be reversed
  EXPECT_EQ(world.racePath, &world.configs[1].path);
  EXPECT_EQ(world.aiPath, nullptr);  // an open path has no computer drivers' loop
  // A point-to-point race is one lap, in the setting and in the race state.
  EXPECT_EQ(gHostRace.raceLength, 1);
  EXPECT_GT(session.oneLapCalls, 0);
  EXPECT_STREQ(world.ConfigName(), "Back road");  // the site is not in the table
  world.SelectConfig(9, 0);  // clamped
  EXPECT_EQ(world.currentConfig, 2);
}

TEST(TrackConfigs, RallycrossIsARacePathMostlyOffTheDrivableSurfaces) {
  OneLapSession session;
  TrackWorld world;
  TwoConfigs(world);
  for (const auto& [fraction, rallycross] : {std::pair{0.0f, true}, std::pair{0.5f, true},
                                             std::pair{0.69f, true}, std::pair{0.7f, false},
                                             std::pair{1.0f, false}}) {
    world.racePath->drivableFraction = fraction;
    EXPECT_EQ(world.IsRallycross(), rallycross) << fraction;
  }
  // A path that is not a race path never makes a rallycross track.
  world.configs[0].path.flags = 0x01;
  world.configs[0].path.drivableFraction = 0.0f;
  world.SelectPaths();
  ASSERT_EQ(world.racePath, nullptr);
  EXPECT_FALSE(world.IsRallycross());
}

TEST(TrackConfigs, ReversingTwiceRestoresNodesListsAndSchemes) {
  TrackWorld world;
  TwoConfigs(world);
  const std::vector<uint8_t> before = Bytes(world.configs[0].path);
  world.SelectConfig(1, 1);
  ASSERT_EQ(world.reversed, 1);
  const PathLightScheme& s = world.configs[0].path.schemes[0];
  // Reversed (5 4 3 2 1 0), then rotated left by the block of 2 entries.
  EXPECT_EQ(s.pixels[0] & 0xFF, 3u);
  EXPECT_EQ(s.pixels[5] & 0xFF, 4u);
  EXPECT_EQ(s.second[0], 3 * 0x100000001ull);
  EXPECT_NE(Bytes(world.configs[0].path), before);
  // Choosing the same again does nothing at all.
  world.SelectConfig(1, 1);
  EXPECT_EQ(world.reversed, 1);
  world.SelectConfig(1, 0);
  EXPECT_EQ(world.reversed, 0);
  EXPECT_EQ(Bytes(world.configs[0].path), before);
}

}  // namespace
