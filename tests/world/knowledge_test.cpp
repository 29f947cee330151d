// Knowledge files and the segments of a racing line: the segment curves at
// the nodes they span (wrapping round the path), the tangent scales, the
// road test, the file reader's refusals and the file names; the kit's line
// maker and its sample files.
#include "world/knowledge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "base/report.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "gfx/worldsurface.h"
#include "kit/knowledge.h"
#include "kit/worlds.h"
#include "services/world.h"
#include "support/installed.h"
#include "support/test_support.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/catalogue.h"
#include "vehicle/setup.h"
#include "world/racingline.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/world_fixtures.h"

namespace {

using sim::kPi;

// A closed circle of n nodes of radius r metres, counter-clockwise (the
// line turns left), road edges +-5 m and limits +-8 m.
TrackPath CirclePath(int n, float r) {
  // Flags 0x0D sets the bits 1, 4 and 8. The sample file test at the end takes 1 and 4 together as
  // a closed race path, and 8 as one that can also be driven reversed.
  TrackPath path;
  path.flags = 0x0D;
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
    PathNode node;
    node.x = FloatToFixed(r * std::cos(a));
    node.y = FloatToFixed(r * std::sin(a));
    // The direction is the derivative of the position on the circle, so it has length 1. At a = 0
    // the node lies at (r, 0) and heads along +y. Its right side, where offsets count positive,
    // therefore points out of the circle, and negative offsets lie on the inside.
    node.dir[0] = -std::sin(a);
    node.dir[1] = std::cos(a);
    node.leftEdge = -5, node.rightEdge = 5;
    node.leftLimit = -8, node.rightLimit = 8;
    path.nodes.push_back(std::move(node));
  }
  return path;
}

// An open straight path along x, nodes 10 m apart.
TrackPath StraightPath(int n) {
  TrackPath path;
  // Bit 1, which the circle's flags have, is clear here, and that is what makes the path open.
  path.flags = 0x04;
  for (int i = 0; i < n; ++i) {
    PathNode node;
    node.x = FloatToFixed(10.0f * static_cast<float>(i));
    // Travel is along +x, so the right side is towards -y: a positive offset on this path gives a
    // negative y. The tangent test relies on that sign.
    node.dir[0] = 1;
    node.leftEdge = -5, node.rightEdge = 5;
    node.leftLimit = -8, node.rightLimit = 8;
    path.nodes.push_back(std::move(node));
  }
  return path;
}

// Both ends of the curve are 1 m to the right of the path, so each node between them must come out
// near 1 m as well. The small tolerance is for the curve, which only approximates the circle's arc
// between its two ends.
TEST(KnowledgeSegment, CurveFillsOnlyTheNodesBetweenItsEndsAcrossTheWrap) {
  const TrackPath path = CirclePath(100, 100.0f);
  KnowledgeSegment s;
  // The span counts steps from the first node to the last, over the end of the path: 98, 99, 0, 1,
  // 2 is 4 steps. Equal ends give 0 and not a full lap of 100, the same answer as for a node
  // outside the path.
  EXPECT_EQ(KnowledgeSegment::NodeSpan(98, 2, 100), 4);
  EXPECT_EQ(KnowledgeSegment::NodeSpan(5, 5, 100), 0);
  EXPECT_EQ(KnowledgeSegment::NodeSpan(5, 100, 100), 0);  // a node outside the path
  ASSERT_TRUE(s.Build(path, nullptr, 98, 2, 1.0f, 1.0f, 0.9f));
  EXPECT_EQ(s.NodeSpan(path), 4);
  std::vector<AiNode> points(100);
  // A marker far from any real offset shows which records the fill has touched. The untouched ones
  // are compared exactly, the filled ones with a tolerance.
  for (AiNode& p : points) p.offset = -77.0f;
  s.FillFloatPoints(path, points.data());
  for (int i = 0; i < 100; ++i) {
    // The end nodes 98 and 2 are not written by this segment. In a chain of segments a fill
    // therefore leaves the shared control nodes alone.
    if (i == 99 || i == 0 || i == 1)
      EXPECT_NEAR(points[static_cast<size_t>(i)].offset, 1.0f, 0.02f) << "node " << i;
    else
      EXPECT_EQ(points[static_cast<size_t>(i)].offset, -77.0f) << "node " << i;
  }
  // The positions go to the records after the given one, not wrapping.
  std::vector<AiNode> run(4);
  s.FillPoints(path, run.data());
  for (int k = 1; k < 4; ++k) {
    // Record k belongs to node (98 + k) % 100, so the records 1, 2 and 3 stand for the nodes 99, 0
    // and 1. Measuring each position against its own node turns it back into an offset that can be
    // compared with the 1 m asked for.
    const PathNode& node = path.nodes[static_cast<size_t>((98 + k) % 100)];
    EXPECT_NEAR(node.LateralOffset(run[static_cast<size_t>(k)].x, run[static_cast<size_t>(k)].y), 1.0f, 0.02f);
    EXPECT_EQ(run[static_cast<size_t>(k)].z, 0);
  }
  // The valid nodes are 0 to 99, so a last node of 100 is the first one refused.
  EXPECT_FALSE(s.Build(path, nullptr, 98, 100, 0, 0, 0.9f));
}

