/*
 * Draws two pictures of a car on the active HUD canvas: the suspension of one axle and a tyre's
 * cross-section coloured by temperature. DrawLiveGeometry works in car-frame metres and sends its
 * points through a Plot to become canvas positions; DrawTyreSection scales the tyre shape's own
 * points itself. Both end in DrawThickLine and the canvas's circles, and what is drawn later
 * covers what came before, so the order of the calls is part of the picture. Nothing is kept
 * between calls, and values from the simulation are checked for being finite before they reach a
 * colour or a text.
 */
#include "hud/livediagrams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/colours.h"
#include "base/fixedmath.h"
#include "base/texts.h"
#include "hud/gauges.h"
#include "hud/overlay.h"
#include "ui/font.h"
#include "vehicle/car.h"
#include "vehicle/tyre.h"
#include "vehicle/wheel.h"
#include "world/trackworld.h"

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kBlack = RgbToArgb(0, 0, 0);
constexpr uint32_t kWhite = RgbToArgb(255, 255, 255);

// The clamp comes before the cast because turning a negative float into an unsigned integer is
// undefined. The fraction is cut off, so 127.5 gives 127. A NaN would pass the clamp, so callers
// check for finite values first.
uint32_t Channel(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); }

// The points of the diagram: car-frame x across and z up, in metres.
struct Plot {
  // ox and oy are the canvas position of the car-frame origin, kx and ky the canvas units per
  // metre. DrawLiveGeometry gives a negative ky because z grows upwards while canvas y grows
  // downwards.
  float ox, oy, kx, ky;
  float X(float px) const { return ox + px * kx; }
  float Y(float pz) const { return oy + pz * ky; }
};

// Drops the car-frame y of both ends, so links that run forward or back appear shortened, as seen
// along the car's length.
void Line(const Plot& p, float thickness, float aspect, const Vec3& a, const Vec3& b, uint32_t colour) {
  DrawThickLine(thickness, aspect, p.X(a.x), p.Y(a.z), p.X(b.x), p.Y(b.z), colour);
}

void Joint(const Plot& p, float radius, const Vec3& a) {
  ActiveHudCanvas().Circle(12, p.X(a.x), p.Y(a.z), radius, kBlack);
}

// The direction is not normalised: length is in metres only for a unit vector. A negative length
// goes the other way, which is how the lower end of the upright is found.
Vec3 Along(const Vec3& from, const Vec3& direction, float length) {
  return {from.x + direction.x * length, from.y + direction.y * length, from.z + direction.z * length};
}

// The car's height (m) above the ground under the axle's centre; the lowest
// wheel's contact depth when the world finds no ground there.
float HeightAboveGround(const Car& car, int32_t axle, const CarWheel* wheel) {
  // The hub's z plus the contact offset's z is the contact point in the car frame; negated it is
  // the height of the car's origin above it. A hub at -0.2 with an offset of -0.3 gives 0.5 m.
  const float fallback = wheel ? -(wheel->hub.z + wheel->contactOffset.z) : 0.0f;
  if (!gTrackWorld) return FiniteOr0(fallback);
  const Mat3& R = car.orientation;
  const float along = car.axleY[axle & 1];
  // Positions are integers with 65536 units to the metre, so the offset along the car's y axis
  // (the matrix's second column) is scaled before it is added.
  const int32_t wx = car.position.x + static_cast<int32_t>(R.m[0][1] * along * 65536.0f);
  const int32_t wy = car.position.y + static_cast<int32_t>(R.m[1][1] * along * 65536.0f);
  const int32_t wz = car.position.z + static_cast<int32_t>(R.m[2][1] * along * 65536.0f);
  const int32_t ground = gTrackWorld->ProbeObjectsBelow(wx, wy, wz, 0);
  // A probe result of 0 is read as no ground found, and the height then comes from the wheel.
  if (ground == 0) return FiniteOr0(fallback);
  // The subtraction is done in integers, which keeps the precision that large world coordinates
  // would lose as floats. A difference of 32768 is 0.5 m.
  const float h = static_cast<float>(wz - ground) / 65536.0f;
  // A height of 10 m or more either way would push the diagram out of its box, so it is replaced
  // by the wheel's own value.
  return std::isfinite(h) && h > -10.0f && h < 10.0f ? h : FiniteOr0(fallback);
}

}  // namespace

