// Driving surfaces between profile strips: heights and normals of flat,
// ramp and banked surfaces, the edge tests, solid flags, extents, plan
// angles, levels, checkpoints and bumps; the strips' accessors and joins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "world/world_fixtures.h"

namespace {

using namespace worldfix;

// Turns a 16.16 fixed-point length into metres. The division is done in float, so long values
// round, and the checks through it allow a tolerance.
float M(int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

// The strips' heights are chosen so that the answers can be worked out by hand. The ramp climbs
// 0.2 per metre, so its normal is (-0.2, 0, 1) divided by sqrt(1.04). The bank climbs 1 m in 8, so
// its normal is (0, -0.125, 1) divided by sqrt(1.015625).
TEST(CurveSurface, HeightAndNormalOfFlatRampAndBankedSurfaces) {
  struct Case {
    const char* name;
    // The heights of the edge at y = 0 and of the one at y = 8, each listed from x = 0 to x = 10.
    // Between the edges the height is expected to run evenly: a quarter of the way across the
    // bank, at y = 2, it is 0.25 m.
    std::vector<float> height0, height1;
    float x, y;
    float z;
    Vec3 normal;
  } cases[] = {
      {"flat", {0, 0}, {0, 0}, 5, 4, 0.0f, {0, 0, 1}},
      {"flat near a corner", {0, 0}, {0, 0}, 0.5f, 7.5f, 0.0f, {0, 0, 1}},
      // Rising 2 m over 10 m along x.
      {"ramp", {0, 2}, {0, 2}, 5, 4, 1.0f, {-0.196116f, 0, 0.980581f}},
      {"ramp high end", {0, 2}, {0, 2}, 9, 1, 1.8f, {-0.196116f, 0, 0.980581f}},
      // Edge 1 raised 1 m over the 8 m across.
      {"banked middle", {0, 0}, {1, 1}, 5, 4, 0.5f, {0, -0.124035f, 0.992278f}},
      {"banked quarter", {0, 0}, {1, 1}, 3, 2, 0.25f, {0, -0.124035f, 0.992278f}},
  };
  for (const Case& c : cases) {
    TrackWorld world;
    SurfaceSpec spec;
    spec.height0 = c.height0;
    spec.height1 = c.height1;
    CurveObject& curve = AddSurface(world, spec);
    PlaceObjects(world);
    int32_t result = 0;
    // The probe must end 1 m below the expected height, not at a fixed z, because the check of t
    // relies on that depth. t runs from 0 at the segment's end to 65536 at its start, so 1 m of 3
    // m gives 65536 / 3.
    const ContactHit hit = Probe(curve, c.x, c.y, c.z - 1.0f, &result);
    ASSERT_EQ(result, 1) << c.name;
    EXPECT_NEAR(M(hit.point.z), c.z, 0.002f) << c.name;
    EXPECT_NEAR(M(hit.point.x), c.x, 0.001f) << c.name;
    EXPECT_NEAR(hit.t, 65536 / 3, 200) << c.name;  // a third of the way down the 3 m segment
    EXPECT_NEAR(hit.normal.x, c.normal.x, 0.001f) << c.name;
    EXPECT_NEAR(hit.normal.y, c.normal.y, 0.001f) << c.name;
    EXPECT_NEAR(hit.normal.z, c.normal.z, 0.001f) << c.name;
    EXPECT_EQ(hit.surface, &world.surfaces.surfaces[0]) << c.name;
    EXPECT_EQ(hit.body, nullptr) << c.name;
  }
}

TEST(CurveSurface, PointsJustOutsideAnEdgeAreRefusedButQueriedWithAMargin) {
  TrackWorld world;
  CurveObject& curve = AddSurface(world, SurfaceSpec{});
  PlaceObjects(world);
  for (float y : {-0.02f, 8.02f}) {
    // Starts at 1 so that a refusal has to be written; a result left untouched would fail the
    // check.
    int32_t result = 1;
    Probe(curve, 5, y, -1, &result);
    EXPECT_EQ(result, 0) << y;
    // A query 2 cm outside the edge still holds from 2 m above, but not at the surface's own
    // height. The margin has an end too: 3 m outside, at y = 11, the query below is refused.
    EXPECT_TRUE(curve.Query(Fx(5), Fx(y), Fx(2.0f))) << y;
    EXPECT_FALSE(curve.Query(Fx(5), Fx(y), 0)) << y;
  }
  EXPECT_FALSE(curve.Query(Fx(5), Fx(11.0f), Fx(2.0f)));
  // Just inside is hit; a segment that ends above the surface is not.
  int32_t result = 0;
  Probe(curve, 5, 0.01f, -1, &result);
  EXPECT_EQ(result, 1);
  Probe(curve, 5, 4, 0.5f, &result);
  EXPECT_EQ(result, 0);
}

// A hit needs a start above the surface, an end below it and enough downward travel. The slanted
// case starts at (4, 3.5, 0.5) and crosses at z = 0, halfway along.
TEST(CurveSurface, OnlySegmentsThatCrossDownwardsThroughTheSurfaceHit) {
  TrackWorld world;
  CurveObject& curve = AddSurface(world, SurfaceSpec{});
  PlaceObjects(world);
  struct Case {
    const char* name;
    // p is the end of the segment, not its start. In the nearly level case p.z is -0.001 and v.z
    // is -0.0039, so it does pass from 0.0029 above to 0.001 below, and is refused only for its
    // small approach.
    Vec3 p, v;  // the segment runs from p - v to p
    int32_t hit;
  } cases[] = {
      {"down through", {5, 4, -0.5f}, {0, 0, -1}, 1},
      {"slanted down through", {5, 4, -0.5f}, {1, 0.5f, -1}, 1},
      {"up from below", {5, 4, 0.5f}, {0, 0, 1}, 0},
      {"wholly below", {5, 4, -0.5f}, {0, 0, -0.4f}, 0},
      {"wholly above", {5, 4, 0.6f}, {0, 0, -0.5f}, 0},
      {"level under the surface", {5, 4, -0.1f}, {2, 0, 0}, 0},
      {"nearly level (approach of 256 units or less)", {5, 4, -0.001f}, {3, 0, -0.0039f}, 0},
  };
  for (const Case& c : cases) {
    ContactHit hit;
    // Intersect compares a new crossing with the t already stored, so a hit left from an earlier
    // case could hide the next one.
    hit.Clear();
    const int32_t got = curve.Intersect({Fx(c.p.x), Fx(c.p.y), Fx(c.p.z)}, {Fx(c.v.x), Fx(c.v.y), Fx(c.v.z)}, hit,
                                        nullptr, nullptr, nullptr);
    EXPECT_EQ(got, c.hit) << c.name;
    if (c.hit) {
      EXPECT_NEAR(M(hit.point.z), 0.0f, 0.002f) << c.name;
    }
  }
}

TEST(CurveSurface, ABandThatIsNotSolidIsNeverHit) {
  TrackWorld world;
  SurfaceSpec spec;
  spec.along = {0, 5, 10};
  spec.height0 = spec.height1 = {0, 0, 0};
  spec.kinds = {2, 2, 2};
  // One flag for the band between two neighbouring cross-sections, so three positions along need
  // two flags: x from 0 to 5 is solid, 5 to 10 is not.
  spec.solid = {1, 0};
  CurveObject& curve = AddSurface(world, spec);
  PlaceObjects(world);
  int32_t result = 0;
  for (float x : {6.0f, 8.0f, 9.9f}) {
    const ContactHit hit = Probe(curve, x, 4, -1, &result);
    EXPECT_EQ(result, 0) << x;
    EXPECT_EQ(hit.t, 0) << x;
  }
  Probe(curve, 2, 4, -1, &result);
  EXPECT_EQ(result, 1);
  // Only a crossing nearer the segment's start replaces a stored one.
  ContactHit hit;
  hit.Clear();
  // The crossing tried next lies 1 m up from the end of a 3 m segment, so its t is about 21845.
  // The stored 60000 is nearer the start, hence the call returns 0 and the record stays as it was.
  hit.t = 60000;
  EXPECT_EQ(curve.Intersect({Fx(2), Fx(4), Fx(-1)}, {0, 0, Fx(-3)}, hit, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(hit.t, 60000);
}

// Kind 2 closes an end and kind 1 leaves it open. Both ends get the same kind, so the open surface
// runs from -1 to 11: the corners stand at 11 while the whole span is 12.
TEST(CurveSurface, WithoutClosingCrossSectionsTheSurfaceReachesAMetreFurther) {
  for (uint8_t kind : {uint8_t{2}, uint8_t{1}}) {
    TrackWorld world;
    SurfaceSpec spec;
    spec.kinds = {kind, kind};
    CurveObject& curve = AddSurface(world, spec);
    PlaceObjects(world);
    const float reach = kind == 2 ? 10.0f : 11.0f;
    // Both ends are as wide: the high end is the reference.
    EXPECT_NEAR(M(curve.cornerA.x), reach, 0.001f) << int{kind};
    EXPECT_NEAR(M(curve.cornerB.x), reach, 0.001f) << int{kind};
    EXPECT_NEAR(M(curve.cornerB.y), 8.0f, 0.001f) << int{kind};
    EXPECT_NEAR(M(curve.span0.x), kind == 2 ? 10.0f : 12.0f, 0.001f);
  }
}

TEST(CurveSurface, PlanAnglesAreClampedToThe0_46PiLimit) {
  // Builds a fresh world for each angle. The lambda returns the plan curve by value, which matters
  // because the surface it is read from goes away with the local world.
  auto planOf = [](float angle) {
    TrackWorld world;
    SurfaceSpec spec;
    spec.kinds = {0, 0};
    spec.planAngle = angle;
    CurveObject& curve = AddSurface(world, spec);
    PlaceObjects(world);
    return curve.curves[0].plan;
  };
  // 1.4451327 is 0.46 x pi, so an angle of 2.0 must give exactly the same coefficients. The
  // comparison with the straight curve shows that the angle has an effect at all.
  const CubicSegment wide = planOf(2.0f), limit = planOf(1.4451327f), straight = planOf(0.0f);
  EXPECT_EQ(wide.a, limit.a);
  EXPECT_EQ(wide.b, limit.b);
  EXPECT_EQ(wide.c, limit.c);
  EXPECT_NE(wide.c, straight.c);
  EXPECT_EQ(straight.a, 0);
  EXPECT_EQ(straight.c, 0);
}

TEST(CurveSurface, EdgeOneCanTakeEdgeZerosPoints) {
  TrackWorld world;
  SurfaceSpec spec;
  spec.height0 = {0.5f, 0.5f};
  CurveObject& curve = AddSurface(world, spec);
  // Bit 2 asks for edge 1 to be a copy of edge 0. Heading and points are both taken over, so edge
  // 0 has to be complete before PlaceObjects runs.
  curve.flags |= 2;
  auto& e0 = static_cast<StripObject&>(*world.objects[0]);
  auto& e1 = static_cast<StripObject&>(*world.objects[1]);
  e0.heading = 0.25f;
  PlaceObjects(world);
  EXPECT_EQ(curve.flags & 2, 2);
  EXPECT_FLOAT_EQ(e1.heading, 0.25f);
  EXPECT_EQ(e1.points[1].height, Fx(0.5f));
  // A joined edge 1 keeps its own points and the bit is cleared.
  TrackWorld other;
  CurveObject& joinedCurve = AddSurface(other, SurfaceSpec{});
  joinedCurve.flags |= 2;
  // Flag 1 marks a strip as joined: its points come from other strips, so a copy from edge 0 must
  // not overwrite them.
  static_cast<StripObject&>(*other.objects[1]).flags |= 1;
  other.LinkCurveObjects();
  joinedCurve.Prepare();
  EXPECT_EQ(joinedCurve.flags & 2, 0);
}

// In these cases the finest level has the largest power of two that fits the 10 m length divided
// by segmentLength, and at least one segment: 10 / 4 gives 2, 10 / 2 gives 4, 10 / 1 gives 8.
// Later levels are coarser, and a segmentLength of 0 gives a single segment.
TEST(CurveSurface, LevelsBoundsAndRadius) {
  struct Case {
    float segmentLength;
    int levels;
    uint16_t segments[3];
  } cases[] = {{20.0f, 1, {1}}, {4.0f, 1, {2}}, {2.0f, 2, {4, 1}}, {1.0f, 3, {8, 4, 2}}, {0.0f, 1, {1}}};
  for (const Case& c : cases) {
    TrackWorld world;
    SurfaceSpec spec;
    spec.height0 = spec.height1 = {0, 2};
    CurveObject& curve = AddSurface(world, spec);
    curve.segmentLength = c.segmentLength;
    PlaceObjects(world);
    ASSERT_EQ(curve.levelCount, c.levels) << c.segmentLength;
    for (int i = 0; i < c.levels; ++i) EXPECT_EQ(curve.levels[i].segments, c.segments[i]) << c.segmentLength;
    EXPECT_EQ(curve.levels[0].flagWord, 1);
    EXPECT_NEAR(M(curve.minX), 0.0f, 0.001f);
    EXPECT_NEAR(M(curve.maxX), 10.0f, 0.001f);
    EXPECT_NEAR(M(curve.maxY), 8.0f, 0.001f);
    EXPECT_NEAR(M(curve.highestZ), 2.0f, 0.001f);
    EXPECT_NEAR(M(curve.centre[2]), 1.0f, 0.001f);
    // The radius is half the diagonal of the 10 x 8 x 2 m bounding box, from half sizes 5, 4 and
    // 1.
    EXPECT_NEAR(M(curve.radius), std::sqrt(25.0f + 16.0f + 1.0f), 0.002f);
  }
}

TEST(CurveSurface, CheckpointsAreReportedOnlyForTheQueriedConfigurations) {
  TrackWorld world;
  SurfaceSpec first;
  first.checkpoint = 1;
  // Bit 1 stands for configuration 1, and it is set in both 16-bit halves of the mask.
  first.checkpointMask = 0x00020002u;
  CurveObject& one = AddSurface(world, first);
  SurfaceSpec third = first;
  third.checkpoint = 3;
  third.checkpointMask = 0x00040004u;  // configuration 2
  AddSurface(world, third, 0, 20);
  PlaceObjects(world);
  EXPECT_EQ(world.checkpointCount, 1);
  world.reversed = 1;  // the forward bit counts in reverse too
  world.CountCheckpoints();
  EXPECT_EQ(world.checkpointCount, 1);
  world.currentConfig = 2;
  world.CountCheckpoints();
  // The count is the highest checkpoint number among the matching surfaces, not how many match: in
  // configuration 2 only the second surface matches, and its number is 3.
  EXPECT_EQ(world.checkpointCount, 3);

  EXPECT_EQ(Probe(one, 5, 4, -1).extra, 0);
  // The query mask is a global that Probe does not take as an argument. A surface reports its
  // number only when the two masks share a bit, and the mask is put back to 0 at the end because
  // later tests share it.
  gCheckpointQueryMask = 2;
  EXPECT_EQ(Probe(one, 5, 4, -1).extra, 1);
  gCheckpointQueryMask = 4;
  EXPECT_EQ(Probe(one, 5, 4, -1).extra, 0);
  gCheckpointQueryMask = 0;
}

TEST(CurveSurface, TheBumpMapAndItsTable) {
  TrackWorld world;
  world.MakeBumpMap();
  // The table holds one period of a raised cosine over 256 entries, round((1 - cos(2 pi i / 256))
  // x 32), so it runs from 0 to 64 at the middle and back.
  const int8_t table[] = {world.bumps.table[0], world.bumps.table[64], world.bumps.table[128],
                          world.bumps.table[192], world.bumps.table[32]};
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 32);
  EXPECT_EQ(table[2], 64);
  EXPECT_EQ(table[3], 32);
  EXPECT_EQ(table[4], 9);  // round((1 - cos(pi / 4)) x 32)
  int lowest = 0, highest = 0, nonZero = 0;
  for (int8_t v : world.bumps.texels) {
    lowest = std::min<int>(lowest, v);
    highest = std::max<int>(highest, v);
    nonZero += v != 0;
  }
  EXPECT_GE(lowest, -32);
  EXPECT_LE(highest, 32);
  EXPECT_LT(lowest, 0);
  EXPECT_GT(highest, 0);
  EXPECT_GT(nonZero, 256 * 256 / 4);
  // The map tiles: the seed alone decides it, and another seed gives another map.
  TrackWorld again;
  again.MakeBumpMap();
  EXPECT_EQ(std::memcmp(world.bumps.texels, again.bumps.texels, sizeof world.bumps.texels), 0);
  again.bumpSeed = 1;
  again.MakeBumpMap();
  EXPECT_NE(std::memcmp(world.bumps.texels, again.bumps.texels, sizeof world.bumps.texels), 0);
}

// word, weight and bump carry a wheel's state from one call to the next, so the order of the three
// calls matters. The new bump is the old one times the weight plus the surface's own times the
// rest: the last call mixes 6400 with 0 at half weight and gets 3200.
TEST(CurveSurface, AWheelTakesTheTriangleBumpOfItsSurface) {
  TrackWorld world;
  SurfaceSpec spec;
  // Kind 1, amplitude 100, shift 16: (32768 + 8 m) >> 16 = 8 bumps across.
  spec.surfaceSpare = WorldSurface::PackSpare(1, 100, 16, 2);
  CurveObject& curve = AddSurface(world, spec);
  PlaceObjects(world);
  auto wheel = [&](float y, uint32_t& word, int32_t& weight, int32_t& bump) {
    ContactHit hit;
    hit.Clear();
    return curve.Intersect({Fx(5), Fx(y), Fx(-1)}, {0, 0, Fx(-3)}, hit, &word, &weight, &bump);
  };
  uint32_t word = 0;
  int32_t weight = 0, bump = 0;
  // A new surface: the word and a full weight are taken, the bump stays.
  ASSERT_EQ(wheel(4.5f, word, weight, bump), 1);
  EXPECT_EQ(word, spec.surfaceSpare);
  EXPECT_EQ(weight, 65536);
  EXPECT_EQ(bump, 0);
  // With the weight decayed to 0 the bump is the surface's: half a period
  // from a bump's foot (s = 9/16) is its top, 32768 x 128 x 100 >> 16.
  weight = 0;
  ASSERT_EQ(wheel(4.5f, word, weight, bump), 1);
  EXPECT_NEAR(bump, 6400, 20);
  // At a foot (s = 1/2) it is 0; with half the weight it goes half way.
  weight = 32768;
  ASSERT_EQ(wheel(4.0f, word, weight, bump), 1);
  EXPECT_NEAR(bump, 3200, 20);
}

// ---------------------------------------------------------------------------
// Strips

StripObject FiveStrip() {
  StripObject s(0, 0);
  for (int i = 0; i < 5; ++i) {
    StripPointRecord p;
    p.along = Fx(static_cast<float>(i));
    p.height = Fx(static_cast<float>(10 + i));
    p.slope = 0.1f * static_cast<float>(i);
    p.planAngle = 0.5f * static_cast<float>(i);
    s.points.push_back(p);
  }
  return s;
}

TEST(StripEdges, BackwardsAccessorsCountFromTheFarEndAndNegate) {
  // The first argument of the accessors is the direction, 0 for backwards and 1 for forwards.
  // Walking backwards changes the sign of positions and slopes; heights and plan angles are only
  // taken from the other end.
  const StripObject s = FiveStrip();
  EXPECT_EQ(s.PointAlong(0, 0), -Fx(4));
  EXPECT_FLOAT_EQ(s.PointSlope(0, 0), -0.4f);
  EXPECT_EQ(s.PointHeight(0, 0), Fx(14));
  EXPECT_FLOAT_EQ(s.PointAngle(0, 0), 2.0f);
  EXPECT_EQ(s.PointAlong(1, 0), 0);
  EXPECT_EQ(s.PointAlong(1, 4), Fx(4));
  // Outside the list: nothing read.
  EXPECT_EQ(s.PointAlong(1, 5), 0);
  EXPECT_EQ(s.PointHeight(0, -1), 0);
}

TEST(StripEdges, PinnedPointsMoveToTheEndsOfTheStrip) {
  StripObject s(Fx(3), Fx(1));
  for (float a : {0.0f, 4.0f, 6.0f, 10.0f}) {
    StripPointRecord p;
    p.along = Fx(a);
    s.points.push_back(p);
  }
  // Id 1 pins a point to the position of the first point and id 2 to that of the last, so 4
  // becomes 0 and 6 becomes 10.
  s.points[1].id = 1;
  s.points[2].id = 2;
  s.Prepare();
  EXPECT_EQ(s.points[1].along, 0);
  EXPECT_EQ(s.points[2].along, Fx(10));
  EXPECT_EQ(s.minX, Fx(3));
  EXPECT_EQ(s.maxY, Fx(1));
  // The radius stays 0 although the strip is 10 m long: its points do not count towards its
  // extent.
  EXPECT_EQ(s.radius, 0);
  FixedVec3 w;
  s.PointWorld(1, 3, w);
  EXPECT_EQ(w.x, Fx(13));
  EXPECT_EQ(w.y, Fx(1));
}

// Both sources run along +y and carry id 5 on their last point, at (0, 2, 2) and (10, 2, 12). The
// joined strip is placed midway at (5, 2), heads from the first to the second, and has its two
// ends 5 m to either side.
TEST(StripEdges, AJoinedStripSpansBetweenItsSources) {
  TrackWorld world;
  for (int k = 0; k < 2; ++k) {
    auto src = std::make_unique<StripObject>(Fx(k ? 10.0f : 0.0f), 0);
    src->heading = 1.5707963f;  // along +y
    for (int i = 0; i < 3; ++i) {
      StripPointRecord p;
      p.along = Fx(static_cast<float>(i));
      p.height = Fx(static_cast<float>(k * 10 + i));
      p.id = static_cast<uint8_t>(i == 2 ? 5 : 0);
      src->points.push_back(p);
    }
    world.objects.push_back(std::move(src));
  }
  auto joined = std::make_unique<StripObject>(0, 0);
  joined->flags = 1;
  // The ids pick the point within each source, and sourceObject gives the sources' places in
  // world.objects, so the sources must be stored first in this order.
  joined->joinId[0] = joined->joinId[1] = 5;
  joined->sourceObject[0] = 0;
  joined->sourceObject[1] = 1;
  joined->points.resize(2);
  // Taken before the move: moving the unique_ptr leaves the strip at the same address, so the
  // reference stays valid.
  StripObject& j = *joined;
  world.objects.push_back(std::move(joined));
  world.LinkCurveObjects();
  j.Prepare();
  EXPECT_EQ(j.x, Fx(5));
  EXPECT_EQ(j.y, Fx(2));
  EXPECT_NEAR(j.heading, 0.0f, 1e-6f);
  EXPECT_EQ(j.points[0].along, -Fx(5));
  EXPECT_EQ(j.points[1].along, Fx(5));
  EXPECT_EQ(j.points[1].height, Fx(12));
  FixedVec3 w;
  j.PointWorld(1, 1, w);
  EXPECT_EQ(w.x, Fx(10));
  EXPECT_EQ(w.y, Fx(2));
  EXPECT_EQ(w.z, Fx(12));
}

}  // namespace
