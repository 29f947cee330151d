/*
 * Turns an axle's dimensions into the tyre's cross-section and the stiffness, contact and damping
 * factors that belong to it, and holds the tyre type, surface and grip tables. InitGripTable has
 * to run once before GripOf gives real values. TyreShape::Read loads the dimensions; Build needs
 * these and tyreType, lays sixteen fixed points, closes the outline with rim edges from the wheel
 * mesh data or with one plain edge, and derives normals and line data last, from the finished
 * edges.
 */
#include "vehicle/tyre.h"

#include <cmath>
#include <cstring>

#include "base/containers.h"
#include "base/datafile.h"
#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "base/simmath.h"
#include "services/forcevector.h"
#include "vehicle/carparts.h"

// ---------------------------------------------------------------------------
// Tables

const TyreTypeTable gTyreTypeTable = {
    {TX_3g_tt_sl_r1, TX_3g_tt_sl_r2, TX_3g_tt_sl_r3, TX_3g_tt_sl_r4, TX_3a_tt_roads, TX_3a_tt_roadn, TX_3a_tt_hybri,
     TX_3a_tt_knobb},
    {
        {1.0f, 70.0f, 980.0f, 0.000000041f},
        {1.0f, 85.0f, 910.0f, 0.000000026f},
        {1.0f, 100.0f, 840.0f, 0.000000016f},
        {1.0f, 115.0f, 780.0f, 0.00000001f},
        {0.6f, 60.0f, 450.0f, 0.000000012f},
        {0.5f, 50.0f, 300.0f, 0.000000009f},
        {0.6f, 50.0f, 450.0f, 0.000000015f},
        {0.5f, 40.0f, 300.0f, 0.000000009f},
    },
};

// The row number is the surface kind. SurfaceIndex also sends kinds of 17 and above to row 13, so
// that row has to keep its place. The rows flagged loose (2, 3, 4, 5, 8 and 11) are the kinds
// InitGripTable fills from its loose columns.
const SurfaceRow gSurfaceTable[kSurfaceKindCount] = {
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.12f, 0.0f, 0, 230, 1, 0},  {0.24f, 0.05f, 1, 200, 0, 8},
    {0.18f, 0.03f, 1, 160, 0, 8}, {0.24f, 0.3f, 1, 180, 0, 16}, {0.2f, 0.02f, 1, 180, 0, 16},
    {0.12f, 0.0f, 0, 220, 1, 0},  {0.12f, 0.0f, 0, 220, 1, 0},  {0.24f, 0.5f, 1, 140, 0, 8},
    {0.12f, 0.0f, 0, 220, 0, 0},  {0.12f, 0.0f, 0, 220, 0, 0},  {0.24f, 0.05f, 1, 200, 0, 8},
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.01f, 0.0f, 0, 100, 0, 0},  {0.12f, 0.0f, 0, 240, 1, 0},
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.12f, 0.0f, 0, 240, 1, 0},
};

namespace {

// Shifts fix the byte order whatever the machine's own is: 0x11223344 is written as 44 33 22 11.
void PutU32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}
void PutF32(uint8_t* out, float v) {
  uint32_t bits;
  // Copying the bits keeps the exact float pattern without an aliasing pointer cast; 1.0f is
  // written as 00 00 80 3F.
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}

}  // namespace

// Writes field by field, so neither padding nor the machine's byte order reaches the result. `out`
// must hold 204 bytes; row 2 starts at byte 24 and ends with 1, 200, 0, 8.
void SurfaceTableBytes(uint8_t out[kSurfaceKindCount * kSurfaceRowBytes]) {
  for (int k = 0; k < kSurfaceKindCount; ++k) {
    const SurfaceRow& row = gSurfaceTable[k];
    uint8_t* p = out + k * kSurfaceRowBytes;
    PutF32(p, row.factorA);
    PutF32(p + 4, row.softGround);
    p[8] = row.loose;
    p[9] = row.level;
    p[10] = row.road;
    p[11] = row.dirtPercent;
  }
}