// The curve's coefficient c is its slope at the start and d its starting value, so both can be
// read without evaluating the curve. Nodes 2 to 6 of the straight path span 4 steps along x.
TEST(KnowledgeSegment, TangentScalesAndEndPointClamping) {
  const TrackPath path = StraightPath(10);
  struct Case {
    int8_t scale;
    float factor;
  };
  // The factor is 1 + scale / 100: -100 removes the tangent, 0 leaves it as it is and 50 lengthens
  // it by half. For 50 the expected c is 4 * 1.5 * 10 = 60 m, or 3932160 in 16.16.
  for (const Case c : {Case{-100, 0.0f}, Case{0, 1.0f}, Case{50, 1.5f}}) {
    KnowledgeSegment s;
    s.startScale = c.scale;
    ASSERT_TRUE(s.Build(path, nullptr, 2, 6, 0, 0, 0.9f));
    // Start tangent = span x direction x factor x 10 m (16.16).
    EXPECT_EQ(s.xCurve.c, RoundToInt(4.0f * c.factor * 10.0f * 65536.0f)) << int{c.scale};
    // The direction has no y part, so the tangent has none either, whatever the scale.
    EXPECT_EQ(s.yCurve.c, 0);
  }
  // End points keep 1 m + margin inside the edges unless unclamped.
  KnowledgeSegment s;
  ASSERT_TRUE(s.Build(path, nullptr, 2, 6, -7.0f, 7.0f, 0.9f));
  // The left edge is at -5 m and the half width is 0.9 m, so the requested -7 m is held to -5 + 1
  // + 0.9 = -3.1 m. On this path that is y = +3.1 m.
  EXPECT_EQ(s.yCurve.d, FloatToFixed(-(-5.0f + 1.9f)));  // lateral +y is left of travel along x
  // With the flag set the same request passes through unheld, and the curve starts at y = +7 m
  // although the road ends at 5 m.
  s.unclamped = 1;
  ASSERT_TRUE(s.Build(path, nullptr, 2, 6, -7.0f, 7.0f, 0.9f));
  EXPECT_EQ(s.yCurve.d, FloatToFixed(7.0f));
}

// The segment runs from node 0 to node 6, so the nodes 1 to 5 are the ones between its ends. With
// edges of 1 m at the nodes 4 and 5 the line is off the road up to the last of them and does not
// return, which gives 0. With only node 3 narrowed it is back on the road at node 4, which gives
// 1.
TEST(KnowledgeSegment, LeavesRoad) {
  struct Case {
    const char* name;
    float start, end;          // offsets of the curve's ends
    std::vector<int> narrowed;  // nodes whose road edges are +-1 m
    int32_t expected;
  };
  // The last case runs at 6.5 m over the whole segment. That is past the 5 m edge and, with the
  // half width of 0.9 m added, reaches 7.4 m of the 8 m limit. It still counts as leaving, though
  // the line does not come back between the ends.
  const std::vector<Case> cases = {
      {"stays on its side of the road", 2.0f, 2.0f, {}, 0},
      {"crosses the other line", -2.0f, 2.0f, {}, 1},
      {"leaves the road once", 2.0f, 2.0f, {4, 5}, 0},
      {"leaves the road and comes back", 2.0f, 2.0f, {3}, 1},
      {"beyond the outer limits", 6.5f, 6.5f, {}, 1},
  };
  for (const Case& c : cases) {
    TrackPath path = StraightPath(10);
    // At an offset of 2 m both the line and the side of the car are outside an edge of 1 m, so a
    // narrowed node counts as off the road.
    for (int n : c.narrowed) path.nodes[static_cast<size_t>(n)].leftEdge = -1, path.nodes[static_cast<size_t>(n)].rightEdge = 1;
    std::vector<AiNode> other(10);  // the other line along the centre
    KnowledgeSegment s;
    // Without this flag the build would hold the 6.5 m ends to 5 - 1 - 0.9 = 3.1 m, and the last
    // case would test another curve than its name says.
    s.unclamped = 1;
    ASSERT_TRUE(s.Build(path, nullptr, 0, 6, c.start, c.end, 0.9f));
    EXPECT_EQ(s.LeavesRoad(path, other.data(), 0.9f), c.expected) << c.name;
  }
  // A segment without nodes between its ends never leaves.
  const TrackPath path = StraightPath(10);
  KnowledgeSegment s;
  s.unclamped = 1;
  // Nodes 2 and 3 are neighbours, so there is nothing to test in between. Even 20 m off the path
  // the answer is 0.
  ASSERT_TRUE(s.Build(path, nullptr, 2, 3, 20.0f, 20.0f, 0.9f));
  EXPECT_EQ(s.LeavesRoad(path, nullptr, 0.9f), 0);
}