// The factor 0.04 is one over the 25 K width of a band. 37.5 K under the ideal gives blue 127,
// 12.5 K under gives green 127 with blue 128, and 12.5 K over gives red 127 with green 128. A
// difference that is not finite gives black, which also keeps NaN out of Channel.
uint32_t TemperatureColour(float t, float ideal) {
  const float d = t - ideal;
  if (!std::isfinite(d) || d <= -50.0f) return kBlack;
  if (d < -25.0f) return RgbToArgb(0, 0, Channel((d + 50.0f) * 0.04f * 255.0f));
  if (d < 0.0f) {
    const uint32_t g = Channel((d + 25.0f) * 0.04f * 255.0f);
    return RgbToArgb(0, g, 255 - g);
  }
  if (d < 25.0f) {
    const uint32_t r = Channel(d * 0.04f * 255.0f);
    return RgbToArgb(r, 255 - r, 0);
  }
  return RgbToArgb(255, 0, 0);
}

float IdealTemperature(uint32_t tyreType) { return TyreTypeOf(tyreType).optimumCelsius + 273.15f; }

// (y0 - y1, x1 - x0) is the segment's normal; it is scaled to `thickness` and applied to both
// sides, so the band is twice that wide. The negated test also catches a NaN length, so a segment
// of no length or with bad coordinates draws nothing.
void DrawThickLine(float thickness, float aspect, float x0, float y0, float x1, float y1, uint32_t colour) {
  float nx = y0 - y1, ny = x1 - x0;
  const float length = std::sqrt(nx * nx + ny * ny);
  if (!(length > 0.0f)) return;
  nx *= thickness / length;
  ny *= thickness / length * aspect;
  const HudVertex quad[4] = {{x0 - nx, y0 - ny, 0, 0, colour},
                             {x0 + nx, y0 + ny, 0, 1, colour},
                             {x1 + nx, y1 + ny, 1, 1, colour},
                             {x1 - nx, y1 - ny, 1, 0, colour}};
  ActiveHudCanvas().Quad(quad, 0);
}

int32_t ShownSector(const CarWheel& wheel, bool remote) {
  if (remote) return 0;
  const float turns = FiniteOr0(wheel.rotationAngle) / kTwoPi;
  // The clamp keeps the conversion to an integer in range after very many turns. A quarter turn
  // gives 4 - 8 = -4, which the double modulo below brings to sector 12.
  const float scaled = std::clamp(turns * 16.0f, -1.0e6f, 1.0e6f);
  const int32_t s = RoundToInt(scaled) - 8;
  return ((s % kTyreSegments) + kTyreSegments) % kTyreSegments;
}