// Zero until InitGripTable has run, so GripOf returns 0 before that.
float gGripTable[kTyreTypeCount][kSurfaceKindCount] = {};

void InitGripTable() {
  // Columns: 0, 1, 12, 14, 15, 16 firm road; 6, 7, 9, 10 firm off-road;
  // 2, 8, 11 and 3, 4, 5 loose; 13 no surface.
  struct Row {
    float road, road1, firm, loose, loose3, loose45;
  };
  const Row fixed[kTyreTypeCount] = {
      {1.52f, 1.48f, 1.36f, 0.6f, 0.5f, 0.55f},  // slick rows 1 to 3 are derived below
      {0, 0, 0, 0.6f, 0.5f, 0.55f},
      {0, 0, 0, 0.6f, 0.5f, 0.55f},
      {0, 0, 0, 0.6f, 0.5f, 0.55f},
      {1.15f, 1.1f, 1.05f, 0.7f, 0.6f, 0.65f},
      {1.05f, 1.0f, 0.95f, 0.7f, 0.6f, 0.65f},
      {1.05f, 1.0f, 0.95f, 0.85f, 0.75f, 0.8f},
      {0.9f, 0.9f, 0.8f, 0.95f, 0.85f, 0.9f},
  };
  Row rows[kTyreTypeCount];
  for (int t = 0; t < kTyreTypeCount; ++t) rows[t] = fixed[t];
  // Ascending order matters because each row reads the one before it: road grip goes 1.52, 1.50,
  // 1.48, 1.46. The loose columns are not stepped.
  for (int t = 1; t < 4; ++t) {  // each slick a step of 0.02 below the softer one
    rows[t].road = rows[t - 1].road - 0.02f;
    rows[t].road1 = rows[t - 1].road1 - 0.02f;
    rows[t].firm = rows[t - 1].firm - 0.02f;
  }
  for (int t = 0; t < kTyreTypeCount; ++t) {
    float* g = gGripTable[t];
    const Row& r = rows[t];
    // From here to column 13 the assignments cover each of the 17 kinds once; an added kind would
    // keep grip 0 until it is assigned here.
    g[0] = g[12] = g[14] = g[15] = g[16] = r.road;
    g[1] = r.road1;
    g[6] = g[7] = g[9] = g[10] = r.firm;
    g[2] = g[8] = g[11] = r.loose;
    g[3] = r.loose3;
    g[4] = g[5] = r.loose45;
    g[13] = 0.1f;
  }
}

float GripCurveAt(const GripCurveTable& curve, float x) { return GripCurveInSteps(curve, x / curve.step); }

float GripCurveInSteps(const GripCurveTable& curve, float u) {
  // The negated test returns a NaN as a NaN before it can reach the index arithmetic. It also
  // leaves u above 1, which keeps i at 1 or more.
  if (!(u > 1.0f)) return u * curve.samples[0];  // also a NaN
  if (u >= 128.0f) return curve.samples[kGripCurveSamples - 1];
  // Subtracting just under a half makes the rounding take the whole part, and samples[i - 1]
  // belongs to u = i. For u = 2.5, i is 2 and the result lies halfway between samples[1] and
  // samples[2].
  const int32_t i = RoundToInt(u - 0.499999f);
  if (i >= kGripCurveSamples) return curve.samples[kGripCurveSamples - 1];
  return curve.samples[i - 1] + (u - static_cast<float>(i)) * (curve.samples[i] - curve.samples[i - 1]);
}

// ---------------------------------------------------------------------------
// TyreShape