// The two rounds differ only in the kind packed into the surface. The line keeps 1 m from the
// centre of a road with edges at 5 m, so the geometry gives no reason to leave it and the 1 for
// kind 3 comes from the ground alone.
TEST(KnowledgeSegment, LeavesRoadWhereAProbeFindsLooseGround) {
  for (const uint8_t kind : {uint8_t{0}, uint8_t{3}}) {
    TrackWorld world;
    worldfix::SurfaceSpec spec;
    spec.along = {-10, 80};
    spec.height0 = spec.height1 = {0, 0};
    spec.width = 20.0f;
    spec.surfaceSpare = WorldSurface::PackSpare(0, 0, 0, kind);
    worldfix::AddSurface(world, spec, 0.0f, -10.0f);
    worldfix::PlaceObjects(world);
    // The ground is looked up through this global and not through an argument. It has to be set
    // before the check and reset before the local world is destroyed at the end of the round, or
    // it would point at a dead object.
    gTrackWorld = &world;
    const TrackPath path = StraightPath(8);
    KnowledgeSegment s;
    ASSERT_TRUE(s.Build(path, nullptr, 0, 6, 1.0f, 1.0f, 0.9f));
    EXPECT_EQ(s.LeavesRoad(path, nullptr, 0.9f), kind == 3 ? 1 : 0) << int{kind};
    gTrackWorld = nullptr;
  }
}

// --- Files

struct Messages final : testsupport::Installed<ReportProvider, NullReports> {
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  // The two parts are joined by one space, so a test can compare the pair as a single line such as
  // "Could not open file : No Such Car".
  void ShowMessagePair(const char* a, const char* b, uint32_t) override { lines.push_back(std::string(a) + " " + b); }
  std::vector<std::string> lines;
};

class KnowledgeFileTest : public ::testing::Test {
 protected:
  // The folder has to be there before the tests write their knowledge files into it.
  void SetUp() override { std::filesystem::create_directories(dir_.path() + "/data/knw"); }

  // The values differ from field to field, so two fields read in the wrong order would show. A
  // final drive of 40000 does not fit a signed 16-bit number, and the setup word is negative,
  // which checks the signs of both. The segments 0 to 4 and 4 to 0 together close the loop of 8
  // nodes.
  static kit::KnowledgeFile Sample() {
    kit::KnowledgeFile f;
    f.rearWing = 12, f.frontWing = 7, f.setupByte2 = 3, f.setupByte3 = 4;
    f.finalDrive = 40000, f.setupWord = -5;
    f.fuelPerLap = 1.5f, f.topSpeed = 60.0f, f.lapTime = 75.25f, f.tankCapacity = 80.0f;
    f.nodeCount = 8;
    KnowledgeSegment a, b;
    a.kind = 0xFFFE, a.startScale = -100, a.endScale = 27, a.firstNode = 0, a.lastNode = 4, a.angle = 0.1f, a.offset = -2.0f;
    b.firstNode = 4, b.lastNode = 0, b.angle = -0.05f, b.offset = 1.5f;
    f.segments = {a, b};
    return f;
  }
  // Writes the file and reads it back by the program's own relative name with backslashes, which
  // is why the working directory is changed for the load. The write is checked with EXPECT because
  // ASSERT returns without a value and cannot be used in a function that returns one.
  int32_t Load(const kit::KnowledgeFile& f, AiKnowledge& k, int32_t nodes = 8) {
    EXPECT_TRUE(kit::WriteKnowledgeFile(dir_.path() + "/data/knw/T.knw", f));
    testsupport::ScopedCwd cwd(dir_.path());
    return k.Load("data\\knw\\T.knw", nodes);
  }
  // gtest makes a new fixture object for each test, so every test gets a directory of its own.
  testsupport::TempDir dir_;
};