void DrawTyreSection(const TyreShape& shape, const CarWheel& wheel, float thickness, float aspect, float scaleX,
                     float scaleY, float x, float y, bool remote) {
  // The code below uses rim points up to 13 and edges 0 to 10, so a shape with fewer points or
  // edges is not drawn.
  if (shape.pointCount < 16 || shape.edgeCount < 11) return;
  HudCanvas& canvas = ActiveHudCanvas();
  const float side = wheel.side < 0.0f ? -1.0f : 1.0f;
  // Points are measured from the wheel's centre. Taking off the radius less 5 mm puts the tread
  // beside the given y, and the rest of the section extends from there towards the hub.
  const float yOffset = shape.radius - 0.005f;
  const float ideal = IdealTemperature(shape.tyreType);
  auto at = [&](uint32_t index, float* px, float* py) {
    // An index out of range falls back to point 0. A negative edge index becomes a huge number in
    // the cast to unsigned and is caught by the same test.
    const TyrePoint& p = shape.points[index < shape.pointCount ? index : 0];
    *px = scaleX * p.x * side + x;
    *py = (p.y - yOffset) * scaleY + y;
  };
  const uint32_t rim = wheel.tyreDestroyed ? kBlack : TemperatureColour(wheel.AirTemperature(), ideal);
  const uint32_t hubColour = TemperatureColour(wheel.RimTemperature(shape), ideal);

  // The rim area between the rim's four corners.
  HudVertex corners[4];
  // The corners go round the rim's outline; with 12 before 13 the quad would cross itself.
  const uint32_t rimPoints[4] = {10, 11, 13, 12};
  for (int32_t i = 0; i < 4; ++i) {
    at(rimPoints[i], &corners[i].x, &corners[i].y);
    corners[i].u = corners[i].v = 0.0f;
    corners[i].argb = rim;
  }
  canvas.Quad(corners, 0);

  // The sector's tread zones and carcass halves.
  const int32_t sector = ShownSector(wheel, remote);
  uint32_t tread[3];
  float widthFactor[3];
  const float newDepth = shape.NewTreadDepth();
  for (int32_t k = 0; k < 3; ++k) {
    tread[k] = TemperatureColour(wheel.TreadTemperature(shape, sector, k), ideal);
    const float depth = wheel.tread[sector].zones[k].depth;
    // The share of tread left, 1 for new and 0 for worn out. A new depth of 0 gives 0 and avoids
    // the division.
    widthFactor[k] = newDepth > 0.0f ? std::clamp(FiniteOr0(depth) / newDepth, 0.0f, 1.0f) : 0.0f;
  }
  uint32_t carcass[2];
  for (int32_t h = 0; h < 2; ++h) carcass[h] = TemperatureColour(wheel.CarcassTemperature(shape, sector, h), ideal);
  // The points are mirrored by `side`, so the carcass half that belongs to segments 0 to 2 changes
  // with it.
  const int32_t near = side > 0.0f ? 0 : 1;

  // Later segments cover earlier ones: the middle tread zone, segment 4, comes last. The first
  // four in this order get no round ends, since the test below looks at the place n and not at the
  // segment.
  static const int32_t kOrder[11] = {2, 6, 9, 10, 0, 1, 3, 5, 7, 8, 4};
  for (int32_t n = 0; n < 11; ++n) {
    const int32_t segment = kOrder[n];
    const TyreEdge& edge = shape.edges[segment];
    float x0, y0, x1, y1;
    at(static_cast<uint32_t>(edge.a), &x0, &y0);
    at(static_cast<uint32_t>(edge.b), &x1, &y1);
    float t = thickness;
    uint32_t colour = hubColour;
    if (segment <= 2) {
      colour = carcass[near];
    } else if (segment >= 6 && segment <= 8) {
      colour = carcass[1 - near];
    } else if (segment >= 3 && segment <= 5) {
      int32_t zone = segment - 3;
      // On a mirrored tyre the outer two zones change places and the middle one stays: 0 becomes 2
      // and 2 becomes 0.
      if (side < 0.0f && zone != 1) zone = 2 - zone;
      colour = tread[zone];
      // DrawThickLine extends t to both sides, so moving the line inwards by t leaves its outer
      // edge on the outline. A tread worn to half gives t equal to `thickness`, and wear shows as
      // a band growing thinner from within.
      t = 2.0f * thickness * widthFactor[zone];
      // Into the tyre from its outline.
      const float raise = t * (scaleY > 0.0f ? -1.0f : 1.0f) * aspect;
      y0 += raise;
      y1 += raise;
    }
    DrawThickLine(t, aspect, x0, y0, x1, y1, colour);
    if (n >= 4) {
      canvas.Circle(6, x0, y0, t, colour);
      canvas.Circle(6, x1, y1, t, colour);
    }
  }
}

