// The track choice record of packet 10, the map outline reader and the
// small map's geometry and length text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/texts.h"
#include "support/test_support.h"
#include "world/sites.h"
#include "world/trackselection.h"
#include "world/trackworld.h"
#include "world_fixtures.h"

namespace {

using testsupport::FileImage;

// Positions are 16.16 fixed point, so one metre is 65536 units and 100 m is 6553600.
constexpr int32_t kMetre = 65536;

// Serialises into a buffer of the full record size, so a comparison also covers the zero fill
// behind the site name.
std::vector<uint8_t> Bytes(const TrackSelection& s) {
  std::vector<uint8_t> b(kTrackSelectionBytes);
  s.ToBytes(b.data());
  return b;
}

TEST(TrackSelectionRecord, WireBytesInFieldOrder) {
  TrackSelection s;
  s.SetSite("Kestrel");
  s.config = 4;
  s.reversed = 1;
  s.environment = 2;
  std::vector<uint8_t> expected = {10, 4, 1, 2, 'K', 'e', 's', 't', 'r', 'e', 'l'};
  // The name starts at byte 4 and the rest of the record is zero. For "Kestrel" the name ends at
  // byte 10 and byte 11 is its terminator.
  expected.resize(kTrackSelectionBytes, 0);
  EXPECT_EQ(Bytes(s), expected);
  EXPECT_TRUE(SameTrackSelection(s, TrackSelection::FromBytes(expected.data())));
  // A byte behind the terminator makes another record.
  expected[20] = 'x';
  EXPECT_FALSE(SameTrackSelection(s, TrackSelection::FromBytes(expected.data())));
}

TEST(TrackSelectionRecord, PacketIsTerminatedClampedOrRefused) {
  // Copies the site name without its terminator and relies on the zeroed vector to supply one. An
  // empty name leaves the whole field zero, for a caller to fill itself.
  const auto packet = [](const char* site, uint8_t config, uint8_t reversed, uint8_t environment) {
    std::vector<uint8_t> p(kTrackSelectionBytes, 0);
    p[0] = 10, p[1] = config, p[2] = reversed, p[3] = environment;
    std::memcpy(p.data() + 4, site, std::strlen(site));
    return p;
  };
  // Kestrel: 5 configurations, 3 environments.
  struct Case {
    uint8_t config, reversed, environment;
    uint8_t wantConfig, wantReversed, wantEnvironment;
  };
  // Configurations count from 1 and environments from 0, so with 5 and 3 of them the ranges are 1
  // to 5 and 0 to 2. A configuration of 0 rises to 1 and 9 falls to 5, while a nonzero reversed
  // byte such as 7 becomes 1.
  const Case cases[] = {
      {0, 0, 0, 1, 0, 0}, {5, 1, 2, 5, 1, 2}, {9, 7, 3, 5, 1, 2}, {255, 255, 255, 5, 1, 2}};
  for (const Case& c : cases) {
    TrackSelection s;
    // The packet spells the site in lower case, so this also needs the name lookup to ignore case.
    ASSERT_TRUE(ReadTrackSelectionPacket(packet("kestrel", c.config, c.reversed, c.environment).data(),
                                         kTrackSelectionBytes, &s));
    EXPECT_EQ(s.config, c.wantConfig);
    EXPECT_EQ(s.reversed, c.wantReversed);
    EXPECT_EQ(s.environment, c.wantEnvironment);
  }
  // The 7 is a marker: an unknown site and a packet one byte short must both return false without
  // writing to the output record.
  TrackSelection untouched;
  untouched.config = 7;
  EXPECT_FALSE(ReadTrackSelectionPacket(packet("Nowhere", 1, 0, 0).data(), kTrackSelectionBytes, &untouched));
  EXPECT_FALSE(ReadTrackSelectionPacket(packet("Kestrel", 1, 0, 0).data(), kTrackSelectionBytes - 1, &untouched));
  EXPECT_EQ(untouched.config, 7);
  // A name filling all 32 bytes is cut at byte 35, which names no site here.
  std::vector<uint8_t> full = packet("", 1, 0, 0);
  std::memset(full.data() + 4, 'A', 32);
  TrackSelection cut;
  EXPECT_FALSE(ReadTrackSelectionPacket(full.data(), kTrackSelectionBytes, &cut));
  // Byte 35 of the packet is index 31 of the name, after the 4 leading bytes. FromBytes has to put
  // a zero there even though the packet holds an 'A'.
  EXPECT_EQ(TrackSelection::FromBytes(full.data()).site[31], 0);
}

TEST(TrackSelectionRecord, SiteTableDefaultsAndTheOneRescaledSite) {
  int rescaled = 0;
  for (const TrackSite& site : gTrackSites) {
    EXPECT_GE(site.defaultConfig, 1) << site.name;
    EXPECT_LE(site.defaultConfig, site.configCount) << site.name;
    rescaled += site.rescaled;
    // Compares addresses, not contents, so two sites sharing a short code would fail here for one
    // of them.
    EXPECT_EQ(TrackSite::FindByCode(site.shortCode), &site);
  }
  EXPECT_EQ(rescaled, 1);
  EXPECT_EQ(TrackSite::FindByCode("bl"), &gTrackSites[TrackSite::IndexOf("Blackridge")]);
  EXPECT_EQ(TrackSite::FindByCode("ZZ"), nullptr);
}

// Header hands back a reference to the temporary image, so std::move lets the returned value take
// over its contents before that temporary is destroyed.
FileImage OutlineHeader(int version = 0) { return std::move(FileImage().Header("VTLPTH", version)); }
// Appends one point record of ten 32-bit fields: three fixed-point coordinates, five floats of
// which the first two are the direction, and the two lateral distances. Coordinates go through
// int32_t first because converting a negative float straight to an unsigned type is undefined; -50
// m becomes -3276800 and then its two's complement bits.
FileImage& Point(FileImage& f, float x, float y, float dx, float dy, float l1 = -7, float l2 = 7) {
  f.U32(static_cast<uint32_t>(static_cast<int32_t>(x * kMetre)))
      .U32(static_cast<uint32_t>(static_cast<int32_t>(y * kMetre)))
      .U32(0)
      .F32(dx)
      .F32(dy)
      .F32(0)
      .F32(0)
      .F32(0)
      .F32(l1)
      .F32(l2);
  return f;
}

class MapOutlineFiles : public ::testing::Test {
 protected:
  // Reuses one file name, so a second call in the same test replaces the first image; read an
  // outline before writing the next.
  std::string Write(const FileImage& f) {
    const std::string path = dir_ / "o.pth";
    f.Write(path);
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(MapOutlineFiles, SquareLoopReadsLengthStartAndBounds) {
  FileImage f = OutlineHeader();
  // The point count comes first, then the index of the start point.
  f.U32(4).U32(2);
  Point(f, 0, 0, 1, 0);
  Point(f, 100, 0, 0, 1);
  Point(f, 100, 100, -1, 0);
  Point(f, 0, 100, 0, -1);
  MapOutline o;
  MapOutlineBounds b;
  ASSERT_TRUE(ReadMapOutline(Write(f), o, &b));
  EXPECT_EQ(o.points.size(), 4u);
  EXPECT_EQ(o.start, 2);
  EXPECT_FLOAT_EQ(o.length, 400.0f);  // the loop closed back to the first point
  EXPECT_EQ(b.minX, 0);
  EXPECT_EQ(b.maxX, 100 * kMetre);
  EXPECT_EQ(b.maxY, 100 * kMetre);
  EXPECT_FLOAT_EQ(o.points[1].dir[1], 1.0f);
  EXPECT_FLOAT_EQ(o.points[3].lateral[1], 7.0f);
}

TEST_F(MapOutlineFiles, OnePointHasLengthZero) {
  FileImage f = OutlineHeader();
  f.U32(1).U32(0);
  Point(f, -50, 20, 0, 1);
  MapOutline o;
  MapOutlineBounds b;
  ASSERT_TRUE(ReadMapOutline(Write(f), o, &b));
  EXPECT_EQ(o.length, 0.0f);
  EXPECT_EQ(b.minX, -50 * kMetre);
  EXPECT_EQ(b.maxX, 0);  // the box always holds the origin
}

// The points in most of these images lie 500 m or more from the origin, so a bounds box updated
// before the refusal would show a nonzero maximum.
TEST_F(MapOutlineFiles, RefusalsLeaveNoOutlineAndTheBoundsAsTheyWere) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    FileImage image;
  };
  std::vector<Case> cases;
  {
    FileImage f = OutlineHeader();
    f.U32(0).U32(0);
    cases.push_back({"no points", f});
  }
  {
    FileImage f = OutlineHeader();
    f.U32(static_cast<uint32_t>(-3)).U32(0);
    Point(f, 1, 1, 1, 0);
    cases.push_back({"negative count", f});
  }
  {
    FileImage f = OutlineHeader();
    f.U32(3).U32(0);
    Point(f, 500, 500, 1, 0);
    Point(f, 600, 500, 1, 0);
    cases.push_back({"count beyond the file", f});
  }
  {
    FileImage f = OutlineHeader();
    // At 40 bytes a point this count overflows a 32-bit byte total, so the size check must not be
    // done by a plain 32-bit multiplication.
    f.U32(static_cast<uint32_t>(0x7FFFFFFF)).U32(0);
    Point(f, 500, 500, 1, 0);
    cases.push_back({"huge count", f});
  }
  {
    FileImage f = OutlineHeader();
    f.U32(2).U32(0);
    Point(f, 500, 500, 1, 0);
    // The first point is valid and the second is not, which checks that a failure part way through
    // also discards the points already read.
    Point(f, 600, 500, nan, 0);
    cases.push_back({"direction no number", f});
  }
  {
    FileImage f = OutlineHeader();
    f.U32(2).U32(0);
    Point(f, 500, 500, 1, 0);
    Point(f, 600, 500, 1, 0, -7, inf);
    cases.push_back({"lateral infinite", f});
  }
  {
    FileImage f = OutlineHeader(1);
    f.U32(1).U32(0);
    Point(f, 500, 500, 1, 0);
    cases.push_back({"later version", f});
  }
  {
    FileImage f;
    f.Header("VTLPTX", 0).U32(1).U32(0);
    Point(f, 500, 500, 1, 0);
    cases.push_back({"wrong magic", f});
  }
  for (const Case& c : cases) {
    MapOutline o;
    MapOutlineBounds b;
    EXPECT_FALSE(ReadMapOutline(Write(c.image), o, &b)) << c.what;
    EXPECT_TRUE(o.Empty()) << c.what;
    EXPECT_EQ(b.maxX, 0) << c.what;
    EXPECT_EQ(b.maxY, 0) << c.what;
  }
  MapOutline missing;
  EXPECT_FALSE(ReadMapOutline(dir_ / "none.pth", missing, nullptr));
}

TEST(MapGeometry, ProjectionKeepsScaleWestEdgeAndCentre) {
  MapOutlineBounds east;  // the whole track east of the origin
  east.Add(0, -100 * kMetre);
  // The box now spans -100 m to 188 m in y, so its middle is 44 m, the height projected below.
  east.Add(800 * kMetre, 188 * kMetre);
  const MapProjection m = MakeMapProjection(east, 4.0f / 3.0f);
  float x, y, x2, y2;
  m.Project(0, 44 * kMetre, &x, &y);
  // The origin sits 600 m right of x = -0.7; the box's middle is y = 0.1.
  EXPECT_NEAR(x, -0.7f + 600.0f / 288.0f * 0.2f * 0.75f, 1e-5f);
  EXPECT_NEAR(y, 0.1f, 1e-6f);
  // 288 m north is 0.2 units up; 288 m east 0.2 / aspect to the right.
  m.Project(288 * kMetre, 44 * kMetre + 288 * kMetre, &x2, &y2);
  // Screen y grows downwards, so going north lowers it.
  EXPECT_NEAR(y2 - y, -0.2f, 1e-5f);
  EXPECT_NEAR(x2 - x, 0.15f, 1e-5f);

  MapOutlineBounds west = east;
  west.Add(-1000 * kMetre, 0);  // more than 600 m west: that edge at -0.7
  const MapProjection w = MakeMapProjection(west, 4.0f / 3.0f);
  // Only x is checked here: the western edge itself must land on -0.7.
  w.Project(-1000 * kMetre, 0, &x, &y);
  EXPECT_NEAR(x, -0.7f, 1e-6f);
}

TEST(MapGeometry, BandIsFortyMetresAboutAThirdOfTheLateralSum) {
  struct Case {
    float dx, dy, l1, l2;
    int32_t first[2], second[2], centre[2];
  };
  const int32_t x = 10 * kMetre, y = 5 * kMetre;
  const Case cases[] = {
      // Eastward: L points south (0, -1); centred edges give c = 0.
      {1, 0, -7, 7, {x, y + 20 * kMetre}, {x, y - 20 * kMetre}, {x, y}},
      // Northward: L = (1, 0); c = round(6 x 21823) = 130938.
      {0, 1, 0, 6, {x + 130938 - 20 * kMetre, y}, {x + 130938 + 20 * kMetre, y}, {x + 130938, y}},
  };
  for (const Case& c : cases) {
    MapOutlinePoint p;
    p.x = x, p.y = y;
    p.dir[0] = c.dx, p.dir[1] = c.dy;
    p.lateral[0] = c.l1, p.lateral[1] = c.l2;
    // The centre is the point moved by c along L, and the band's sides lie 20 m from it: first
    // against L, second along it. Heading east, L is (0, -1), so first has the larger y. Heading
    // north with laterals 0 and 6, c is 130938 units, just under 2 m.
    const MapBandPoint b = MakeMapBandPoint(p);
    EXPECT_EQ(b.first[0], c.first[0]);
    EXPECT_EQ(b.first[1], c.first[1]);
    EXPECT_EQ(b.second[0], c.second[0]);
    EXPECT_EQ(b.second[1], c.second[1]);
    EXPECT_EQ(b.centre[0], c.centre[0]);
    EXPECT_EQ(b.centre[1], c.centre[1]);
  }
  MapOutlinePoint north;
  north.dir[1] = 1;
  EXPECT_FLOAT_EQ(MapStartArrowAngle(north, false), 0.0f);
  // Driving the track reversed turns the arrow by half a circle.
  EXPECT_NEAR(MapStartArrowAngle(north, true), 3.14159265f, 1e-6f);
}

TEST(MapGeometry, LengthTextInKilometresOrMilesBothWordOrders) {
  // The expected strings hold literal words, so the texts are reset before anything is formatted.
  ResetTexts();
  struct Case {
    bool metric, nounFirst;
    const char* text;
  };
  // 3500 m is 3.5 km, and divided by 1609.344 it is 2.17 miles, shown as 2.2.
  const Case cases[] = {{true, false, "3.5 km circuit"},
                        {false, false, "2.2 mile circuit"},
                        {true, true, "circuit : 3.5 km"},
                        {false, true, "circuit : 2.2 mile"}};
  for (const Case& c : cases) {
    char text[64];
    FormatMapLength(text, sizeof text, 3500.0f, c.metric, c.nounFirst);
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace

namespace {

// The kit's outlines follow each race path in driving order from its lap
// line, the road edges as their lateral distances.
TEST(SampleMapOutlines, FollowTheRacePathFromTheLapLine) {
  // Must be in place before the world is opened and stay alive through the loop, since the outline
  // path is built from just a short code and a configuration number.
  testsupport::ScopedCwd cwd(testsupport::SampleFolder());
  TrackWorld world;
  ASSERT_TRUE(worldfix::OpenSampleWorld(world)) << world.errorLine;
  const TrackSite& site = gTrackSites[0];
  int checked = 0;
  for (int32_t c = 1; c <= site.configCount; ++c) {
    MapOutline o;
    const bool read = ReadMapOutline(MapOutlinePath(site.shortCode, c), o, nullptr);
    // Checks the site table both ways: a flagged configuration must have a readable outline, and
    // an unflagged one must have none.
    EXPECT_EQ(read, site.mapOutline[c - 1] != 0) << c;
    if (!read) continue;
    // Selects the forward direction, because the outline's points are compared index by index with
    // the path's nodes.
    world.SelectConfig(c, 0);
    const TrackPath* path = world.currentPath;
    ASSERT_NE(path, nullptr);
    // These assertions stop the test before unchecked indexing: the loop below uses the outline's
    // size to index the nodes, and a negative checkpoint node would turn into a huge size_t.
    ASSERT_EQ(o.points.size(), path->nodes.size()) << c;
    ASSERT_GE(path->checkpointNodes[0], 0) << c;
    const PathNode& line = path->nodes[static_cast<size_t>(path->checkpointNodes[0])];
    const MapOutlinePoint& start = o.points[static_cast<size_t>(o.start)];
    EXPECT_EQ(start.x, line.x) << c;
    EXPECT_EQ(start.y, line.y) << c;
    for (size_t i = 0; i < o.points.size(); ++i) {
      EXPECT_EQ(o.points[i].x, path->nodes[i].x);
      EXPECT_FLOAT_EQ(o.points[i].lateral[0], path->nodes[i].leftEdge);
      EXPECT_FLOAT_EQ(o.points[i].lateral[1], path->nodes[i].rightEdge);
    }
    ++checked;
  }
  // Without this count the test would also pass if no outline had been read at all.
  EXPECT_EQ(checked, 2);
}

}  // namespace