// The floats are compared exactly: they are stored and read as the same 32-bit values, with no
// arithmetic in between.
TEST_F(KnowledgeFileTest, ReadsEveryField) {
  Messages messages;
  AiKnowledge k;
  ASSERT_EQ(Load(Sample(), k), 1);
  EXPECT_EQ(k.rearWing, 12);
  EXPECT_EQ(k.frontWing, 7);
  EXPECT_EQ(k.setupByte2, 3);
  EXPECT_EQ(k.setupByte3, 4);
  EXPECT_EQ(k.finalDrive, 40000);
  EXPECT_EQ(k.setupWord, -5);
  EXPECT_EQ(k.fuelPerLap, 1.5f);
  EXPECT_EQ(k.topSpeed, 60.0f);
  EXPECT_EQ(k.lapTime, 75.25f);
  EXPECT_EQ(k.tankCapacity, 80.0f);
  EXPECT_EQ(k.nodeCount, 8u);
  ASSERT_EQ(k.SegmentCount(), 2u);
  EXPECT_EQ(k.segments[0].kind, 0xFFFE);
  EXPECT_EQ(k.segments[0].startScale, -100);
  EXPECT_EQ(k.segments[0].endScale, 27);
  EXPECT_EQ(k.segments[0].lastNode, 4u);
  EXPECT_EQ(k.segments[0].angle, 0.1f);
  EXPECT_EQ(k.segments[1].offset, 1.5f);
  EXPECT_EQ(k.segments[1].unclamped, 0);
  // Loading reads the segments only. The per-node line stays empty until BuildLine is run on a
  // path.
  EXPECT_TRUE(k.nodes.empty());
  EXPECT_TRUE(messages.lines.empty());

  // The setup identity: rear and front wing and the final drive.
  CarSetup setup{};
  // An empty setup does not match. After the identity has been copied into it, it does, and
  // changing the front wing alone from 7 to 8 is enough to lose the match again.
  EXPECT_EQ(k.MatchesSetup(&setup), 0);
  k.CopySetupIdentity(&setup);
  EXPECT_EQ(setup.rearWing, 12);
  EXPECT_EQ(setup.frontWing, 7);
  EXPECT_EQ(setup.finalDrive, 40000);
  EXPECT_EQ(k.MatchesSetup(&setup), 1);
  setup.frontWing = 8;
  EXPECT_EQ(k.MatchesSetup(&setup), 0);

  k.Clear();
  EXPECT_EQ(k.SegmentCount(), 0u);
  EXPECT_EQ(k.nodeCount, 0u);
  EXPECT_EQ(k.lapTime, 0.0f);
}