void DrawLiveGeometry(const Car* car, int32_t axle, float x, float y, float width, float height) {
  if (!car) return;
  axle &= 1;
  HudCanvas& canvas = ActiveHudCanvas();
  canvas.Box(x, y, x + width, y + height, RgbToArgb(148, 148, 148));
  const TyreShape& shape = car->tyreShapes[axle];
  const CarWheel* wheels[2] = {shape.leftWheel, shape.rightWheel};
  // Only wheels of the car's own array are drawn.
  for (const CarWheel*& w : wheels)
    if (w && (w < car->wheels || w >= car->wheels + 4)) w = nullptr;
  const float a = HudAspect();
  // The track fills 40 % of the width: 1.5 m in a box 0.9 wide gives 0.36 / 1.5 = 0.24 units per
  // metre. The floor of 0.5 m keeps a missing track width from dividing by zero.
  const float k = width * 0.4f / std::max(FiniteOr0(shape.trackWidth), 0.5f);
  const float above = HeightAboveGround(*car, axle, wheels[0] ? wheels[0] : wheels[1]);
  // The origin is raised by the car's height, so a point at ground level lands at 90 % of the
  // box's height however high the car rides.
  const Plot plot = {x + width * 0.5f, y + 0.9f * height - above * k * a, k, -k * a};
  const float thick = width * 0.006f, jointRadius = width * 0.012f;
  const float cellW = width * 0.02f, cellH = height * 0.04f;
  char text[64];
  Vec3 contact[2] = {};
  int32_t drawn = 0;
  for (int32_t i = 0; i < 2; ++i) {
    if (!wheels[i]) continue;
    // UpdateGeometry writes to the wheel, so it works on a copy and the simulation's wheel keeps
    // its state.
    CarWheel w = *wheels[i];
    w.UpdateGeometry(shape);
    const float side = w.side < 0.0f ? -1.0f : 1.0f;
    const float u = shape.uprightHalfLength;
    if (w.suspensionType == 3) {
      // In kind 3 the lower end of the upright is joined to mounts 1 and 2. Kind 4 uses both ends,
      // with mount 1 at the lower and mounts 0 and 2 at the upper. Other kinds get no links.
      const Vec3 end = Along(w.hub, w.steeringAxis, -u);
      Line(plot, thick, a, w.mount[1], end, RgbToArgb(255, 0, 0));
      Line(plot, thick, a, end, w.mount[2], RgbToArgb(255, 255, 0));
      Line(plot, thick, a, end, w.hub, RgbToArgb(0, 0, 255));
      for (const Vec3& j : {w.mount[1], end, w.mount[2]}) Joint(plot, jointRadius, j);
    } else if (w.suspensionType == 4) {
      const Vec3 lower = Along(w.hub, w.steeringAxis, -u), upper = Along(w.hub, w.steeringAxis, u);
      Line(plot, thick, a, w.mount[1], lower, RgbToArgb(255, 0, 0));
      Line(plot, thick, a, w.mount[0], upper, RgbToArgb(255, 255, 0));
      Line(plot, thick, a, w.mount[2], upper, RgbToArgb(255, 255, 0));
      Line(plot, thick, a, lower, upper, RgbToArgb(0, 0, 255));
      for (const Vec3& j : {w.mount[0], w.mount[1], w.mount[2], lower, upper}) Joint(plot, jointRadius, j);
    }
    // The tyre's outline at the bottom of the wheel, turned with its camber.
    const float ex = w.spinAxis.x * side, ez = w.spinAxis.z * side;
    // The spin axis turned by a right angle, with the sign chosen so that dz is not positive: the
    // outline then hangs below the hub whichever way the axis points.
    const float dx = ex > 0.0f ? ez : -ez, dz = ex > 0.0f ? -ex : ex;  // down, across the spin axis
    auto outline = [&](const TyrePoint& p) {
      const float across = p.x * side;
      return Vec3{w.hub.x + ex * across + dx * p.y, w.hub.y, w.hub.z + ez * across + dz * p.y};
    };
    for (uint32_t e = 0; e < shape.edgeCount && e < static_cast<uint32_t>(kTyreMaxEdges); ++e) {
      const TyreEdge& edge = shape.edges[e];
      // Edges naming points outside the shape are skipped, since they index the array directly
      // here.
      if (edge.a < 0 || edge.b < 0 || edge.a >= static_cast<int32_t>(shape.pointCount) ||
          edge.b >= static_cast<int32_t>(shape.pointCount))
        continue;
      const Vec3 p0 = outline(shape.points[edge.a]), p1 = outline(shape.points[edge.b]);
      Line(plot, thick, a, p0, p1, RgbToArgb(208, 208, 208));
      canvas.Circle(6, plot.X(p0.x), plot.Y(p0.z), thick, RgbToArgb(208, 208, 208));
      canvas.Circle(6, plot.X(p1.x), plot.Y(p1.z), thick, RgbToArgb(208, 208, 208));
    }
    // The steering axis, the spin axis and the contact force.
    if (w.suspensionType == 3 || w.suspensionType == 4)
      Line(plot, thick, a, w.hub, Along(w.hub, w.steeringAxis, shape.radius), RgbToArgb(0, 0, 255));
    Line(plot, thick * 0.5f, a, w.hub, Along(w.hub, w.spinAxis, shape.treadWidth * 0.5f), RgbToArgb(0, 128, 128));
    const Vec3 c = {w.hub.x + w.contactOffset.x, w.hub.y + w.contactOffset.y, w.hub.z + w.contactOffset.z};
    if (w.groundContact) {
      float fx = FiniteOr0(w.force.x), fz = FiniteOr0(w.force.z);
      const float length = std::sqrt(fx * fx + fz * fz);
      if (length > 0.0f) {
        // Dividing by the force's length leaves its direction alone: the line is 0.75 of the
        // tyre's radius long, centred on the contact point, however strong the force is.
        const float half = 0.375f * shape.radius / length;
        Line(plot, thick, a, {c.x - fx * half, 0, c.z - fz * half}, {c.x + fx * half, 0, c.z + fz * half},
             RgbToArgb(64, 64, 64));
      }
    }
    contact[drawn++] = c;

    // The measured angles of this wheel.
    const Vec3& s = w.steeringAxis;
    // asin is odd, so the two factors of `side` cancel and the sign follows the spin axis's z:
    // 0.05 gives about -2.87 degrees on either side. The clamp keeps rounding from leaving asin's
    // range.
    const float camber = -side * std::asin(std::clamp(FiniteOr0(w.spinAxis.z) * side, -1.0f, 1.0f)) * kDegrees;
    // The angle between the steering axis and the vertical across the car, with `side` making both
    // wheels of a symmetric axle read alike. A z of 0 gives 0 instead of a division by zero.
    const float inclination = s.z != 0.0f ? std::atan(-(s.x / s.z) * side) : 0.0f;
    const float caster = s.z != 0.0f ? std::atan(-s.y / s.z) : 0.0f;
    const Vec3 axisPoint = w.suspensionType == 3 || w.suspensionType == 4 ? Along(w.hub, s, -u) : w.hub;
    const float scrub = (c.x - axisPoint.x) * side - (axisPoint.z - c.z) * std::sin(inclination);
    const float values[4] = {camber, inclination * kDegrees, caster * kDegrees, scrub};
    static const TextId kLines[4] = {TX_3g_live_cmb, TX_3g_live_inc, TX_3g_live_cst, TX_3g_live_scr};
    float ty = y + height * 0.02f;
    for (int32_t l = 0; l < 4; ++l) {
      // The translated text is itself the format, so it must take exactly one floating-point
      // value.
      std::snprintf(text, sizeof text, Tx(kLines[l]), static_cast<double>(FiniteOr0(values[l])));
      if (side < 0.0f)
        canvas.Text(HudTextKind::kLeft, text, x + 0.02f * width, ty, cellW, cellH, kWhite, gCodePageIndex);
      else
        canvas.Text(HudTextKind::kRight, text, x + width - 0.02f * width, ty, cellW, cellH, kWhite, gCodePageIndex);
      ty += cellH;
    }
  }

  // The axle and its suspension kind, and the track between two wheels.
  static const TextId kKinds[5] = {TX_3g_susrigid, TX_3g_sustrail, TX_3g_susffork, TX_3g_susmacph, TX_3g_susdwish};
  const uint32_t kind = shape.suspensionType;
  std::snprintf(text, sizeof text, "%s : %s", Tx(axle == 1 ? TX_3g_capsfrnt : TX_3g_capsrear),
                kind < 5 ? Tx(kKinds[kind]) : "");
  const float centre = x + width * 0.5f;
  float ty = y + height * 0.02f;
  canvas.Text(HudTextKind::kLeft, text, centre - canvas.Measure(text, cellW, gCodePageIndex) * 0.5f, ty, cellW, cellH,
              kWhite, gCodePageIndex);
  // The track needs both contact points; `drawn` counts the wheels that were present, and with one
  // missing the text is left out.
  if (drawn == 2) {
    const float dx = contact[1].x - contact[0].x, dy = contact[1].y - contact[0].y, dz = contact[1].z - contact[0].z;
    std::snprintf(text, sizeof text, Tx(TX_3g_live_trk), static_cast<double>(FiniteOr0(std::sqrt(dx * dx + dy * dy + dz * dz))));
    ty += 2.0f * cellH;
    canvas.Text(HudTextKind::kLeft, text, centre - canvas.Measure(text, cellW, gCodePageIndex) * 0.5f, ty, cellW,
                cellH, kWhite, gCodePageIndex);
  }
}