void TyreShape::Read(DataFile& file, int32_t) {
  // The reads follow the file's order, and the two discarded values keep the later fields aligned.
  // Build replaces the hubOffset read here with its own argument.
  treadWidth = file.ReadF32();
  aspectRatio = file.ReadF32();
  rimRadius = file.ReadF32();
  rimWidth = file.ReadF32();
  suspensionType = file.ReadU32();
  axleTravel = file.ReadF32();
  casterAngle = file.ReadF32();
  (void)file.ReadF32();
  steeringInclination = file.ReadF32();
  camberBase = file.ReadF32();
  hubOffset = file.ReadF32();
  trackWidth = file.ReadF32();
  (void)file.ReadF32();
  arm1Length = file.ReadF32();
  arm2Length = file.ReadF32();
  uprightHalfLength = file.ReadF32();
  // Nothing is deleted here, so a shape that already owns a mesh needs Free before it is read
  // again.
  wheelMesh = nullptr;
}

// Clearing the pointer lets Free run again, as the destructor does after an explicit call, without
// a second delete.
void TyreShape::Free() {
  if (wheelMesh) {
    wheelMesh->DestroyTree();
    delete wheelMesh;
    wheelMesh = nullptr;
  }
}

namespace {

constexpr float kTwoPi = 6.2831855f;

uint32_t EntryColour(const ColourCodeEntry& e) {
  return static_cast<uint32_t>(e.red) | static_cast<uint32_t>(e.green) << 8 | static_cast<uint32_t>(e.blue) << 16 |
         static_cast<uint32_t>(e.flags) << 24;
}

void Normalise2(float& x, float& y) {
  const float len = std::sqrt(x * x + y * y);
  // A zero vector stays zero instead of being divided by zero.
  if (len > 0.0f) {
    x = x / len;
    y = y / len;
  }
}

// The rim outline of the mesh data appended to the sixteen fixed points and
// eleven fixed edges; false (with the profile untouched beyond them) when it
// does not fit.
bool AddRimOutline(TyreShape& s, const WheelMeshData& data, const ColourCodeEntry* row, int32_t rowWidth, float rw,
                   float yr) {
  if (data.count < 4 || !data.pairs) return false;
  const float x2 = data.pairs[2].x, x3 = data.pairs[3].x;
  const float mid = (x2 + x3) / 2.0f;
  // Half the signed distance between reference ends 2 and 3. Dividing by it puts end 2 at -rw and
  // end 3 at +rw, whichever has the larger x.
  const float span = x3 - mid;
  if (!(span != 0.0f)) return false;
  // Points made for (end index, c1, c2), in the order made.
  struct Made {
    uint32_t end, c1, c2, point;
  };
  Made made[kTyreMaxPoints];
  int madeCount = 0;
  // Counted in locals and stored only on success, so a failed outline leaves the shape's counts as
  // they were.
  uint32_t points = s.pointCount, edges = s.edgeCount;
  auto colourOf = [&](uint32_t column, uint32_t& out) {
    if (!row) {  // no colour rows: colour 0
      out = 0;
      return true;
    }
    if (column >= static_cast<uint32_t>(rowWidth)) return false;
    out = EntryColour(row[column]);
    return true;
  };
  for (const auto& rec : data.records) {
    const uint32_t c1 = rec[2], c2 = rec[3];
    uint32_t ends[2];
    for (int k = 0; k < 2; ++k) {
      const uint32_t end = rec[k];
      if (end >= data.count) return false;
      uint32_t colour = 0;
      // c1 gives no colour, but it must be a valid column and is part of the key by which points
      // are shared.
      if (row && (c1 >= static_cast<uint32_t>(rowWidth))) return false;
      if (!colourOf(c2, colour)) return false;
      // Ends 2 and 3 lie on fixed points 12 and 13. With both columns 0 the fixed point serves,
      // since it already has column 0's colour; otherwise each use makes its own point there, not
      // entered in `made`.
      if (end == 2 || end == 3) {
        const uint32_t fixed = end == 2 ? 12 : 13;
        if (c1 == 0 && c2 == 0) {
          ends[k] = fixed;
          continue;
        }
        if (points >= kTyreMaxPoints) return false;
        TyrePoint& p = s.points[points];
        p = TyrePoint{};
        p.x = s.points[fixed].x;
        p.y = s.points[fixed].y;
        p.v = 0.125f;
        p.kind = kTyrePointRim;
        p.colour = colour;
        ends[k] = points++;
        continue;
      }
      int found = -1;
      // Edges that share a point have their normals blended in Build; a different c1 or c2 gives a
      // separate point with its own normal.
      for (int m = 0; m < madeCount; ++m) {
        if (made[m].end == end && made[m].c1 == c1 && made[m].c2 == c2) {
          found = static_cast<int>(made[m].point);
          break;
        }
      }
      if (found >= 0) {
        ends[k] = static_cast<uint32_t>(found);
        continue;
      }
      if (points >= kTyreMaxPoints) return false;
      TyrePoint& p = s.points[points];
      p = TyrePoint{};
      // Scales the outline to this rim: a mesh y of 4 lands on yr, a y of 3 on three quarters of
      // it.
      p.x = (data.pairs[end].x - mid) * rw / span;
      p.y = data.pairs[end].y * yr / 4.0f;
      p.v = 0.125f;
      p.kind = kTyrePointRim;
      p.colour = colour;
      made[madeCount++] = {end, c1, c2, points};
      ends[k] = points++;
    }
    // The fixed edges take 11 of the 32 slots, which leaves 21 for the rim.
    if (edges >= kTyreMaxEdges) return false;
    s.edges[edges] = TyreEdge{};
    s.edges[edges].a = static_cast<int32_t>(ends[0]);
    s.edges[edges].b = static_cast<int32_t>(ends[1]);
    ++edges;
  }
  s.pointCount = points;
  s.edgeCount = edges;
  return true;
}

}  // namespace