// Each case changes one thing in a file that would otherwise load, so the result can be put down
// to that change.
TEST_F(KnowledgeFileTest, VersionsCountsAndRefusals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    // The lambdas capture nothing, which lets them convert to a plain function pointer. The two
    // special floats are passed as arguments for that reason.
    void (*change)(kit::KnowledgeFile&, float nan, float inf);
    int32_t result;
    bool wrongNodes;
  };
  // The sample has 8 nodes and 2 segments, so node 8 is the first index outside and a count of 3
  // asks for one segment more than the bytes hold. The written count replaces only the number in
  // the file: -1 & 0xFFFF is 65535, the 16 bits of a signed -1.
  const std::vector<Case> cases = {
      {"version 5", [](kit::KnowledgeFile&, float, float) {}, 1, false},
      {"version 4", [](kit::KnowledgeFile& f, float, float) { f.version = 4; }, 0, false},
      {"version 6", [](kit::KnowledgeFile& f, float, float) { f.version = 6; }, 0, false},
      {"zero segments", [](kit::KnowledgeFile& f, float, float) { f.segments.clear(); }, 1, false},
      {"another node count", [](kit::KnowledgeFile& f, float, float) { f.nodeCount = 9; }, 0, true},
      {"segment count below 0", [](kit::KnowledgeFile& f, float, float) { f.writtenSegmentCount = -1 & 0xFFFF; }, 0, false},
      {"segment count beyond the bytes", [](kit::KnowledgeFile& f, float, float) { f.writtenSegmentCount = 3; }, 0, false},
      {"huge segment count", [](kit::KnowledgeFile& f, float, float) { f.writtenSegmentCount = 32767; }, 0, false},
      {"first node outside", [](kit::KnowledgeFile& f, float, float) { f.segments[1].firstNode = 8; }, 0, false},
      {"last node outside", [](kit::KnowledgeFile& f, float, float) { f.segments[1].lastNode = 0xFFFFFFFFu; }, 0, false},
      {"lap time not a number", [](kit::KnowledgeFile& f, float n, float) { f.lapTime = n; }, 0, false},
      {"tank infinite", [](kit::KnowledgeFile& f, float, float i) { f.tankCapacity = i; }, 0, false},
      {"angle not a number", [](kit::KnowledgeFile& f, float n, float) { f.segments[0].angle = n; }, 0, false},
      {"offset infinite", [](kit::KnowledgeFile& f, float, float i) { f.segments[1].offset = -i; }, 0, false},
  };
  for (const Case& c : cases) {
    Messages messages;
    kit::KnowledgeFile f = Sample();
    c.change(f, nan, inf);
    AiKnowledge k;
    k.lapTime = 3.0f;  // a load clears the holder first
    EXPECT_EQ(Load(f, k), c.result) << c.name;
    // A refused load leaves the holder empty and not half filled, even where the bad value sits in
    // the second segment and the first one is fine.
    if (c.result == 0) {
      EXPECT_EQ(k.SegmentCount(), 0u) << c.name;
      EXPECT_EQ(k.nodeCount, 0u) << c.name;
      EXPECT_EQ(k.lapTime, 0.0f) << c.name;
    } else {
      EXPECT_EQ(k.SegmentCount(), f.segments.size()) << c.name;
    }
    // Only a node count that differs from the path's is shown to the user. The other refusals give
    // a 0 and no message.
    EXPECT_EQ(messages.lines, c.wrongNodes ? std::vector<std::string>{"Wrong number of nodes"}
                                           : std::vector<std::string>{})
        << c.name;
  }
  // A missing file, and a file cut short in its header.
  Messages messages;
  AiKnowledge k;
  {
    testsupport::ScopedCwd cwd(dir_.path());
    EXPECT_EQ(k.Load("data\\knw\\none.knw", 8), 0);
  }
  ASSERT_TRUE(kit::WriteKnowledgeFile(dir_.path() + "/data/knw/T.knw", Sample()));
  // Keeps the 8 bytes that end with the version and 20 bytes of what follows, so the version is
  // accepted but the fields after it run out.
  std::filesystem::resize_file(dir_.path() + "/data/knw/T.knw", 8 + 20);
  {
    testsupport::ScopedCwd cwd(dir_.path());
    EXPECT_EQ(k.Load("data\\knw\\T.knw", 8), 0);
  }
  EXPECT_TRUE(messages.lines.empty());
}

