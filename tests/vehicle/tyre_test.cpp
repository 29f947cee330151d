// The tyre shape and its tables, the wheel record's life cycle and the
// suspension kinematics of the six suspension types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/datafile.h"
#include "support/test_support.h"
#include "tyre_rig.h"
#include "vehicle/bodymath.h"
#include "vehicle/carparts.h"
#include "vehicle/tyre.h"
#include "vehicle/wheel.h"

namespace {

using tyrerig::MakeShape;
using tyrerig::MakeWheel;

// --- Shape -------------------------------------------------------------------

TEST(TyreShape, ReadTakesSixteenValuesAndDropsTwo) {
  testsupport::FileImage img;
  // Sixteen values of four bytes each, in file order. The 99 after the caster angle and the 77
  // after the track width are the two that reach no field; if Read skipped neither, the 99 would
  // turn up as the steering inclination.
  img.Header("VTLCAR", 1).F32(0.2f).F32(0.5f).F32(0.2f).F32(0.18f).U32(4).F32(0.12f).F32(0.1f).F32(99.0f);
  img.F32(0.2f).F32(-0.02f).F32(0.05f).F32(1.5f).F32(77.0f).F32(0.35f).F32(0.3f).F32(0.12f);
  DataFile f;
  int32_t v = 0;
  f.OpenMemory(img.b.data(), img.b.size(), v);
  TyreShape s;
  s.Read(f, v);
  // The two dropped values have to be consumed as well, or whatever is read after the shape would
  // start at the wrong offset.
  EXPECT_EQ(f.BytesLeft(), 0u);
  EXPECT_FLOAT_EQ(s.treadWidth, 0.2f);
  EXPECT_FLOAT_EQ(s.rimWidth, 0.18f);
  EXPECT_EQ(s.suspensionType, 4u);
  EXPECT_FLOAT_EQ(s.casterAngle, 0.1f);
  EXPECT_FLOAT_EQ(s.steeringInclination, 0.2f);
  EXPECT_FLOAT_EQ(s.camberBase, -0.02f);
  EXPECT_FLOAT_EQ(s.hubOffset, 0.05f);
  EXPECT_FLOAT_EQ(s.trackWidth, 1.5f);
  EXPECT_FLOAT_EQ(s.arm1Length, 0.35f);
  EXPECT_FLOAT_EQ(s.arm2Length, 0.3f);
  EXPECT_FLOAT_EQ(s.uprightHalfLength, 0.12f);
  EXPECT_EQ(s.wheelMesh, nullptr);
}

// Compares the flat profile, on a plain rim, with the round one. The plain rim's 16 points and 12
// edges are the sizes the mesh rim tests further down count from.
TEST(TyreShape, FlatAndRoundProfiles) {
  tyrerig::InitTables();
  TyreShape flat, round;
  MakeShape(flat, 3);
  EXPECT_NEAR(flat.radius, 0.3f, 1e-6f);
  EXPECT_NEAR(flat.profileRadius, 0.1908f, 1e-4f);
  // The profile radius is that of the circle through the tread centre and
  // both shoulder edges (points 3/4 at the tread radius, 2 and 5 at the shoulders).
  const float cy = flat.radius - flat.profileRadius;
  // The circle's centre lies on the y axis, one profile radius below the crown: 0.3 - 0.1908 =
  // 0.1092. The distance from there to the shoulder must give the profile radius again.
  const TyrePoint& shoulder = flat.points[9];
  EXPECT_NEAR(std::hypot(shoulder.x, shoulder.y - cy), flat.profileRadius, 2e-3f);
  EXPECT_EQ(flat.pointCount, 16u);
  EXPECT_EQ(flat.edgeCount, 12u);
  // Edge 11 is the last edge and belongs to the rim, running from point 13 back to point 12. A rim
  // outline from mesh data takes the edges from this index on.
  EXPECT_EQ(flat.edges[11].a, 13);
  EXPECT_EQ(flat.edges[11].b, 12);
  // The flat shoulder normals are merged.
  EXPECT_FLOAT_EQ(flat.points[8].nx, flat.points[14].nx);
  EXPECT_FLOAT_EQ(flat.points[9].ny, flat.points[15].ny);
  // A merged normal has to be brought back to length 1: the mean of two unit normals at right
  // angles, for example, is only 0.707 long.
  EXPECT_NEAR(std::hypot(flat.points[8].nx, flat.points[8].ny), 1.0f, 1e-5f);

  round.treadWidth = 0.2f;
  round.aspectRatio = 0.5f;
  round.rimRadius = 0.2f;
  round.rimWidth = 0.2f;
  WheelMeshData none;
  round.Build(0.0f, 0, none, kRimPlain, true, false);
  EXPECT_EQ(round.profileKind, kProfileRound);
  // The half width 0.1 times the root of 2. A chord of 0.2 on a circle of radius 0.1414 spans a
  // quarter turn, so the tread is a 90 degree arc.
  EXPECT_NEAR(round.profileRadius, 0.1f * 1.4142f, 1e-6f);
  EXPECT_EQ(round.points[8].neighbours[0], 1);
  // The second entry names point 8 itself, so of these two entries only the first leads to another
  // point.
  EXPECT_EQ(round.points[8].neighbours[1], 8);
  // Derived values.
  EXPECT_NEAR(flat.treadDamping, std::sqrt(0.3f * 0.2f) * 3000.0f, 1e-2f);
  // The bounding radius is kept in 16.16 fixed point and reaches the outer edge of the tread, not
  // just its centre: half width 0.1 and radius 0.3 give 0.3162, times 65536 = 20724.
  EXPECT_EQ(flat.boundingRadius, RoundToInt(std::sqrt(0.1f * 0.1f + 0.09f) * 65536.0f));
  EXPECT_NEAR(static_cast<float>(flat.detailDistance), 0.2f * 32768.0f / 0.57735026f, 1.0f);
}

TEST(TyreShape, TextureRows) {
  tyrerig::InitTables();
  struct Case {
    uint32_t type;
    bool class10;
    float vt;
  };
  // A row is 0.125 high. Types 4 and 7 take type / 8 (0.5 and 0.875), while 0 and 3 share the row
  // at 0. The last flag puts type 2 into the row at 0.125 and leaves type 7 where it is.
  const Case cases[] = {{0, false, 0.0f}, {3, false, 0.0f}, {2, true, 0.125f},
                        {4, false, 0.5f}, {7, false, 0.875f}, {7, true, 0.875f}};
  for (const Case& c : cases) {
    TyreShape s;
    s.treadWidth = 0.2f;
    s.aspectRatio = 0.5f;
    s.rimRadius = 0.2f;
    s.rimWidth = 0.2f;
    s.tyreType = c.type;
    WheelMeshData none;
    s.Build(0.0f, 0, none, kRimPlain, false, c.class10);
    // Point 14 lies on the start of the row and point 3 lies 0.045 further in, so both stay within
    // the row's 0.125.
    EXPECT_FLOAT_EQ(s.points[14].v, c.vt) << c.type;
    EXPECT_FLOAT_EQ(s.points[3].v, c.vt + 0.045f) << c.type;
  }
}

// Mesh data with pairs 2 and 3 at x = +-1, y = 4 (the rim edges) and a spoke
// from pair 4 to pair 5.
void MakeMeshData(WheelMeshData& d, std::vector<std::array<uint32_t, 4>> records, uint16_t width = 2) {
  // The array below has six entries whatever count says, so a test may lower count afterwards to
  // hide pairs but must not raise it.
  d.count = 6;
  d.pairs = new FloatPair[6]{{0, 0}, {0, 0}, {-1.0f, 4.0f}, {1.0f, 4.0f}, {-0.5f, 2.0f}, {0.5f, 2.0f}};
  d.colourCodes.rows = 1;
  d.colourCodes.width = width;
  d.colourCodes.entries.resize(width);
  // Column 0 is pure red and column 1 pure green, so a packed colour tells which column it came
  // from: 10 in the low byte, or 20 in the next byte.
  d.colourCodes.entries[0].red = 10;
  if (width > 1) d.colourCodes.entries[1].green = 20;
  d.records = std::move(records);
}

TEST(TyreShape, RimOutlineFromMeshData) {
  tyrerig::InitTables();
  WheelMeshData d;
  // A record holds the two pairs its edge joins and then two colour columns. The last record
  // starts and ends at pair 4 with the columns of the second one, so it needs no new point.
  MakeMeshData(d, {{2, 4, 0, 0}, {4, 5, 0, 1}, {5, 3, 0, 0}, {4, 4, 0, 1}});
  TyreShape s;
  s.treadWidth = 0.2f;
  s.aspectRatio = 0.5f;
  s.rimRadius = 0.2f;
  s.rimWidth = 0.2f;
  // Colour row 5 is asked of a table that has a single row; the index is limited to the last row
  // instead of reading past the entries.
  s.Build(0.0f, 5, d, kRimMesh, false, false);
  EXPECT_EQ(s.rimKind, kRimMesh);
  // The 11 edges before the rim's plain edge stay, and the four records add one each: 11 + 4 = 15.
  EXPECT_EQ(s.edgeCount, 15u);
  // End 2 with colours 0 0 is point 12; a pair makes one new point for each
  // pair of colour columns and reuses it.
  EXPECT_EQ(s.edges[11].a, 12);
  EXPECT_EQ(s.edges[11].b, 16);
  EXPECT_EQ(s.edges[12].a, 17);
  EXPECT_EQ(s.edges[12].b, 18);
  EXPECT_EQ(s.edges[13].a, 19);
  EXPECT_EQ(s.edges[13].b, 13);
  EXPECT_EQ(s.edges[14].a, 17);
  EXPECT_EQ(s.edges[14].b, 17);
  // The 16 points of the plain shape and four new ones: pairs 4 and 5, each once with columns 0 0
  // and once with 0 1. Ends on pairs 2 and 3 with columns 0 0 use the rim points 12 and 13 that
  // are already there.
  EXPECT_EQ(s.pointCount, 20u);
  // Scaled onto the rim: x -0.5 of a half span 1 -> -rw / 2; y 2 of 4 -> yr / 2.
  EXPECT_NEAR(s.points[16].x, -0.05f, 1e-6f);
  // The rim edge lies at 0.195, a little inside the rim radius of 0.2, so a height of 2 out of 4
  // becomes 0.0975.
  EXPECT_NEAR(s.points[16].y, 0.195f / 2.0f, 1e-6f);
  EXPECT_EQ(s.points[17].colour, 20u << 8);  // column 1 of the (limited) row 0
  EXPECT_EQ(s.points[12].colour, 10u);       // the rim colour
  EXPECT_EQ(s.points[16].kind, kTyrePointRim);
}

TEST(TyreShape, AnOutlineThatDoesNotFitGivesThePlainRim) {
  tyrerig::InitTables();
  std::vector<std::array<uint32_t, 4>> many;
  // The columns alternate between 0 0 and 1 1, so by the reuse of points these 40 records need
  // just four new ones. It is the edges, 11 + 40, that do not fit.
  for (uint32_t i = 0; i < 40; ++i) many.push_back({4, 5, i % 2, i % 2});
  std::vector<std::array<uint32_t, 4>> manyPoints;
  for (uint32_t i = 0; i < 30; ++i) manyPoints.push_back({2, 3, 1, 1});
  struct Case {
    const char* what;
    std::vector<std::array<uint32_t, 4>> records;
    int pairs;
    bool sameX;
  };
  // Each case breaks one condition: pair 9 of six, column 7 of two, no pair 3 to give the rim
  // edge, or both rim edges at one x. The last would make the half span 0, and the scaling onto
  // the rim divides by it.
  const Case cases[] = {
      {"too many edges", many, 6, false},
      {"too many points", manyPoints, 6, false},
      {"an end that names no pair", {{4, 9, 0, 0}}, 6, false},
      {"a colour column beyond the row", {{4, 5, 0, 7}}, 6, false},
      {"pairs 2 and 3 missing", {{0, 1, 0, 0}}, 3, false},
      {"pairs 2 and 3 at one x", {{4, 5, 0, 0}}, 6, true},
  };
  for (const Case& c : cases) {
    WheelMeshData d;
    MakeMeshData(d, c.records);
    d.count = static_cast<uint32_t>(c.pairs);
    if (c.sameX) d.pairs[3].x = d.pairs[2].x;
    TyreShape s;
    s.treadWidth = 0.2f;
    s.aspectRatio = 0.5f;
    s.rimRadius = 0.2f;
    s.rimWidth = 0.2f;
    s.Build(0.0f, 0, d, kRimMesh, false, false);
    // A refused outline must leave nothing behind: kind, points and edges are those of the plain
    // rim, not of an outline built halfway. The edge that the outline would replace must be there
    // again.
    EXPECT_EQ(s.rimKind, kRimPlain) << c.what;
    EXPECT_EQ(s.pointCount, 16u) << c.what;
    EXPECT_EQ(s.edgeCount, 12u) << c.what;
  }
  // No colour rows: colour 0, not a row before the first.
  WheelMeshData d;
  MakeMeshData(d, {{4, 5, 0, 1}});
  d.colourCodes.rows = 0;
  d.colourCodes.width = 0;
  d.colourCodes.entries.clear();
  TyreShape s;
  s.treadWidth = 0.2f;
  s.aspectRatio = 0.5f;
  s.rimRadius = 0.2f;
  s.rimWidth = 0.2f;
  s.Build(0.0f, 0, d, kRimMesh, false, false);
  // The record names column 1 of a row with no entries, yet the outline is kept. A column is out
  // of range only where there is a row to look it up in.
  EXPECT_EQ(s.rimKind, kRimMesh);
  EXPECT_EQ(s.points[12].colour, 0u);
  EXPECT_EQ(s.points[16].colour, 0u);
}

// --- Tables -------------------------------------------------------------------

TEST(TyreTables, EqualTheStoredValues) {
  tyrerig::InitTables();
  const float expected[kTyreTypeCount][kSurfaceKindCount] = {
      {1.52f, 1.48f, 0.6f, 0.5f, 0.55f, 0.55f, 1.36f, 1.36f, 0.6f, 1.36f, 1.36f, 0.6f, 1.52f, 0.1f, 1.52f, 1.52f, 1.52f},
      {1.5f, 1.46f, 0.6f, 0.5f, 0.55f, 0.55f, 1.34f, 1.34f, 0.6f, 1.34f, 1.34f, 0.6f, 1.5f, 0.1f, 1.5f, 1.5f, 1.5f},
      {1.48f, 1.44f, 0.6f, 0.5f, 0.55f, 0.55f, 1.32f, 1.32f, 0.6f, 1.32f, 1.32f, 0.6f, 1.48f, 0.1f, 1.48f, 1.48f, 1.48f},
      {1.46f, 1.42f, 0.6f, 0.5f, 0.55f, 0.55f, 1.3f, 1.3f, 0.6f, 1.3f, 1.3f, 0.6f, 1.46f, 0.1f, 1.46f, 1.46f, 1.46f},
      {1.15f, 1.1f, 0.7f, 0.6f, 0.65f, 0.65f, 1.05f, 1.05f, 0.7f, 1.05f, 1.05f, 0.7f, 1.15f, 0.1f, 1.15f, 1.15f, 1.15f},
      {1.05f, 1.0f, 0.7f, 0.6f, 0.65f, 0.65f, 0.95f, 0.95f, 0.7f, 0.95f, 0.95f, 0.7f, 1.05f, 0.1f, 1.05f, 1.05f, 1.05f},
      {1.05f, 1.0f, 0.85f, 0.75f, 0.8f, 0.8f, 0.95f, 0.95f, 0.85f, 0.95f, 0.95f, 0.85f, 1.05f, 0.1f, 1.05f, 1.05f, 1.05f},
      {0.9f, 0.9f, 0.95f, 0.85f, 0.9f, 0.9f, 0.8f, 0.8f, 0.95f, 0.8f, 0.8f, 0.95f, 0.9f, 0.1f, 0.9f, 0.9f, 0.9f},
  };
  for (int t = 0; t < kTyreTypeCount; ++t) {
    // Between 1 and 2 neighbouring floats are 1.19e-7 apart, so 2e-7 lets a calculated entry miss
    // the literal by one such step and no more.
    for (int k = 0; k < kSurfaceKindCount; ++k) EXPECT_NEAR(gGripTable[t][k], expected[t][k], 2e-7f) << t << " " << k;
    EXPECT_EQ(GripOf(t, kNoSurfaceKind), 0.1f);
  }
  // Out-of-range kinds and types stay inside the tables.
  EXPECT_EQ(GripOf(2, 40), 0.1f);
  // A type past the end takes the last row, 7. The kind is treated differently: 40 gives the grip
  // 0.1 of a missing surface, not the last column.
  EXPECT_EQ(GripOf(99, 0), gGripTable[7][0]);
  EXPECT_EQ(SurfaceOf(1000).level, 100);
  EXPECT_EQ(std::strcmp(Tx(gTyreTypeTable.names[0]), "SLICK_R1") == 0 || Tx(gTyreTypeTable.names[0])[0] == 0, true);
  EXPECT_FLOAT_EQ(gTyreTypeTable.rows[3].optimumCelsius, 115.0f);
  EXPECT_FLOAT_EQ(gTyreTypeTable.rows[4].stiffnessFactor, 0.6f);

  uint8_t bytes[kSurfaceKindCount * kSurfaceRowBytes];
  SurfaceTableBytes(bytes);
  // Row 4: 0.24, 0.3, loose 1, level 180, road 0, dirt 16.
  const uint8_t* row = bytes + 4 * kSurfaceRowBytes;
  float a, soft;
  // The row is a plain byte sequence, so the floats are copied out; reading them through a float
  // pointer would break the aliasing rules and could be misaligned.
  std::memcpy(&a, row, 4);
  std::memcpy(&soft, row + 4, 4);
  EXPECT_EQ(a, 0.24f);
  EXPECT_EQ(soft, 0.3f);
  EXPECT_EQ(row[8], 1);
  EXPECT_EQ(row[9], 180);
  EXPECT_EQ(row[10], 0);
  EXPECT_EQ(row[11], 16);
}

TEST(TyreTables, GripCurveLookUp) {
  tyrerig::InitTables();
  // Sample i belongs to slip (i + 1) * step, and the curve starts from 0 at slip 0. That is why
  // half a step gives half of sample 0, and 10.5 steps lie midway between samples 9 and 10.
  const GripCurveTable& c = gGripCurveTables[0];
  EXPECT_FLOAT_EQ(GripCurveAt(c, 0.5f * c.step), 0.5f * c.samples[0]);
  EXPECT_FLOAT_EQ(GripCurveAt(c, 10.5f * c.step), 0.5f * (c.samples[9] + c.samples[10]));
  EXPECT_FLOAT_EQ(GripCurveAt(c, 64.0f * c.step), c.samples[63]);
  // A slip this large must be limited before it becomes an index: converting 1e30 to an integer
  // overflows, which is undefined in C++.
  EXPECT_FLOAT_EQ(GripCurveAt(c, 1e30f), c.samples[63]);
  // NaN passes through as NaN and must not be turned into an index on the way, as no comparison
  // with a limit would catch it there.
  EXPECT_TRUE(std::isnan(GripCurveAt(c, std::nanf(""))));
}

// --- Wheel state ------------------------------------------------------------------

TEST(CarWheel, ResetClearsTheDynamicStateOnly) {
  tyrerig::Rig rig;
  CarWheel& w = rig.wheel;
  // Damage, the set of the spring, dirt and heat are the lasting condition of wheel and tyre. They
  // have to survive Reset, while the values from the rotation angle on are motion and have to go.
  w.damage[kDamageArm1] = kDamageHere;
  w.springSet = 0.01f;
  w.tread[3].dirt = 0.1f;
  const float heat = w.tread[3].zones[1].heat;
  w.rotationAngle = 12.0f;
  w.travel = 0.05f;
  w.skidMark = 7;
  w.force = {1, 2, 3};
  w.groundContact = 1;
  w.Reset();
  // Reset is no plain zeroing: the angle restarts at pi, the skid mark at -1 and the slip limit at
  // 1.
  EXPECT_EQ(w.rotationAngle, 3.1415927f);
  EXPECT_EQ(w.pressure, 101387.56f);
  EXPECT_EQ(w.skidMark, -1);
  EXPECT_EQ(w.travel, 0.0f);
  EXPECT_EQ(w.force.z, 0.0f);
  EXPECT_EQ(w.groundContact, 0);
  EXPECT_EQ(w.slipLimit, 1.0f);
  EXPECT_EQ(w.damage[kDamageArm1], kDamageHere);
  EXPECT_EQ(w.springSet, 0.01f);
  EXPECT_EQ(w.tread[3].dirt, 0.1f);
  EXPECT_EQ(w.tread[3].zones[1].heat, heat);
  // Repair clears what Reset keeps, the damage and the spring's set, and also puts the wheel back
  // to its defined position.
  w.definedPosition = {0.7f, 1.2f, 0.1f};
  w.Repair();
  EXPECT_EQ(w.damage[kDamageArm1], kDamageIntact);
  EXPECT_EQ(w.springSet, 0.0f);
  EXPECT_EQ(w.position.x, 0.7f);
}

TEST(CarWheel, NewTyresStartNearTheOptimumButNotBelowTwentyDegrees) {
  tyrerig::InitTables();
  TyreShape s7, s3;
  MakeShape(s7, 7);
  MakeShape(s3, 3);
  CarWheel w7, w3;
  MakeWheel(w7, s7);
  MakeWheel(w3, s3);
  // Type 7 meets the lower limit: 20 degrees Celsius are 293.15 K, and the display code counts
  // from there, so it is 0.
  EXPECT_NEAR(w7.TreadTemperature(s7, 5, 1), 293.15f, 1e-3f);
  EXPECT_NEAR(w7.AirTemperature(), 293.15f, 1e-3f);
  EXPECT_EQ(w7.display[0], 0);
  // Type 3 has its optimum at 115 degrees and starts 20 below it: 95 degrees are 368.15 K. Tread,
  // surface, carcass and rim all start there, so no heat flows between them at first.
  EXPECT_NEAR(w3.TreadTemperature(s3, 15, 2), 368.15f, 2e-3f);
  EXPECT_NEAR(w3.SurfaceTemperature(s3, 0, 0), 368.15f, 2e-3f);
  EXPECT_NEAR(w3.CarcassTemperature(s3, 9, 1), 368.15f, 2e-3f);
  EXPECT_NEAR(w3.RimTemperature(s3), 368.15f, 2e-3f);
  // A code step is 180 / 63 degrees above 293.15 K, so 75 degrees give 75 * 63 / 180 = 26.25,
  // shown as 26. The three codes after the temperatures are the wear codes, where 7 is a full
  // tread.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w3.display[i], 26) << i;
  for (int i = 8; i < 11; ++i) EXPECT_EQ(w3.display[i], 7);
  EXPECT_EQ(w3.display[kDisplayDirt], 0);
  EXPECT_NEAR(w3.tread[0].zones[0].depth, 0.009f, 1e-7f);
  // With one segment only segment 0 is renewed.
  w3.tread[4].zones[0].depth = 0.001f;
  w3.FitNewTyres(s3, true);
  EXPECT_EQ(w3.tread[4].zones[0].depth, 0.001f);
}

TEST(CarWheel, WearTest) {
  CarWheel w;
  struct Case {
    int limit;
    uint8_t code;
    bool destroyed;
    int32_t needs;
  };
  // Code 7 is unworn and 0 worn out, and the limit says how much wear is accepted. 30 asks for
  // tyres at 5 but not at 6, 100 at 0 only, 0 even for unworn ones, and 110 is never reached by
  // wear. A destroyed tyre needs replacing whatever its code.
  const Case cases[] = {{30, 5, false, 1}, {30, 6, false, 0}, {100, 1, false, 0},
                        {100, 0, false, 1}, {100, 7, true, 1}, {0, 7, false, 1}, {110, 0, false, 0}};
  for (const Case& c : cases) {
    // The two outer zones stay unworn, so one worn zone is enough to ask for new tyres.
    w.display[8] = w.display[10] = 7;
    w.display[9] = c.code;
    w.tyreDestroyed = c.destroyed;
    EXPECT_EQ(w.NeedsNewTyres(c.limit), c.needs) << c.limit << " " << int(c.code);
  }
}

TEST(CarWheel, LumpThenSpreadKeepsEveryTemperature) {
  tyrerig::InitTables();
  TyreShape s;
  MakeShape(s, 2);
  CarWheel w;
  MakeWheel(w, s);
  w.tread[0].zones[1].heat *= 1.1f;  // segment 0 a little warmer
  w.tread[0].dirt = 0.05f;
  w.tread[7].zones[0].depth = 0.005f;
  // Segment 0 is the reference: the lumped tread is represented by it alone, and the values of the
  // other segments are given up.
  const float t0 = w.TreadTemperature(s, 0, 1), c0 = w.CarcassTemperature(s, 0, 1);
  const float depth = w.tread[0].zones[2].depth;
  w.LumpTread();
  // The areas belong to the shape, so whoever lumps the tread has to scale them too. Sixteen times
  // the heat over sixteen times the area leaves the temperature as it was.
  s.zoneArea *= 16.0f;
  s.carcassArea *= 16.0f;
  EXPECT_NEAR(w.TreadTemperature(s, 0, 1), t0, 1e-3f);
  EXPECT_NEAR(w.CarcassTemperature(s, 0, 1), c0, 1e-3f);
  w.SpreadTread();
  // 0.0625 is 1 / 16. Both factors are powers of two, so the areas return to exactly their old
  // values.
  s.zoneArea *= 0.0625f;
  s.carcassArea *= 0.0625f;
  for (int k = 0; k < kTyreSegments; ++k) {
    // Spreading gives each segment the state of segment 0 and not a mean, so the 10 per cent of
    // extra heat is now found in all sixteen.
    EXPECT_NEAR(w.TreadTemperature(s, k, 1), t0, 1e-3f) << k;
    EXPECT_NEAR(w.SurfaceTemperature(s, k, 0), w.SurfaceTemperature(s, 0, 0), 1e-4f);
    EXPECT_NEAR(w.CarcassTemperature(s, k, 1), c0, 1e-3f);
    EXPECT_EQ(w.tread[k].zones[2].depth, depth);
    EXPECT_EQ(w.tread[k].dirt, 0.05f);
  }
}

// --- Suspension kinematics -------------------------------------------------------------

// A wheel of the given type and side, with the mount points of a front
// axle (arms pointing outward from the inner pivots).
struct SuspensionCase {
  TyreShape shape;
  CarWheel wheel;
  SuspensionCase(uint32_t type, float side) {
    tyrerig::InitTables();
    MakeShape(shape, 3, type);
    shape.arm1Length = 0.35f;
    shape.arm2Length = 0.3f;
    shape.uprightHalfLength = 0.12f;
    shape.casterAngle = 0.1f;
    MakeWheel(wheel, shape);
    CarWheel& w = wheel;
    w.side = side;
    w.position = w.definedPosition = {0.75f * side, 1.3f, 0.0f};
    w.rideHeightReduction = 0.02f;
    w.mount[0] = {0.3f * side, 1.3f, 0.4f};    // upper inner pivot (type 4)
    w.mount[1] = {0.25f * side, 1.3f, 0.16f};  // lower inner pivot
    w.mount[2] = {0.55f * side, 1.3f, 0.7f};   // upper strut mount (type 3)
    // Type 3 has its upper point on the strut mount, the others on the upper inner pivot. The y
    // part is dropped below because the arms swing in the x-z plane.
    const Vec3 arm = type == 3 ? bodymath::Sub(w.mount[2], w.mount[1]) : bodymath::Sub(w.mount[0], w.mount[1]);
    w.armVector = {arm.x, 0.0f, arm.z};
    // At zero travel the outer end of the lower arm lies half an upright below the hub: 0.02 -
    // 0.12 - 0.16 = -0.26 from the pivot. Over an arm of 0.35 that is an angle of about -0.64,
    // sloping down towards the wheel.
    w.armRestAngle =
        std::atan((w.rideHeightReduction - shape.uprightHalfLength - w.mount[1].z) / shape.arm1Length);
    // The set-up's camber adjustment without camber: a quarter turn, by side.
    w.camberCos = std::cos(1.5707964f * side);
    // The cosine is the same for both sides, so the side shows in the sign of the sine alone: 1 on
    // the right and -1 on the left.
    w.camberSin = std::sin(1.5707964f * side);
    if (type == 2) w.travelDirection = bodymath::Scale({-0.2f * side, 0.0f, 0.98f}, 1.0f / std::hypot(0.2f, 0.98f));
    // Type 2 slides along its steering axis, so the axis is a copy of the travel direction and
    // must be set after it.
    w.steeringAxis = type == 2 ? w.travelDirection : Vec3{0.0f, 0.0f, 1.0f};
    w.maxTravel = 0.1f;
  }
  Vec3 ContactAt(float travel) {
    // The wheel is left at this travel. A caller that samples other positions has to come back to
    // its own before it reads the wheel again.
    wheel.travel = travel;
    wheel.UpdateGeometry(shape);
    return bodymath::Add(wheel.hub, wheel.contactOffset);
  }
};

TEST(Suspension, EachTypeAcrossTheTravel) {
  for (uint32_t type = 0; type <= 5; ++type) {
    SuspensionCase c(type, 1.0f);
    CarWheel& w = c.wheel;
    for (float x = 0.0f; x <= 0.1f; x += 0.025f) {
      const Vec3 P = c.ContactAt(x);
      const Vec3 hub = w.hub;
      const Vec3 dir = w.travelDirection;
      const float len = std::sqrt(bodymath::Dot(dir, dir));
      EXPECT_NEAR(len, 1.0f, 1e-5f) << type;
      switch (type) {
        case 0:
          // Type 0 has no travel: the hub stays at the ride height whatever x is.
          EXPECT_EQ(hub.x, 0.75f);
          EXPECT_EQ(hub.z, 0.02f);
          break;
        case 1:
        case 5:
          EXPECT_NEAR(hub.z, 0.02f + x, 1e-6f);
          EXPECT_EQ(hub.x, 0.75f);
          break;
        case 2:
          EXPECT_NEAR(hub.x, 0.75f + x * w.steeringAxis.x, 1e-6f);
          EXPECT_NEAR(hub.z, 0.02f + x * w.steeringAxis.z, 1e-6f);
          break;
        case 3: {
          // Going back from the hub by half an upright along the steering axis gives the outer
          // joint of the arm. It must stay on a circle of radius 0.35 around the inner pivot.
          const float ex = hub.x - 0.12f * w.steeringAxis.x, ez = hub.z - 0.12f * w.steeringAxis.z;
          EXPECT_NEAR(std::hypot(ex - w.mount[1].x, ez - w.mount[1].z), 0.35f, 1e-5f);
          break;
        }
        case 4: {
          const float u = 0.12f;
          const float ax = hub.x - u * w.steeringAxis.x, az = hub.z - u * w.steeringAxis.z;
          const float bx = hub.x + u * w.steeringAxis.x, bz = hub.z + u * w.steeringAxis.z;
          EXPECT_NEAR(std::hypot(ax - w.mount[1].x, az - w.mount[1].z), 0.35f, 1e-5f);
          EXPECT_NEAR(std::hypot(bx - w.mount[0].x, bz - w.mount[0].z), 0.3f, 1e-5f);
          // The steering axis leans out of the x-z plane by the caster angle, so in this plane the
          // upright is shorter than 0.24: 0.24 * cos 0.1 = 0.2388.
          EXPECT_NEAR(std::hypot(bx - ax, bz - az), 2.0f * u * std::cos(0.1f), 1e-5f);
          break;
        }
      }
      if (type == 3 || type == 4) {
        // The travel direction is the motion of the contact point.
        const float h = 1e-3f;
        // A central difference over 0.002. Float noise of about 1e-7 in the positions is then far
        // below the tolerance of 1e-3 on the direction.
        const Vec3 P2 = c.ContactAt(x + h);
        const Vec3 P1 = c.ContactAt(x - h);
        // The samples left the wheel at x - h, so it is brought back to x before its travel
        // direction is compared.
        c.ContactAt(x);
        Vec3 d = bodymath::Sub(P2, P1);
        d = bodymath::Scale(d, 1.0f / std::sqrt(bodymath::Dot(d, d)));
        EXPECT_NEAR(d.x, w.travelDirection.x, 1e-3f) << type << " at " << x;
        EXPECT_NEAR(d.z, w.travelDirection.z, 1e-3f) << type << " at " << x;
        EXPECT_GT(w.travelDirection.z, 0.5f);
        (void)P;
      }
    }
  }
}

TEST(Suspension, TheLeftSideMirrorsTheRight) {
  for (uint32_t type : {3u, 4u}) {
    SuspensionCase right(type, 1.0f), left(type, -1.0f);
    for (float x : {0.0f, 0.04f, 0.09f}) {
      right.ContactAt(x);
      left.ContactAt(x);
      EXPECT_NEAR(left.wheel.hub.x, -right.wheel.hub.x, 1e-6f) << type;
      EXPECT_NEAR(left.wheel.hub.z, right.wheel.hub.z, 1e-6f) << type;
      // The spin axis mirrors as an axis: both point the same way along x,
      // so that both wheels turn forward with the same sign.
      EXPECT_NEAR(left.wheel.spinAxis.x, right.wheel.spinAxis.x, 1e-6f) << type;
      EXPECT_NEAR(left.wheel.spinAxis.z, -right.wheel.spinAxis.z, 1e-6f) << type;
      EXPECT_NEAR(left.wheel.contactOffset.x, -right.wheel.contactOffset.x, 1e-6f) << type;
      EXPECT_NEAR(left.wheel.contactOffset.z, right.wheel.contactOffset.z, 1e-6f) << type;
      EXPECT_NEAR(left.wheel.travelDirection.x, -right.wheel.travelDirection.x, 1e-6f) << type;
      EXPECT_NEAR(left.wheel.travelDirection.z, right.wheel.travelDirection.z, 1e-6f) << type;
    }
  }
}

// With the strut at right angles to the arm, the arm's end moves along the strut's own line. The
// strut does not turn at that moment, so the contact point moves just as the arm's end does.
TEST(Suspension, AnArmAcrossTheStrutMovesAlongTheArc) {
  SuspensionCase c(3, 1.0f);
  CarWheel& w = c.wheel;
  // The strut mount on the perpendicular of the arm at its end.
  const float a = 0.2f;
  w.armRestAngle = a;
  const float ex = w.mount[1].x + 0.35f * std::cos(a), ez = w.mount[1].z + 0.35f * std::sin(a);
  w.mount[2] = {ex - 0.5f * std::sin(a), 1.3f, ez + 0.5f * std::cos(a)};
  // The constructor took the arm vector from the old strut mount, so it has to be formed again
  // after the mount has moved.
  w.armVector = {w.mount[2].x - w.mount[1].x, 0.0f, w.mount[2].z - w.mount[1].z};
  c.ContactAt(0.0f);
  EXPECT_NEAR(w.travelDirection.x, -std::sin(a), 1e-6f);
  EXPECT_NEAR(w.travelDirection.z, std::cos(a), 1e-6f);
}

TEST(Suspension, AnUprightThatCannotCloseKeepsTheLastGeometry) {
  SuspensionCase c(4, 1.0f);
  CarWheel& w = c.wheel;
  c.ContactAt(0.05f);
  const Vec3 hub = w.hub, spin = w.spinAxis, dir = w.travelDirection, steer = w.steeringAxis, off = w.contactOffset;
  // The pivot is now metres from the lower joint, far more than arm 2 and the upright span
  // together, so the triangle has no solution.
  w.mount[0] = {3.0f, 1.3f, 3.0f};  // arm 2 cannot reach
  c.ContactAt(0.07f);
  // The bytes are compared because the geometry has to be left untouched, not calculated again
  // with nearly the same result. All five vectors must stay, or hub and axes would belong to
  // different positions.
  EXPECT_EQ(std::memcmp(&hub, &w.hub, sizeof hub), 0);
  EXPECT_EQ(std::memcmp(&spin, &w.spinAxis, sizeof spin), 0);
  EXPECT_EQ(std::memcmp(&dir, &w.travelDirection, sizeof dir), 0);
  EXPECT_EQ(std::memcmp(&steer, &w.steeringAxis, sizeof steer), 0);
  EXPECT_EQ(std::memcmp(&off, &w.contactOffset, sizeof off), 0);
  // Types beyond 5 change nothing either.
  w.suspensionType = 9;
  c.ContactAt(0.01f);
  EXPECT_EQ(std::memcmp(&hub, &w.hub, sizeof hub), 0);
}

}  // namespace