void TyreShape::Build(float hub, int32_t colourRow, const WheelMeshData& meshData, uint32_t rim, bool roundProfile,
                      bool class10) {
  profileKind = roundProfile ? kProfileRound : kProfileFlat;
  rimKind = rim;
  hubOffset = hub;
  const ColourCodeTable& codes = meshData.colourCodes;
  const ColourCodeEntry* row = nullptr;
  int32_t rowWidth = 0;
  // A table with too few entries for its rows is ignored: `row` stays null and the rim colours
  // become 0.
  if (codes.rows > 0 && codes.entries.size() >= static_cast<size_t>(codes.rows) * codes.width) {
    int32_t index = colourRow;
    // Clamps to the nearest row: with 3 rows, colourRow 5 gives row 2.
    if (index > codes.rows - 1) index = codes.rows - 1;
    if (index < 0) index = 0;
    row = codes.entries.data() + static_cast<size_t>(index) * codes.width;
    rowWidth = codes.width;
  }
  const uint32_t rimColour = row && rowWidth > 0 ? EntryColour(row[0]) : 0;

  const float w = treadWidth;
  const float hw = w / 2.0f;
  const float rw = rimWidth / 2.0f;
  const float yb = rimRadius + 0.015f;
  const float yr = rimRadius - 0.005f;
  radius = aspectRatio * w + rimRadius;
  const float r = radius;
  float ys, g, y8, xs, xt, H, yt, y1;
  if (!roundProfile) {
    // With w 0.2, aspectRatio 0.5 and rimRadius 0.2, r is 0.3, e 0.004, ys 0.296, yb 0.215, g
    // 0.0243, y8 0.2717 and xs 0.0757.
    const float e = 0.02f * w;
    ys = r - e;
    g = (ys - yb) * 0.3f;
    y8 = ys - g;
    xs = hw - g;
    xt = xs / 3.0f;
    // Radius of the circle through both tread edges: half chord hw, height g + e.
    profileRadius = (hw * hw + (g + e) * (g + e)) / (2.0f * (g + e));
    H = y8 - yb;
    yt = r;
    y1 = g + yb;
  } else {
    // The tread is an arc of radius R topping out at r. xt, xs and hw are its points at 9, 27 and
    // 45 degrees: R times the sine across, and R times one minus the cosine below r.
    const float R = hw * 1.4142f;
    profileRadius = R;
    xt = R * 0.1564f;
    ys = r - R * 0.109f;
    xs = R * 0.4539f;
    y8 = r - R * 0.29290003f;
    H = y8 - yb;
    g = H * 0.5f;
    yt = r - R * 0.0123f;
    y1 = g + yb;
  }
  stiffnessPerPressure = TyreTypeOf(tyreType).stiffnessFactor * w / std::sqrt(H);
  // Pressing two curvatures flat by d gives an ellipse of about 2 * pi * sqrt(profileRadius * r) *
  // d, so this is the area per metre of d.
  contactFactor = std::sqrt(profileRadius) * std::sqrt(r) * kTwoPi;
  innerWidth = 2.0f * xs;
  treadDamping = std::sqrt(r * w) * 3000.0f;

  const uint32_t type = TyreTypeIndex(tyreType);
  // Start of a texture band 0.125 high: types 4 to 7 use 0.5 to 0.875, the slicks 0, or 0.125 for
  // class10.
  const float vt = type >= 4 ? static_cast<float>(type) * 0.125f : (class10 ? 0.125f : 0.0f);

  struct Fixed {
    float x, y, v;
    uint8_t kind;
    uint8_t n0, n1, r0, r1;  // neighbours, flat and round
    bool rimColoured;
  };
  // Points 8 and 14, and 9 and 15, share a position but differ in v, so the texture can change at
  // the shoulder. Points 0 and 10, and 7 and 11, likewise split tyre from rim colour.
  const Fixed fixed[16] = {
      {-rw, yb, 0.125f, kTyrePointBead, 0, 0, 0, 0, false},
      {-hw, y1, 0.125f, kTyrePointSidewall, 0, 8, 0, 8, false},
      {-xs, ys, vt + 0.0125f, kTyrePointTread, 0, 0, 0, 0, false},
      {-xt, yt, vt + 0.045f, kTyrePointTread, 0, 0, 0, 0, false},
      {xt, yt, vt + 0.08f, kTyrePointTread, 0, 0, 0, 0, false},
      {xs, ys, vt + 0.1125f, kTyrePointTread, 0, 0, 0, 0, false},
      {hw, y1, 0.125f, kTyrePointSidewall, 9, 7, 9, 7, false},
      {rw, yb, 0.125f, kTyrePointBead, 0, 0, 0, 0, false},
      {-hw, y8, 0.125f, kTyrePointSidewall, 1, 2, 1, 8, false},
      {hw, y8, 0.125f, kTyrePointSidewall, 5, 6, 9, 6, false},
      {-rw, yb, 0.125f, kTyrePointRim, 0, 0, 0, 0, true},
      {rw, yb, 0.125f, kTyrePointRim, 0, 0, 0, 0, true},
      {-rw, yr, 0.125f, kTyrePointRim, 0, 0, 0, 0, true},
      {rw, yr, 0.125f, kTyrePointRim, 0, 0, 0, 0, true},
      {-hw, y8, vt, kTyrePointSidewall, 1, 2, 14, 2, false},
      {hw, y8, vt + 0.125f, kTyrePointSidewall, 5, 6, 5, 15, false},
  };
  for (int i = 0; i < 16; ++i) {
    TyrePoint& p = points[i];
    p = TyrePoint{};
    p.x = fixed[i].x;
    p.y = fixed[i].y;
    p.v = fixed[i].v;
    p.kind = fixed[i].kind;
    p.neighbours[0] = roundProfile ? fixed[i].r0 : fixed[i].n0;
    p.neighbours[1] = roundProfile ? fixed[i].r1 : fixed[i].n1;
    p.colour = fixed[i].rimColoured ? rimColour : gTyreColour;
  }
  // The a to b direction decides the normal's side: (-dy, dx) points out of the outline only while
  // the edges run from the left bead over the tread to the right, and back along the rim.
  const int32_t fixedEdges[11][2] = {{0, 1}, {1, 8},  {14, 2}, {2, 3},   {3, 4},  {4, 5},
                                     {5, 15}, {9, 6}, {6, 7},  {12, 10}, {11, 13}};
  auto setFixedEdges = [&]() {
    for (int i = 0; i < 11; ++i) {
      edges[i] = TyreEdge{};
      edges[i].a = fixedEdges[i][0];
      edges[i].b = fixedEdges[i][1];
    }
    pointCount = 16;
    edgeCount = 11;
  };
  setFixedEdges();
  if (rimKind != kRimPlain && !AddRimOutline(*this, meshData, row, rowWidth, rw, yr)) {
    DebugLog("wheel mesh data does not fit the tyre profile: plain rim");
    rimKind = kRimPlain;
    // The failed attempt may have written edges from slot 11 on, so the fixed set is restored
    // before the plain edge is added.
    setFixedEdges();
  }
  if (rimKind == kRimPlain) {
    edges[11] = TyreEdge{};
    edges[11].a = 13;
    edges[11].b = 12;
    edgeCount = 12;
  }

  // Normals and line data.
  for (uint32_t i = 0; i < edgeCount; ++i) {
    TyreEdge& e = edges[i];
    TyrePoint& a = points[e.a];
    TyrePoint& b = points[e.b];
    float nx = -(b.y - a.y), ny = b.x - a.x;
    Normalise2(nx, ny);
    e.nx = nx;
    e.ny = ny;
    a.nx += nx;
    a.ny += ny;
    b.nx += nx;
    b.ny += ny;
    const float dy = b.y - a.y;
    if (std::fabs(dy) <= 0.0001f) {
      e.offset = 0.0f;
      e.slope = 0.0f;
    } else {
      // Keeps the slope finite on upright walls. In the example above, edge 1 to 8 has dx 0 and dy
      // 0.0324, which gives slope 324.
      float dx = b.x - a.x;
      if (dx >= 0.0f && dx < 0.0001f) dx = 0.0001f;
      if (dx < 0.0f && dx > -0.0001f) dx = -0.0001f;
      const float slope = dy / dx;
      // The x where the edge's line crosses y = 0, so x = offset + y / slope with the signed
      // slope. The stored slope is dy over the size of dx, so its sign follows dy.
      e.offset = a.x - a.y / slope;
      e.slope = dx > 0.0f ? slope : -slope;
    }
  }
  for (uint32_t i = 0; i < pointCount; ++i) Normalise2(points[i].nx, points[i].ny);
  // The flat profile gives both points of each shoulder pair one normal, hiding the seam; the
  // round one keeps them separate.
  if (!roundProfile) {
    const int pairs[2][2] = {{8, 14}, {9, 15}};
    for (const auto& pr : pairs) {
      TyrePoint& a = points[pr[0]];
      TyrePoint& b = points[pr[1]];
      a.nx += b.nx;
      a.ny += b.ny;
      Normalise2(a.nx, a.ny);
      b.nx = a.nx;
      b.ny = a.ny;
    }
  }

  const float bx = hub + hw;
  // Distance from the origin to the tyre's outer corner in 16.16: hub 0.05, hw 0.1 and r 0.3 give
  // 0.3354, stored as 21981.
  boundingRadius = RoundToInt(std::sqrt(bx * bx + r * r) * 65536.0f);
  const float tan30 = sim::Sin(kTwoPi / 12.0f) / sim::Cos(kTwoPi / 12.0f);
  // The distance, in 16.16, at which half the width spans 30 degrees: about 0.173 for a width of
  // 0.2.
  detailDistance = RoundToInt(w * 32768.0f / tan30);
}