TEST_F(KnowledgeFileTest, AFileThatIsThereButIsRefusedIsNamedInTheLog) {
  // The destructor switches the log off again even when an ASSERT leaves the test early, so the
  // tests after this one do not write a log.
  struct LogOn {  // the program's log is kept from its start on
    LogOn() { gLogEnabled = 1; }
    ~LogOn() { gLogEnabled = 0; }
  } logOn;
  kit::KnowledgeFile old = Sample();
  old.version = 4;
  ASSERT_TRUE(kit::WriteKnowledgeFile(dir_.path() + "/data/knw/T.knw", old));
  const std::string version4 = testsupport::ReadFileText(dir_.path() + "/data/knw/T.knw");
  std::string cut = version4.substr(0, 8 + 12);
  // Byte 7 holds the version. Raising it from 4 to 5 gets the file past the version check, so that
  // the missing bytes are what it is refused for.
  cut[7] = 5;  // version 5, the body cut short
  struct Case {
    const char* name;
    const char* bytes;  // null: no file
    std::string content;
    const char* line;  // how the deb.log line starts, null for none
  };
  const Case cases[] = {
      {"missing", nullptr, "", nullptr},
      {"empty", "", "", "File failed header check : data\\knw\\T.knw"},
      {"version 4", "", version4, "File is corrupted : data\\knw\\T.knw (version 4)"},
      {"cut in its body", "", cut, "File is corrupted : data\\knw\\T.knw ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScopedCwd cwd(dir_.path());
    // The log of the previous case has to go first, or its line would still be there to be
    // matched.
    std::filesystem::remove("deb.log");
    std::filesystem::remove("data/knw/T.knw");
    if (c.bytes) testsupport::WriteFileText("data/knw/T.knw", c.content);
    AiKnowledge k;
    EXPECT_EQ(k.Load("data\\knw\\T.knw", 8), 0);
    const std::string log = testsupport::ReadFileText("deb.log");
    // rfind with position 0 looks at the start of the text only, which makes it a "starts with"
    // test. The rest of the line, such as the details after the bracket, is left open.
    if (c.line) EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
    else EXPECT_EQ(log, "");
  }
}

// A segment owns its first node but not its last: node 4 ends segment 0 and belongs to segment 1.
// The third one, 8 to 0, runs over the end of the path and owns 8 to 11. Nodes outside the path,
// here 12 and -1, give segment 0.
TEST(KnowledgeHolder, FindSegmentCountsBeyondAByte) {
  AiKnowledge k;
  k.nodeCount = 12;
  for (auto [first, last] : {std::pair{0u, 4u}, {4u, 8u}, {8u, 0u}}) {
    KnowledgeSegment s;
    s.firstNode = first, s.lastNode = last;
    k.segments.push_back(s);
  }
  for (auto [node, segment] : {std::pair{0, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {11, 2}, {12, 0}, {-1, 0}})
    EXPECT_EQ(k.FindSegment(node), segment) << node;
  // With 300 segments of one node each the answer equals the node. An index cut to 8 bits would
  // turn 256 into 0 and 299 into 43.
  AiKnowledge many;
  many.nodeCount = 300;
  for (uint32_t i = 0; i < 300; ++i) {
    KnowledgeSegment s;
    s.firstNode = i, s.lastNode = (i + 1) % 300;
    many.segments.push_back(s);
  }
  EXPECT_EQ(many.FindSegment(299), 299);
  EXPECT_EQ(many.FindSegment(256), 256);
}

struct TrackCodeWorld final : testsupport::Installed<WorldProvider, NullWorld> {
  void TrackCode(char* out, size_t size) override { std::snprintf(out, size, "AB2R"); }
};

TEST(KnowledgeFileName, FromTrackAndCarCodes) {
  ResetTexts();
  char name[64];
  FormatKnowledgeFileName(name, sizeof name, "AB2R", "XYZ");
  EXPECT_STREQ(name, "data\\knw\\AB2R_XYZ.knw");
  // The second way of making the name gets no track code as an argument and takes it from the
  // installed world instead, so both ways have to give the same name.
  TrackCodeWorld world;
  MakeKnowledgeFileName(name, sizeof name, "XYZ");
  EXPECT_STREQ(name, "data\\knw\\AB2R_XYZ.knw");
  Messages messages;
  EXPECT_EQ(MakeKnowledgeFileNameByName(name, sizeof name, "No Such Car"), 0);
  EXPECT_EQ(messages.lines, std::vector<std::string>{"Could not open file : No Such Car"});
}

// --- The kit's line maker

TEST(KitLineMaker, ControlPointsFollowTheBandAndItsTurns) {
  // An open S: 30 nodes 5 m apart turning left on a 60 m radius, 30 turning
  // right, then 20 straight.
  TrackPath path;
  path.flags = 0x04;
  float px = 0, py = 0, heading = 0;
  for (int i = 0; i < 80; ++i) {
    PathNode node;
    node.x = FloatToFixed(px);
    node.y = FloatToFixed(py);
    node.dir[0] = std::cos(heading);
    node.dir[1] = std::sin(heading);
    node.leftEdge = -6, node.rightEdge = 6;
    node.leftLimit = -8, node.rightLimit = 8;
    path.nodes.push_back(std::move(node));
    // The heading changes before the step, so the step to the next node runs along the new
    // direction. Each node turns by 5 / 60 rad, which makes 2.5 rad to the left after 30 nodes and
    // the same back to the right, leaving the last 20 nodes straight along x.
    heading += i < 30 ? 5.0f / 60.0f : i < 60 ? -5.0f / 60.0f : 0.0f;
    px += 5.0f * std::cos(heading);
    py += 5.0f * std::sin(heading);
  }
  std::vector<KnowledgeSegment> segments;
  ASSERT_TRUE(kit::MakeLine(path, 0.9f, &segments));
  std::vector<float> band;
  ASSERT_TRUE(kit::MakeBand(path, 0.9f, &band));
  ASSERT_FALSE(segments.empty());
  bool controlNearTurnChange = false;
  for (size_t i = 0; i < segments.size(); ++i) {
    const KnowledgeSegment& s = segments[i];
    // The segments form a chain from node 0: each starts at the node where the one before ended,
    // with no gap and no overlap.
    EXPECT_EQ(s.firstNode, i == 0 ? 0u : segments[i - 1].lastNode);
    const int32_t span = s.NodeSpan(path);
    EXPECT_GE(span, 1);
    EXPECT_LE(span, 12);
    EXPECT_EQ(s.startScale, 0);
    EXPECT_EQ(s.endScale, 0);
    // The turn changes at node 30, so one of the segments has to end close to it. A single curve
    // bends badly through a long change of side.
    if (s.lastNode >= 29 && s.lastNode <= 32) controlNearTurnChange = true;
  }
  EXPECT_TRUE(controlNearTurnChange);
  AiKnowledge k;
  k.nodeCount = static_cast<uint32_t>(path.nodes.size());
  k.segments = segments;
  ASSERT_TRUE(BuildLine(k, path, 0.9f));
  // The line built from the few control points is held against the band at every node, so the
  // segments may not stray between their ends either.
  for (size_t n = 0; n < path.nodes.size(); ++n) EXPECT_NEAR(k.nodes[n].offset, band[n], 0.5f) << n;
  // A road with no room for the car.
  for (PathNode& n : path.nodes) n.leftEdge = -1.5f, n.rightEdge = 1.5f;
  EXPECT_FALSE(kit::MakeLine(path, 0.9f, &segments));
}

TEST(KitLineMaker, BandOfACircleHugsTheInside) {
  const TrackPath path = CirclePath(64, 100.0f);
  std::vector<float> band;
  ASSERT_TRUE(kit::MakeBand(path, 1.0f, &band));
  // The circle turns left, so its inside is the negative side: -5 + 1 + 1.15 = -2.85 m. That is
  // 0.15 m further in than the -3 m to which a segment's ends are held, so the build does not move
  // these control points.
  for (float o : band) EXPECT_NEAR(o, -5.0f + 1.0f + 1.15f, 1e-4f);
  std::vector<KnowledgeSegment> segments;
  ASSERT_TRUE(kit::MakeLine(path, 1.0f, &segments));
  EXPECT_EQ(segments.size(), 8u);  // every 8 nodes
  // The offset is the same all round, so the line runs parallel to the path and has no angle to
  // it.
  for (const KnowledgeSegment& s : segments) EXPECT_NEAR(s.angle, 0.0f, 1e-3f);
}

TEST(KitLineMaker, SampleFilesLoadForTheirPaths) {
  const std::string& folder = testsupport::SampleFolder();
  testsupport::ScopedCwd cwd(folder);
  Messages messages;
  // The node count of every closed race path of every site and direction,
  // by its track code.
  std::map<std::string, int32_t> paths;
  for (int site = 0; site < kTrackSiteRows; ++site) {
    TrackWorld world;
    bool ok = world.Open(gTrackSites[site].name, gTrackSites[site].shortCode, 0, 0, 1, 0, 0);
    // Loading advances one step per call and is done when a step returns true. The bound of 1000
    // turns a load that does not finish into an end of the loop instead of a hang.
    for (int calls = 0; ok && !world.LoadStep() && calls < 1000; ++calls) {
    }
    ASSERT_TRUE(ok && !world.loadFailed) << gTrackSites[site].name;
    // Configurations are numbered from 1, so the entry in the list is one below the number that is
    // selected.
    for (int32_t config = 1; config <= static_cast<int32_t>(world.configs.size()); ++config) {
      const uint32_t flags = world.configs[static_cast<size_t>(config - 1)].path.flags;
      if ((flags & 5) != 5) continue;
      for (int32_t reversed = 0; reversed <= ((flags & 8) ? 1 : 0); ++reversed) {
        world.SelectConfig(config, reversed);
        char code[16];
        world.TrackCode(code, sizeof code);
        // The node count is taken after the selection, since that decides which path is current
        // and which code the track has in this direction.
        paths[code] = static_cast<int32_t>(world.aiPath->nodes.size());
      }
    }
    gTrackWorld = nullptr;
  }
  EXPECT_EQ(paths.at("WE1"), 8 * kit::kSamplePathPerSide);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder + "/data/knw")) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".knw") continue;
    ++files;
    // The part of the file name before the underscore is the track code, as in WE1_XYZ.knw. It
    // leads to the node count that the file must have been made for.
    const auto path = paths.find(name.substr(0, name.find('_')));
    ASSERT_NE(path, paths.end()) << name;
    AiKnowledge k;
    EXPECT_EQ(k.Load(("data\\knw\\" + name).c_str(), path->second), 1) << name;
    EXPECT_GT(k.SegmentCount(), 0u) << name;
    EXPECT_GT(k.lapTime, 0.0f) << name;
    EXPECT_GT(k.topSpeed, 0.0f) << name;
    EXPECT_GT(k.fuelPerLap, 0.0f) << name;
    EXPECT_GT(k.tankCapacity, 0.0f) << name;
  }
  // Every closed race path and direction, 20 cars.
  EXPECT_EQ(files, static_cast<int>(paths.size()) * kCarCount);
  EXPECT_TRUE(messages.lines.empty());

  // The line builder takes every file of the first site on its loaded world
  // with the car's half width.
  carfix::KitBodies bodies;
  TrackWorld world;
  ASSERT_TRUE(worldfix::OpenSampleWorld(world));
  for (auto [config, reversed] : {std::pair{1, 0}, {1, 1}, {2, 0}}) {
    world.SelectConfig(config, reversed);
    ASSERT_NE(world.aiPath, nullptr);
    char code[16];
    world.TrackCode(code, sizeof code);
    for (int c = 0; c < kCarCount; ++c) {
      const std::unique_ptr<Car> car = carfix::LoadKitCar(c);
      ASSERT_NE(car, nullptr);
      char name[64];
      FormatKnowledgeFileName(name, sizeof name, code, gCarCodes[c]);
      AiKnowledge k;
      ASSERT_EQ(k.Load(name, static_cast<int32_t>(world.aiPath->nodes.size())), 1) << name;
      ASSERT_TRUE(BuildLine(k, *world.aiPath, car->halfWidth)) << name;
      // The file has to fit the car as well as the path: the tank it assumes is the car's tank,
      // and its wings and final drive are those of the car's setup.
      EXPECT_EQ(k.tankCapacity, car->fuelTankCapacity) << name;
      EXPECT_EQ(k.MatchesSetup(&car->Setup()), 1) << name;
      if (config != 1) continue;  // the octagon's road is 8 m either side
      // The arcs a driver runs between the nodes keep the car on the road.
      const std::vector<PathNode>& nodes = world.aiPath->nodes;
      // The path is closed, so the last node is paired with node 0.
      for (size_t i = 0; i < nodes.size(); ++i) {
        const PathNode& a = nodes[i];
        const PathNode& b = nodes[(i + 1) % nodes.size()];
        for (float t : {0.25f, 0.5f, 0.75f}) {
          AiNode p;
          Interpolate(k.nodes[i], k.nodes[(i + 1) % nodes.size()], t, true, &p);
          const float cx = (a.x + (b.x - a.x) * t) / 65536.0f, cy = (a.y + (b.y - a.y) * t) / 65536.0f;
          // The direction (x, y) turned a quarter to the right is (y, -x), the side on which
          // offsets count positive. It is blended between the two nodes in the same way as the
          // centre.
          float lx = a.dir[1] + (b.dir[1] - a.dir[1]) * t, ly = -a.dir[0] - (b.dir[0] - a.dir[0]) * t;
          // A blend of two unit vectors that point in different directions is shorter than 1.
          // Without the division the offset would come out too small.
          const float l = std::sqrt(lx * lx + ly * ly);
          lx /= l, ly /= l;
          // Projects the way from the centre to the car onto the sideways direction. The positions
          // are 16.16 fixed point, hence the division by 65536 to get metres.
          const float offset = (p.x / 65536.0f - cx) * lx + (p.y / 65536.0f - cy) * ly;
          EXPECT_LE(std::fabs(offset) + car->halfWidth, 8.0f) << name << " node " << i << " t " << t;
        }
      }
    }
  }
}

}  // namespace
