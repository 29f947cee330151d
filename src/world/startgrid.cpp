// Speed-limit zones and the start grid: their derived values and the places
// of the grid.
#include <cmath>
#include <cstdint>

#include "base/fixedmath.h"
#include "base/simmath.h"
#include "world/worldobject.h"

// Holds works from the sine and cosine cached here, so a zone whose heading changes must be
// prepared again before it is tested.
void SpeedLimitZone::Prepare() {
  stateFlags |= 4;
  BoundAtPlacement();
  sinHeading = sim::Sin(heading);
  cosHeading = sim::Cos(heading);
  extentSq = halfWidth * halfWidth + halfLength * halfLength;
}

// Turns the offset into the zone's own axes. At heading 0 the x offset is compared with halfWidth
// and the y offset with halfLength. Both comparisons are strict, so a point exactly on the edge is
// outside.
bool SpeedLimitZone::Holds(int32_t px, int32_t py) const {
  const float dx = static_cast<float>(static_cast<int64_t>(px) - x) / 65536.0f;
  const float dy = static_cast<float>(static_cast<int64_t>(py) - y) / 65536.0f;
  return std::fabs(dy * sinHeading + dx * cosHeading) < halfWidth &&
         std::fabs(dy * cosHeading - dx * sinHeading) < halfLength;
}

namespace {

// 32-bit wrapping sums, as the fixed-point rules have them.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Add(int32_t a, int32_t b, int32_t c) { return Add(Add(a, b), c); }
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Hermite cubic from p0 (tangent t0) to p1 (tangent t1) over s = 0..1, as
// a s^3 + b s^2 + c s + d in 16.16.
void Hermite(int32_t p0, int32_t t0, int32_t p1, int32_t t1, int32_t out[4]) {
  const int64_t a = 2 * (int64_t{p0} - p1) + t0 + t1;
  const int64_t b = 3 * (int64_t{p1} - p0) - 2 * int64_t{t0} - t1;
  out[0] = static_cast<int32_t>(a);
  out[1] = static_cast<int32_t>(b);
  out[2] = t0;
  out[3] = p0;
}

int32_t Cubic(const int32_t k[4], int32_t s) {
  return Add(FixedMul(Add(FixedMul(Add(FixedMul(k[0], s), k[1]), s), k[2]), s), k[3]);
}
int32_t CubicSlope(const int32_t k[4], int32_t s) {
  const int32_t a3 = static_cast<int32_t>(3 * int64_t{k[0]}), b2 = static_cast<int32_t>(2 * int64_t{k[1]});
  return Add(FixedMul(Add(FixedMul(a3, s), b2), s), k[2]);
}

// A 16.16 unit component times metres, rounded: a 16.16 offset.
int32_t Along(int32_t unit, float metres) { return RoundToInt(static_cast<float>(unit) * metres); }

}  // namespace

void StartGridObject::Prepare() {
  stateFlags |= 4;
  BoundAtPlacement();
  // Heading 0 gives (0, 65536), and a growing heading turns towards negative x.
  forward[0] = -RoundToInt(sim::Sin(heading) * 65536.0f);
  forward[1] = RoundToInt(sim::Cos(heading) * 65536.0f);
  forward[2] = 0;
  int32_t bendDir[2] = {forward[0], forward[1]};
  if (!(flags & 2)) {
    bendHeading = heading;
    const float back = static_cast<float>(rows) * rowSpacing;
    // Without a bend the curve is just the straight line through the rows: 8 rows of 8 m put
    // bendEnd 64 m behind the grid.
    bendEnd[0] = Sub(x, Along(forward[0], back));
    bendEnd[1] = Sub(y, Along(forward[1], back));
    bendStart[0] = x;
    bendStart[1] = y;
  } else {
    // The bend starts bendRow rows behind the front. bendEnd is not derived in this case and must
    // already be set.
    const float back = static_cast<float>(bendRow) * rowSpacing;
    bendStart[0] = Sub(x, Along(forward[0], back));
    bendStart[1] = Sub(y, Along(forward[1], back));
    bendDir[0] = -RoundToInt(sim::Sin(bendHeading) * 65536.0f);
    bendDir[1] = RoundToInt(sim::Cos(bendHeading) * 65536.0f);
  }
  // The straight distance between the ends serves as the curve's length and scales both end
  // tangents.
  curveLength = IntHypot2(Sub(bendStart[0], bendEnd[0]), Sub(bendStart[1], bendEnd[1]));
  if (curveLength < 0) curveLength = 0;
  // The curve runs forwards from bendEnd at s = 0 to bendStart at s = 1, so rows farther back have
  // a smaller s.
  for (int i = 0; i < 2; ++i)
    Hermite(bendEnd[i], FixedMul(bendDir[i], curveLength), bendStart[i], FixedMul(forward[i], curveLength), curve[i]);
}

// n counts from 0 and is not checked here, so the caller keeps it below rows times columns.
void StartGridObject::GetPlace(int32_t n, int32_t position[3], float* placeHeading) const {
  const int32_t cols = columns ? columns : 1;
  const int32_t row = n / cols, column = n % cols;
  float lateral = 0;
  if (cols > 1) {
    const float f = static_cast<float>(column) / static_cast<float>(cols - 1);
    // Two columns of a 10 m wide grid lie at -5 and +5 m; flag 1 swaps them.
    lateral = ((flags & 1) ? 0.5f - f : f - 0.5f) * width;
  }
  position[2] = 0;
  if (!(flags & 2) || row < bendRow) {
    // Row 3, column 1 with 8 m rows and a 4 m stagger lies 28 m back.
    const float along = -static_cast<float>(row) * rowSpacing - static_cast<float>(column) * stagger;
    position[0] = Add(x, Along(forward[0], along), Along(forward[1], lateral));
    position[1] = Add(y, Along(forward[1], along), Along(-forward[0], lateral));
    *placeHeading = heading;
    return;
  }
  const float lengthMetres = static_cast<float>(curveLength) / 65536.0f;
  int32_t s = 0;  // a bend of no length: every place at its end
  // One row past the bend's start, at 8 m spacing on a 40 m curve, column 0 gets s = 32 / 40 =
  // 0.8.
  if (lengthMetres > 0.0f)
    s = FloatToFixed((lengthMetres - static_cast<float>(row - bendRow) * rowSpacing -
                      static_cast<float>(column) * stagger) / lengthMetres);
  const float dx = static_cast<float>(CubicSlope(curve[0], s)), dy = static_cast<float>(CubicSlope(curve[1], s));
  *placeHeading = sim::Atan2(-dx, dy);
  // (cos, sin) of the heading points to the right of travel, as (forward[1], -forward[0]) does on
  // the straight rows.
  position[0] = Add(Cubic(curve[0], s), FloatToFixed(sim::Cos(*placeHeading) * lateral));
  position[1] = Add(Cubic(curve[1], s), FloatToFixed(sim::Sin(*placeHeading) * lateral));
}
