/*
 * Draws one car into the current view: wheels, body, suspension, driver, cockpit objects and
 * optional force arrows. DrawCar builds the camera-relative frame, culls, picks a detail level,
 * sets the lighting and shadow inputs, then passes the same frame and CarLook to the part drawers.
 * CarLook carries results between them: DrawFigure queues helmets that DrawBody draws, and
 * DrawBody leaves a level that DrawCarDeferredAlpha must draw afterwards. DrawCarPreview runs the
 * same path under a temporary view and puts the changed globals back. Frames hold 16.16 metres,
 * world matrices hold float metres.
 */
#include "scene/cardraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/config.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "base/smallfiles.h"
#include "base/textsafe.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/helmet.h"
#include "gfx/model.h"
#include "gfx/primitives.h"
#include "gfx/scenemisc.h"
#include "gfx/rendermesh.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "net/network.h"
#include "services/world.h"
#include "scene/carlook.h"
#include "vehicle/car.h"

// DrawCar adds 4, 2 or 1 per car, so near cars weigh more than far ones.
int32_t gCarDrawCost = 0;
// Any nonzero value turns the draw into the overlay kind; the arrows of DrawForces need exactly 1.
int32_t gDrawForces = 0;
// This also selects the drawing path: nonzero queues the body and helmet models with float world
// matrices, zero draws their meshes through fixed camera frames.
int32_t gFrustumCulling = 1;
// Multiplies the camera distance before the level is chosen, so values above 1 bring the coarser
// levels nearer.
float gLodScale = 1.0f;
CarDrawSession gCarDrawSession;

namespace {

constexpr int32_t kMetre = 65536;
using sim::kPi;

// 1.5 m becomes 98304. A 16.16 value in 32 bits ends just short of 32768 m either way.
int32_t Fx(float metres) { return RoundToInt(metres * 65536.0f); }

// Radians to the fixed rotations' 65536ths of a turn.
uint32_t TurnUnits(float radians) {
  // The mask wraps negative and full turns into 0 to 65535: minus a quarter turn rounds to -16384
  // and comes out as 49152.
  return static_cast<uint32_t>(RoundToInt(radians * (65536.0f / (2.0f * kPi)))) & 0xFFFFu;
}

// Length of a 16.16 vector in 16.16 (64-bit squares).
int32_t Length16(const FixedVec3& v) {
  // Doubles take the sum of three squares of up to 2^62 without overflow. The cap keeps the cast
  // in range, since three large components can give a length beyond the int32 maximum.
  const double x = v.x, y = v.y, z = v.z;
  return static_cast<int32_t>(std::min(std::sqrt(x * x + y * y + z * z), 2147483647.0));
}

// A frame of the car's parts: the car's camera frame composed with a part
// placed at p (car axes) and turned by m.
FixedFrame PartFrame(const FixedFrame& car, const FixedMat3& m, const FixedVec3& p) {
  FixedFrame part, out;
  FixedFrame::Set(part, m, p);
  FixedFrame::Compose(car, part, out);
  return out;
}

FixedMat3 Identity3() {
  FixedMat3 m;
  FixedMat3::SetDiagonal(m, {65536, 65536, 65536});
  return m;
}

// A row-vector world matrix from a column rotation (world = R body) and a
// position in metres.
Mat4 WorldMatrixOf(const Mat3& r, float x, float y, float z) {
  Mat4 w = Mat4::Identity();
  // Swapping the indices transposes the rotation, so row i holds body axis i in world axes, as row
  // vectors need; the translation then goes into row 3.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w.m[i][j] = r.m[j][i];
  w.m[3][0] = x, w.m[3][1] = y, w.m[3][2] = z;
  return w;
}

}  // namespace

// The parts of a car's drawing.
static void PrepareDraw(const Car& car, CarLook& look, FixedFrame* frame);
static void SetUpLighting(const Car& car, CarLook& look);
static void SetHighlightVectors(const CarLook& look, bool cockpit);
static void DrawCockpitObjects(const Car& car, CarLook& look, int32_t kind, int32_t L, const FixedFrame& frame);
static void DrawFigure(const Car& car, CarLook& look, const FigureEntry& figure, const float seatIn[3],
                       std::vector<FixedFrame>& pose, int32_t kind, int32_t L, bool nearParts, bool turnHead,
                       const FixedFrame& frame);
static void DrawDriver(Car& car, CarLook& look, int32_t kind, int32_t L, bool nearParts, const FixedFrame& frame);
static void DrawWheels(Car& car, CarLook& look, const FixedFrame& frame, int32_t L);
static void DrawSuspensionTubes(const Car& car, const CarLook& look, bool all, bool nearFlag);
static void DrawForces(const Car& car, const CarLook& look, const FixedFrame& frame);
static void DrawBody(CarLook& look, int32_t kind, int32_t level);

// Twelve slots: front axle 0 to 5, rear 6 to 11, within them left, middle and right, each with an
// inner and an outer model. The rear right outer model is 6 + 2 * 2 + 1 = 11. A side other than
// exactly -1 or 1 counts as middle.
int32_t WheelModelIndex(uint32_t axle, float side, bool outer) {
  const int32_t s = side == -1.0f ? 0 : side == 1.0f ? 2 : 1;
  return (axle ? 0 : 6) + s * 2 + (outer ? 1 : 0);
}

// A mode that is neither of the two windings stays as it is, so calling this twice brings back the
// state found before the first call. DrawWheels relies on that around the tyre.
void FlipCullMode() {
  const uint32_t mode = GfxGetRenderState(plat::RS_CULLMODE);
  if (mode == plat::kCullCw)
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullCcw);
  else if (mode == plat::kCullCcw)
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullCw);
}

void DrawTyre(const Car&, int32_t, const FixedFrame&, const Mat4&) {}

// Takes the point as a world position and the force in car axes, the way DrawForces prepares them.
// An index outside the first four wheels or the car's wheel count draws nothing.
void DrawTyreForce(const Car& car, int32_t wheel, const FixedFrame& frame, const FixedVec3& point, const Vec3& force,
                   float divisor) {
  if (wheel < 0 || wheel >= std::min(car.wheelCount, 4)) return;
  ForceVectorArgs args;
  args.frame = frame;
  args.point = point;
  args.force = force;
  args.divisor = divisor;
  car.wheels[wheel].DrawWheelForceVector(args);
}

// The 16.16 copies of the rotation and position and the camera-relative
// frame of the current view.
static void PrepareDraw(const Car& car, CarLook& look, FixedFrame* frame) {
  Mat3::ToFixed(car.orientation, look.drawRotation);
  look.drawPosition = car.position;
  const View& v = *gCurrentView;
  // Camera rotation times car rotation: the result takes car axes straight to camera axes.
  FixedMat3::Multiply(gCameraFrame.m, look.drawRotation, frame->m);
  // The subtraction is done in world fixed point before rotating, so large world coordinates
  // cancel exactly and only the offset from the camera gets rotated.
  const FixedVec3 rel{car.position.x - v.position.x, car.position.y - v.position.y, car.position.z - v.position.z};
  FixedMat3::Transform(gCameraFrame.m, rel, frame->t);
  // Kept in the look because the tubes, the highlight vectors and the mesh path of the body read
  // it from there.
  look.cameraFrame = *frame;
}

void GetWheelAxleEnds(const Car& car, int32_t wheel, Vec3* inner, Vec3* outer, Vec3* centre) {
  if (wheel < 0 || wheel >= std::min(car.wheelCount, 4)) return;
  const CarWheel& w = car.wheels[wheel];
  const TyreShape& shape = car.tyreShapes[w.axle ? 1 : 0];
  const float h = shape.treadWidth * 0.5f;
  const Vec3& a = w.spinAxis;
  *centre = w.position;
  *inner = {w.position.x - h * a.x, w.position.y - h * a.y, w.position.z - h * a.z};
  *outer = {w.position.x + h * a.x, w.position.y + h * a.y, w.position.z + h * a.z};
}

// car.drawn reports that the car passed culling, not that something was drawn: it stays 1 when the
// level search or a missing body ends the call later. key may be null.
void DrawCar(Car& car, int32_t kind, int32_t* key) {
  if (!RunModeHasGraphics()) return;
  CarLook& look = LookOf(car);
  // The frame's flags and the camera-relative frame.
  car.drawn = 0;
  // Cleared before culling, so a car that drops out of view doesn't keep the shadow requests of
  // its previous draw.
  look.sunShadow = look.overheadShadow = 0;
  FixedFrame frame;
  PrepareDraw(car, look, &frame);
  const float cameraDistance = static_cast<float>(Length16(frame.t));
  const bool inside = kind == kCarDrawCockpit || kind == kCarDrawInside;
  // The depth key is written for culled cars too: a car's label may still
  // go into the alpha pass.
  if (key) *key = inside ? kMetre : RoundToInt(cameraDistance);
  // Culling.
  if (kind > 1 && gFrustumCulling && FrustumTestSphere(frame.t, car.boundingRadius) == kFrustumOutside) return;
  // With the forces shown the car draws as an overlay; it counts as drawn.
  if (gDrawForces) kind = kCarDrawOverlay;
  car.drawn = 1;
  // Distance.
  int32_t D, L;
  // From inside, both distances are pinned to 1 m, so the distance limits of the parts treat the
  // whole car as near.
  if (inside) {
    D = L = kMetre;
  } else {
    float d = cameraDistance;
    // L is the scaled distance for levels and part limits, D the plain one for the cost and the
    // multiplayer test. A car 20 m away with gLodScale 1.5 has L = 30 m and D = 20 m. The cap at
    // 2.0e9 keeps the rounded value inside int32, and halfFactor comes afterwards so that it
    // affects D alone.
    L = std::max(RoundToInt(std::min(gLodScale * d, 2.0e9f)), kMetre);
    if (gCurrentView->halfFactor < 1.0f) d *= gCurrentView->halfFactor;
    D = std::max(RoundToInt(d), kMetre);
    // A latch: once set, this code doesn't clear it. The gap in speed is taken off the distance,
    // so fast closing cars count earlier: 150 m away with a speed difference of 60 gives 90, which
    // passes a mpDrawDist of 100.
    if (gMultiplayerOn && !car.seenNear) {
      const float s = gCarDrawSession.viewedCarSpeed;
      if (gConfig.mpSpeedupOpt == 0 || gCarDrawSession.outsideView ||
          static_cast<float>(D) - std::fabs(s - car.speed) * 65536.0f < gConfig.mpDrawDist * 65536.0f)
        car.seenNear = 1;
    }
  }
  // Level.
  const int32_t levels = std::clamp(look.levelCount, 0, kCarMaxLevels);
  // The search stops at the first level whose limit reaches L: with limits of 10, 30 and 80 m and
  // L = 40 m that is level 2. The cockpit kind skips the search and keeps level 0.
  int32_t level = 0;
  if (kind != kCarDrawCockpit) {
    // Uses D rather than L, so gLodScale doesn't change the count. The cost is added even if the
    // car turns out to be beyond its last level.
    gCarDrawCost += levels > 0 && D <= look.levelDistance[0] ? 4 : levels > 1 && D <= look.levelDistance[1] ? 2 : 1;
    while (level < levels && look.levelDistance[level] < L) ++level;
    // Beyond the last limit nothing is drawn. A look without levels ends here too, as both values
    // are 0.
    if (level == levels) return;
  }
  // A car without a body.
  if (!look.bodyModel && !look.levelMeshes[0]) {
    gCarDrawSession.steeringHands = 0;
    return;
  }
  // Pending mesh work waits until the car has passed culling and the level search, and must come
  // before the parts below use the meshes.
  if (car.meshDentsPending) ApplyCarMeshDents(car);
  if (car.wheelMeshesPending) BuildCarWheelMeshes(car);
  // Lighting.
  if (kind > 1)
    SetUpLighting(car, look);
  else
    look.lightGridUsed = 0;
  // Shadows.
  const bool lastLevel = level >= levels - 1;
  // Needs the lightShade that SetUpLighting has just written. The last level gets no shadow, and
  // neither does a car drawn without culling, as in the preview.
  if (kind >= 2 && gFrustumCulling && gCardConfig.simpleTrack != 2 && gConfig.shadowMode >= 1 &&
      kind != kCarDrawCockpit && !lastLevel && !(kind == kCarDrawInside && (car.carFlags & kCarFlagNoWheelsInside)) &&
      World().HasShadowLights()) {
    const View& v = *gCurrentView;
    // The two limits overlap: a shade of 0.5 requests both shadows, one near 0 only the sun's, one
    // near 1 only the overhead one. With a sunDir of length 1.0 the light sits 100 m from the car.
    if (look.lightShade < 0.99f) {
      look.sunShadow = 1;
      look.sunShadowLight = {car.position.x + v.sunDir.x * 100, car.position.y + v.sunDir.y * 100,
                             car.position.z + v.sunDir.z * 100};
    }
    if (look.lightShade > 0.01f) {
      // The overhead light is placed 10 m above the car. Its strength falls with the shade: 0.5
      // gives 1 - 0.165 = 0.835.
      look.overheadShadow = 1;
      look.overheadShadowLight = {car.position.x, car.position.y, car.position.z + 10 * kMetre};
      look.overheadShadowStrength = 1.0f - 0.33f * look.lightShade;
    }
    look.groundHeight = car.position.z + look.groundOffset;
    // The low bits hold level + 1, and 256 is added when the next level isn't the last one either.
    // With four levels, level 1 gives 2 + 256 = 258 and level 2 gives 3.
    look.shadowDetail = static_cast<uint32_t>(level + 1) | (level + 1 < levels - 1 ? 256u : 0u);
  }
  // World matrix.
  look.worldMatrix =
      WorldMatrixOf(car.orientation, static_cast<float>(car.position.x) / 65536.0f,
                    static_cast<float>(car.position.y) / 65536.0f, static_cast<float>(car.position.z) / 65536.0f);
  // Exposed suspension.
  if ((car.carFlags & kCarFlagTubes) && level == 0) DrawSuspensionTubes(car, look, false, L < 2 * kMetre);
  // Emptied before the figures queue their helmets. An overlay draw never reaches DrawBody, so its
  // entries would otherwise carry over into the next draw.
  look.queuedHelmetCount = 0;
  // Cockpit objects and the driver.
  if (!(kind == kCarDrawOutside && level > 0)) {
    if (kind > 1 || (kind == kCarDrawOverlay && gDrawForces)) DrawCockpitObjects(car, look, kind, L, frame);
    // The flag restricts the figure bodies to 12 m; cars without it, and the force display, show
    // them at any distance the levels allow.
    const bool nearParts = L < 12 * kMetre || !(car.carFlags & kCarFlagNearParts) || gDrawForces;
    DrawDriver(car, look, kind, L, nearParts, frame);
  }
  // Wheels.
  bool wheelsToo = false;
  // From outside, the last level goes without separate wheels unless it is the only level. The two
  // inside kinds leave the choice to the car's flag.
  if (kind == kCarDrawOverlay)
    wheelsToo = true;
  else if (kind == kCarDrawCockpit || kind == kCarDrawInside)
    wheelsToo = !(car.carFlags & kCarFlagNoWheelsInside);
  else if (kind == kCarDrawOutside)
    wheelsToo = !lastLevel || levels == 1;
  if (wheelsToo) {
    // Wheels get highlights in perspective views whatever the view's setting; the old value goes
    // back at once because the body is drawn with the same view.
    const int32_t specular = gCurrentView->specular;
    if (gOrthoSize == 0) gCurrentView->specular = 1;
    DrawWheels(car, look, frame, L);
    gCurrentView->specular = specular;
  }
  // The body.
  if (kind > kCarDrawOverlay) DrawBody(look, kind, level);
  // Force display.
  if (gDrawForces == 1) DrawForces(car, look, frame);
}

// Fills the light set, the shade and the ground colour, either from the track's light grid or,
// when there is no usable grid, from the view's sun. lightGridUsed tells DrawBody which of the two
// happened.
static void SetUpLighting(const Car& car, CarLook& look) {
  ShaderLightSet& ls = look.lightSet;
  const View& v = *gCurrentView;
  for (int i = 0; i < 3; ++i) ls.skyColour[i] = static_cast<float>(gLightBase[i]) / 256.0f;
  ls.skyColour[3] = 1.0f;
  for (float& g : ls.groundFactor) g = 1.0f;
  ls.environmentStrength = gConfig.carShine;
  CarLightGrid grid;
  CarGridPlace place;
  if (!World().CarLightGridAt(car.position, car.pathNode, &grid, &place) || grid.width < 2 || grid.height < 1 ||
      !grid.cells || !grid.colours) {
    // Integer steps with a cap: an ambient value of 200 gives 200 * 255 / 200 / 2 = 127, then 127
    // / 128, about 0.99.
    for (int i = 0; i < 3; ++i)
      ls.sunColour[i] = static_cast<float>(std::min(v.ambientLight[i] * 255 / 200 / 2, 255)) / 128.0f;
    ls.sunColour[3] = 0.0f;
    for (int i = 0; i < 3; ++i) ls.sunDirection[i] = static_cast<float>((&v.sunDir.x)[i]) / 65536.0f;
    // The centre of the grid, as a starting place for the first draw that finds one.
    ls.u = ls.v = 0.5f;
    ls.metresAcross = ls.metresAlong = 1.0f;
    ls.pathDirection[0] = 0.0f, ls.pathDirection[1] = 1.0f, ls.pathDirection[2] = 0.0f;
    // Shade 0 makes DrawCar request the sun shadow and leave out the overhead one.
    look.lightShade = 0.0f;
    for (int i = 0; i < 3; ++i) look.groundColour[i] = 0;
    look.lightGridUsed = 0;
    return;
  }
  // The grid is sampled where the previous draw of this car left its place.
  const float fw = static_cast<float>(grid.width) * (std::isfinite(ls.u) ? ls.u : 0.5f);
  const float fh = static_cast<float>(grid.height) * (std::isfinite(ls.v) ? ls.v : 0.5f);
  // The inner clamp keeps the float within what the cast can hold. The column stops at width - 2
  // so that x + 1 stays in the row: with width 8 and u = 1, x is 6 and ax is limited to 1, which
  // selects column 7.
  const int32_t x = std::clamp(static_cast<int32_t>(std::clamp(fw, -1.0f, 1.0e6f)), 0, grid.width - 2);
  const int32_t y = std::clamp(static_cast<int32_t>(std::clamp(fh, -1.0f, 1.0e6f)), 0, grid.height - 1);
  const float ax = std::clamp(fw - static_cast<float>(x), 0.0f, 1.0f);
  const float ay = std::clamp(fh - static_cast<float>(y), 0.0f, 1.0f);
  // Rows wrap around, so the last row blends into row 0; columns don't wrap.
  const int32_t y1 = (y + 1) % grid.height;
  const size_t idx[4] = {static_cast<size_t>(y) * grid.width + x, static_cast<size_t>(y) * grid.width + x + 1,
                         static_cast<size_t>(y1) * grid.width + x, static_cast<size_t>(y1) * grid.width + x + 1};
  // Bilinear weights, adding up to 1: ax = 0.25 and ay = 0.5 give 0.375, 0.125, 0.375 and 0.125.
  const float wgt[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
  float dir[3] = {0, 0, 0}, shade = 0, colour[3] = {0, 0, 0}, ground[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    // A cell takes 8 bytes: three for direction, one for shade, three for colour, and a last one
    // that isn't read. The ground colours use a separate table with a stride of 4.
    const uint8_t* c = grid.cells + idx[k] * 8;
    const uint8_t* g = grid.colours + idx[k] * 4;
    for (int i = 0; i < 3; ++i) {
      // The direction is biased by 127: byte 127 means 0, 254 means 1 and 0 means -1.
      dir[i] += wgt[k] * (static_cast<float>(c[i]) - 127.0f) / 127.0f;
      colour[i] += wgt[k] * static_cast<float>(c[4 + i]);
      ground[i] += wgt[k] * static_cast<float>(g[i]);
    }
    // The scale reaches 10, not 1: a byte of 51 already gives 2.0, so a low byte is enough to pass
    // the 0.99 limit in DrawCar.
    shade += wgt[k] * static_cast<float>(c[3]) * 10.0f / 255.0f;
  }
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  for (int i = 0; i < 3; ++i) {
    // Blending shortens the vector, so it is normalised again. If the corners cancel out to zero,
    // the light comes from straight above.
    ls.sunDirection[i] = len > 0.0f ? dir[i] / len : (i == 2 ? 1.0f : 0.0f);
    ls.sunColour[i] = colour[i] / 128.0f;
    look.groundColour[i] = static_cast<uint8_t>(std::clamp(RoundToInt(ground[i]), 0, 255));
  }
  ls.sunColour[3] = 0.0f;
  look.lightShade = shade;
  look.lightGridUsed = 1;
  // Stored after sampling, for this car's next draw. std::clamp lets a NaN through, which is why
  // the sampling tests with isfinite first.
  ls.u = std::clamp(place.u, 0.0f, 1.0f);
  ls.v = std::clamp(place.v, 0.0f, 1.0f);
  ls.metresAcross = place.metresAcross;
  ls.metresAlong = place.metresAlong;
  for (int i = 0; i < 3; ++i) ls.pathDirection[i] = place.direction[i];
}

// Overwrites the half vectors of the shared view. DrawBody saves them before calling and puts them
// back after its mesh is drawn.
static void SetHighlightVectors(const CarLook& look, bool cockpit) {
  // The half vectors between the light and the direction the car is seen
  // along: 1 m of depth in the cockpit, else the car's forward axis.
  View& v = *gCurrentView;
  // Column 1 of the camera frame is the car's y axis, its forward direction, seen in camera axes.
  const FixedVec3 forward{look.cameraFrame.m.m[0][1], look.cameraFrame.m.m[1][1], look.cameraFrame.m.m[2][1]};
  const FixedVec3 d = cockpit ? FixedVec3{0, 0, kMetre} : forward;
  FixedVec3 sun{v.sunDirCam.x - d.x, v.sunDirCam.y - d.y, v.sunDirCam.z - d.z};
  // A light lying exactly along d leaves a zero vector that can't be normalised; the highlight
  // then faces back along the depth axis.
  if (!sun.Normalize()) sun = {0, 0, -kMetre};
  FixedVec3 up{v.upCam.x - d.x, v.upCam.y - d.y, v.upCam.z - d.z};
  if (!up.Normalize()) up = {0, 0, -kMetre};
  v.sunHalfVec = sun;
  v.upHalfVec = up;
}

static void DrawCockpitObjects(const Car& car, CarLook& look, int32_t kind, int32_t L, const FixedFrame& frame) {
  const bool nearParts = L < 12 * kMetre || !(car.carFlags & kCarFlagNearParts) || gDrawForces;
  // The seat offset is given for right-hand drive, so left-hand drive changes its sign.
  const float seatX = car.leftHandDrive ? -car.seatOffset[0] : car.seatOffset[0];
  for (const CockpitObject& obj : look.cockpitObjects) {
    if (!obj.mesh) continue;
    // Skips objects smaller than 769 / 65536, about 1.2 percent, of L: a size of 19660 is drawn up
    // to about 25.6 m. The products need 64 bits.
    if (static_cast<int64_t>(obj.size) * 65536 < static_cast<int64_t>(769) * L) continue;
    FixedMat3 m = Identity3();
    FixedVec3 p = obj.position;
    switch (obj.type) {
      // The steering wheel. Its show settings allow values up to 1, where the driver in DrawDriver
      // needs 0: at 1 the wheel appears without the driver, and from 2 on neither does.
      case 2: {
        const bool show = (kind == kCarDrawOutside && nearParts) ||
                          (kind == kCarDrawCockpit && gConfig.internalShow <= 1) ||
                          (kind == kCarDrawInside && gCarView.customDriverWheel <= 1) ||
                          (kind == kCarDrawOverlay && gDrawForces);
        if (!show) continue;
        gCarDrawSession.steeringHands = 0;
        const float lock = static_cast<float>(car.maxSteerAngle) * kPi / 180.0f;
        // The road wheel angle becomes a share of full lock: half the lock with a
        // steeringWheelLock of 6 turns the wheel by 3 radians. Without a lock it stays straight,
        // which also avoids dividing by zero.
        const float turn = lock > 0.0f ? car.steerAngle / lock * car.steeringWheelLock : 0.0f;
        FixedMat3 zx, z;
        FixedMat3::RotationZX(zx, obj.steerAngles[0], obj.steerAngles[1]);
        FixedMat3::RotationZ(z, TurnUnits(turn));
        // The spin is on the right, so the wheel turns about its own axis before it is tilted into
        // place.
        FixedMat3::Multiply(zx, z, m);
        p.x = Fx(seatX);
        break;
      }
      case 3:
      case 4:
        if (kind <= 1) continue;
        break;
      // Moved along with the eye offsets of the inside views. Only the cockpit offset changes sign
      // for left-hand drive; from outside the object stays at its own position.
      case 10:
        if (kind <= 1) continue;
        if (kind == kCarDrawCockpit) {
          p.x += Fx(car.leftHandDrive ? -gCarView.cockpitEyeX : gCarView.cockpitEyeX);
          p.y += Fx(gCarView.cockpitEyeY);
          p.z += Fx(gCarView.cockpitEyeZ);
        } else if (kind == kCarDrawInside) {
          p.x += Fx(gCarView.customEyeX);
          p.y += Fx(gCarView.customEyeY);
          p.z += Fx(gCarView.customEyeZ);
        }
        break;
      default:
        continue;
    }
    obj.mesh->Draw(true, PartFrame(frame, m, p), 0);
  }
}

// Besides returning the eye, this poses the driver for the current steering angle and leaves the
// result in driverPose, which DrawDriver draws. The eye is relative to the figure, without the
// seat offset, and is zero when the call returns false.
bool DriverEyePoint(Car& car, float eye[3]) {
  CarLook& look = LookOf(car);
  eye[0] = eye[1] = eye[2] = 0.0f;
  if (!look.driverFigure || look.driverFigure->skeleton >= gHumanSystem.bodySets.size()) return false;
  BodySet& set = gHumanSystem.bodySets[look.driverFigure->skeleton];
  const int32_t n = static_cast<int32_t>(look.steerAnimation.keys.size());
  if (n < 1 || set.boneCount < 1) return false;
  // One key that doesn't match the bone count rejects the whole animation, as the placements are
  // passed on as bare pointers without a length.
  for (const AnimTrack& key : look.steerAnimation.keys)
    if (key.placements.size() != static_cast<size_t>(set.boneCount)) return false;
  if (n > 1) {
    // With five keys, full positive lock gives t = 0, straight ahead t = 2 and full negative lock
    // t = 4.
    const float lock = static_cast<float>(car.maxSteerAngle) * kPi / 180.0f;
    // Full lock one way is frame 0, the other way frame n - 1; a car without
    // a lock (or an angle past it) holds the nearest frame.
    float t = lock > 0.0f ? (1.0f - (lock + car.steerAngle) * 0.5f / lock) * static_cast<float>(n - 1)
                          : 0.5f * static_cast<float>(n - 1);
    if (!std::isfinite(t)) t = 0.5f * static_cast<float>(n - 1);
    t = std::clamp(t, 0.0f, static_cast<float>(n - 1));
    // At the very end t equals n - 1, so the second key wraps round to key 0, but the fraction t -
    // i is 0 there.
    const int32_t i = static_cast<int32_t>(t) % n;
    set.TransformPlacements(look.steerAnimation.keys[static_cast<size_t>(i)].placements.data(),
                            look.steerAnimation.keys[static_cast<size_t>((i + 1) % n)].placements.data(),
                            t - static_cast<float>(i));
  } else {
    set.LoadPlacements(look.steerAnimation.keys[0].placements.data());
  }
  look.driverPose.resize(static_cast<size_t>(set.boneCount));
  set.SavePlacements(look.driverPose.data());
  eye[0] = static_cast<float>(look.driverPose[0].t.x) / 65536.0f;
  eye[1] = static_cast<float>(look.driverPose[0].t.y) / 65536.0f;
  // The eye sits 2 cm below the origin of bone 0, the head.
  eye[2] = static_cast<float>(look.driverPose[0].t.z) / 65536.0f - 0.02f;
  return true;
}

// Can be called again without harm to a loaded animation: it returns early once keys exist. When
// the human system isn't loaded, it frees the poses instead.
void LoadSteerAnimations(Car& car) {
  CarLook& look = LookOf(car);
  if (!gHumanSystem.loaded) {
    look.steerAnimation.Free();
    for (CarExtraFigure& f : look.extraFigures) f.pose.Free();
    return;
  }
  if (!look.steerAnimation.keys.empty() || look.figureIndex < 0) return;
  // An index past the end falls back to the first figure, and the fallback is written into the
  // look.
  if (look.figureIndex >= static_cast<int32_t>(gHumanSystem.entries.size())) look.figureIndex = 0;
  if (gHumanSystem.entries.empty()) return;
  const FigureEntry& figure = gHumanSystem.entries[static_cast<size_t>(look.figureIndex)];
  if (figure.skeleton >= gHumanSystem.bodySets.size()) return;
  // Points into the entries vector, so it holds only as long as that vector isn't resized or
  // freed.
  look.driverFigure = &figure;
  const BodySet& set = gHumanSystem.bodySets[figure.skeleton];
  char path[64];
  // The name is cut to 7 characters, so the longest file name is 6 + 7 + 2 + 4 = 19 characters and
  // the path fits the buffer.
  std::snprintf(path, sizeof path, "data\\move\\steer_%.7s%s.ban", car.figureAnimationName,
                figure.skeleton != 0 ? "_F" : "");
  // path + 10 skips the ten characters of the folder prefix, so the check sees the bare file name.
  // If the check or the loading fails, a single track made from the body set's placements takes
  // over.
  if (!IsPlainFileName(path + 10, 31) || !look.steerAnimation.LoadFile(path, nullptr, set.boneCount))
    look.steerAnimation.CreateSingleTrack(set.AllocPlacements());
  // The steering is set straight for one call so that driverPose gets filled with a neutral pose
  // before the first draw; the eye itself isn't used.
  const float held = car.steerAngle;
  car.steerAngle = 0.0f;
  float eye[3];
  DriverEyePoint(car, eye);
  car.steerAngle = held;
}

// turnHead changes pose in place. That doesn't build up for the driver, because DriverEyePoint
// rewrites the pose before each draw; the extra figures keep theirs and so pass false.
static void DrawFigure(const Car& car, CarLook& look, const FigureEntry& figure, const float seatIn[3],
                       std::vector<FixedFrame>& pose, int32_t kind, int32_t L, bool nearParts, bool turnHead,
                       const FixedFrame& frame) {
  const QmeObject* mesh = figure.mesh;
  if (!mesh || pose.empty()) return;
  const float seat[3] = {car.leftHandDrive ? -seatIn[0] : seatIn[0], seatIn[1], seatIn[2]};
  const FixedVec3 seatPoint{Fx(seat[0]), Fx(seat[1]), Fx(seat[2])};
  FixedVec3 seatCam;
  FixedFrame::TransformPoint(frame, seatPoint, seatCam);
  // A 2 m sphere about the seat stands for the whole figure. This test runs even with
  // gFrustumCulling off.
  if (FrustumTestSphere(seatCam, 2 * kMetre) == kFrustumOutside) return;
  const int32_t level = figure.LevelFor(L);
  if (level < 0) return;
  // The head turns only at the two finest levels, and the pose must have both a head and a neck.
  if (turnHead && level < 2 && pose.size() >= 2) {
    // The head (body 0) and neck (body 1) turn with the look angles, the
    // head swinging about the neck.
    FixedMat3 turn;
    FixedMat3::RotationZX(turn, TurnUnits(look.lookAngles[0]), TurnUnits(look.lookAngles[1]));
    const FixedVec3 neck = pose[1].t;
    for (int b = 0; b < 2; ++b) {
      FixedMat3 turned;
      FixedMat3::Multiply(turn, pose[static_cast<size_t>(b)].m, turned);
      pose[static_cast<size_t>(b)].m = turned;
    }
    // The offset from neck to head is turned and added back to the neck, so the head moves on an
    // arc; turning the matrices alone would leave it in place.
    const FixedVec3 rel{pose[0].t.x - neck.x, pose[0].t.y - neck.y, pose[0].t.z - neck.z};
    FixedVec3 swung;
    FixedMat3::Transform(turn, rel, swung);
    pose[0].t = {neck.x + swung.x, neck.y + swung.y, neck.z + swung.z};
  }
  const FixedFrame seatFrame = PartFrame(frame, Identity3(), seatPoint);
  const RenderMesh* body = figure.levels[level].get();
  if (nearParts && body)
    const_cast<RenderMesh*>(body)->DrawSkinned(seatFrame, pose.data(), static_cast<int32_t>(pose.size()));
  // Driver figures wear the helmet; never seen from inside it.
  if (!(figure.flags & 1) || (kind == kCarDrawCockpit && gConfig.internalShow == 0)) return;
  // 32768 is half a turn about x, applied on the right, before the head's own rotation.
  FixedMat3 half;
  FixedMat3::RotationX(half, 32768);
  FixedMat3 headTurn;
  FixedMat3::Multiply(pose[0].m, half, headTurn);
  // Without culling the helmet is drawn at once through the camera frame. Otherwise it is queued
  // with a world matrix for DrawBody; once the queue is full, further helmets are left out.
  if (!gFrustumCulling) {
    if (level >= gHelmet.levelCount || !gHelmet.levels[level]) return;
    RenderMesh* helmet = gHelmet.levels[level].get();
    FixedFrame head;
    FixedFrame::Compose(seatFrame, {headTurn, pose[0].t}, head);
    HelmetSkinSwap swap(HelmetMeshMaterial(helmet), look.helmetSkin.second);
    helmet->Draw(true, head, 0);
  } else if (gHelmet.model && level < gHelmet.levelCount &&
             look.queuedHelmetCount < static_cast<int32_t>(std::size(look.queuedHelmets))) {
    // The helmet's world matrix: car rotation x (seat + head) and the head's
    // turn.
    Mat3 headRot;
    FixedMat3::ToFloat(headTurn, headRot);
    Mat3 world;
    Mat3::Multiply(car.orientation, headRot, world);
    // The head's place in car axes: the seat, already mirrored for left-hand drive, plus the
    // head's offset from the pose. The loop below turns it into world axes and adds the car's
    // position.
    const float local[3] = {seat[0] + static_cast<float>(pose[0].t.x) / 65536.0f,
                            seat[1] + static_cast<float>(pose[0].t.y) / 65536.0f,
                            seat[2] + static_cast<float>(pose[0].t.z) / 65536.0f};
    float p[3];
    for (int i = 0; i < 3; ++i)
      p[i] = static_cast<float>((&car.position.x)[i]) / 65536.0f + car.orientation.m[i][0] * local[0] +
             car.orientation.m[i][1] * local[1] + car.orientation.m[i][2] * local[2];
    CarLook::QueuedHelmet& q = look.queuedHelmets[look.queuedHelmetCount++];
    q.level = level;
    q.world = WorldMatrixOf(world, p[0], p[1], p[2]);
  }
}

static void DrawDriver(Car& car, CarLook& look, int32_t kind, int32_t L, bool nearParts, const FixedFrame& frame) {
  if (!(kind >= 2 || gDrawForces == 1)) return;
  // Stricter than the steering wheel's test: the inside kinds show the figures only while the
  // setting is below 1.
  const bool posed = kind == kCarDrawOutside || (kind == kCarDrawOverlay && gDrawForces) ||
                     (kind == kCarDrawCockpit && gConfig.internalShow < 1) ||
                     (kind == kCarDrawInside && gCarView.customDriverWheel < 1);
  if (!posed) return;
  if (look.figureIndex >= 0 && look.driverFigure && !look.steerAnimation.keys.empty()) {
    float eye[3];
    // Called mainly to rebuild driverPose; the eye it returns isn't needed here.
    if (DriverEyePoint(car, eye))
      DrawFigure(car, look, *look.driverFigure, car.seatOffset, look.driverPose, kind, L, nearParts, true, frame);
  }
  for (CarExtraFigure& extra : look.extraFigures)
    if (extra.figure)
      DrawFigure(car, look, *extra.figure, extra.seat, extra.pose.placements, kind, L, nearParts, false, frame);
}

static void DrawWheels(Car& car, CarLook& look, const FixedFrame& frame, int32_t L) {
  // Detail 1 applies up to 32 m unless lowResWheels is 2 or more. The shapes are rebuilt only on a
  // change of detail, and before the wheels below read them.
  const int32_t detail = L <= 32 * kMetre && gConfig.lowResWheels < 2 ? 1 : 2;
  if (detail != look.tyreDetail) {
    car.BuildTyreShapes(detail);
    look.tyreDetail = detail;
  }
  auto drawOne = [&](int32_t index, const CarWheel& w, const Mat3& turn, const Vec3& centre) {
    const FixedVec3 p{Fx(centre.x), Fx(centre.y), Fx(centre.z)};
    FixedMat3 m;
    Mat3::ToFixed(turn, m);
    const FixedFrame wheelFrame = PartFrame(frame, m, p);
    const TyreShape& shape = car.tyreShapes[w.axle ? 1 : 0];
    // A shape without a positive bounding radius is culled by its plain tyre radius.
    const int32_t radius = shape.boundingRadius > 0 ? shape.boundingRadius : Fx(shape.radius);
    if (gOrthoSize == 0 && FrustumTestSphere(wheelFrame.t, radius) == kFrustumOutside) return;
    FixedFrame drawFrame = wheelFrame;
    // Negating column 0 mirrors the model across its own x axis, so one set of axes serves both
    // sides. wheelFrame keeps the unmirrored rotation.
    if (w.side == -1.0f)
      for (int r = 0; r < 3; ++r) drawFrame.m.m[r][0] = -drawFrame.m.m[r][0];  // the left wheel mirrored
    Mat3 world;
    Mat3::Multiply(car.orientation, turn, world);
    float wp[3];
    for (int i = 0; i < 3; ++i)
      wp[i] = static_cast<float>((&car.position.x)[i]) / 65536.0f + car.orientation.m[i][0] * centre.x +
              car.orientation.m[i][1] * centre.y + car.orientation.m[i][2] * centre.z;
    const Mat4 worldMatrixOfWheel = WorldMatrixOf(world, wp[0], wp[1], wp[2]);
    // The rim stops at 12 m and the outer model at 32 m, so between the two only the tyre call and
    // the outer model remain.
    if (RenderMesh* rim = look.wheelModels[WheelModelIndex(w.axle, w.side, false)]; rim && L < 12 * kMetre)
      rim->Draw(true, drawFrame, 0);
    const bool sideWheel = w.side == 1.0f || w.side == -1.0f;
    // The second flip below undoes this one, so the outer model is drawn with the cull mode the
    // rim had.
    if (sideWheel) FlipCullMode();
    DrawTyre(car, index, drawFrame, worldMatrixOfWheel);
    if (sideWheel) FlipCullMode();
    if (RenderMesh* outer = look.wheelModels[WheelModelIndex(w.axle, w.side, true)]; outer && L < 32 * kMetre)
      outer->Draw(true, drawFrame, 0);
  };
  const int32_t n = std::clamp(car.wheelCount, 0, 4);
  for (int32_t i = 0; i < n; ++i) {
    const CarWheel& w = car.wheels[i];
    Mat3 steer, spin, turn;
    Mat3::AxisAngle(steer, w.steeringAxis, w.steeringAngle);
    Mat3::AxisAngle(spin, {1.0f, 0.0f, 0.0f}, -w.rotationAngle);
    // The spin is applied first, about the axle, and the steering then turns the spinning wheel.
    // In the other order the steering axis would rotate with the wheel.
    Mat3::Multiply(steer, spin, turn);
    drawOne(i, w, turn, w.position);
  }
  // The spare borrows the shape and models of wheel 0, hence the test for at least one wheel. A
  // quarter turn about y points its axle up or down, so it lies flat.
  if ((car.carFlags & kCarFlagSpareWheel) && n > 0) {
    Mat3 quarter;
    Mat3::AxisAngle(quarter, {0.0f, 1.0f, 0.0f}, kPi / 2.0f);
    const FixedVec3& spare = car.spareWheelPosition;
    const Vec3 c{static_cast<float>(spare.x) / 65536.0f, static_cast<float>(spare.y) / 65536.0f,
                 static_cast<float>(spare.z) / 65536.0f};
    drawOne(0, car.wheels[0], quarter, c);
  }
}

static void DrawSuspensionTubes(const Car& car, const CarLook& look, bool all, bool nearFlag) {
  // Must come before the cylinders, which are lit with the view's highlights.
  SetHighlightVectors(look, false);
  View& v = *gCurrentView;
  v.specular = 1;
  GfxBegin3D(gPlainWhiteMaterial);
  // The cylinders are placed through the car's camera frame, already relative to the camera, so
  // the view matrix is switched off until the batch has been flushed.
  GfxSetViewMatrix(nullptr);
  // The arm end points: outer, inner and centre of the left and right wheel
  // of each axle that shows its arms (index 0 rear, 1 front).
  FixedVec3 ends[2][2][3] = {};
  bool axleArms[2] = {false, false};
  const int32_t n = std::clamp(car.wheelCount, 0, 4);
  for (int32_t i = 0; i < n; ++i) {
    const CarWheel& w = car.wheels[i];
    const uint32_t axle = w.axle ? 1 : 0;
    // Axles without the arms flag leave their ends at zero and axleArms false, so the tubes that
    // need them are skipped below.
    if (!(car.carFlags & (axle ? kCarFlagFrontArms : kCarFlagRearArms))) continue;
    Vec3 inner, outer, centre;
    GetWheelAxleEnds(car, i, &inner, &outer, &centre);
    const int side = w.side == 1.0f ? 1 : 0;
    ends[axle][side][0] = {Fx(outer.x), Fx(outer.y), Fx(outer.z)};
    ends[axle][side][1] = {Fx(inner.x), Fx(inner.y), Fx(inner.z)};
    ends[axle][side][2] = {Fx(centre.x), Fx(centre.y), Fx(centre.z)};
    axleArms[axle] = true;
  }
  const int32_t points = static_cast<int32_t>(look.suspensionPoints.size());
  const bool flatClass = car.vehicleClass == 4 || car.vehicleClass == 10;
  auto mirror = [](FixedVec3 p) {
    p.x = -p.x;
    return p;
  };
  for (const SuspensionTube& tube : look.suspensionTubes) {
    if (!all && !(tube.flags & 1)) continue;
    const int32_t a = tube.from, b = tube.to;
    const bool aWheel = a < 0, bWheel = b < 0;
    // Valid ends run from -6 to points - 1; a tube with either end outside that is skipped.
    if ((!aWheel && a >= points) || (!bWheel && b >= points) || a < -6 || b < -6) continue;
    if (!aWheel && !bWheel) {
      const FixedVec3& p = look.suspensionPoints[static_cast<size_t>(a)];
      const FixedVec3& q = look.suspensionPoints[static_cast<size_t>(b)];
      // Equal indices mean a cross tube, from the point to its own mirror image. Two different
      // chassis points are drawn once per side.
      if (a == b) {
        DrawLitCylinder(look.cameraFrame, p, mirror(p), tube.radius, 0, nearFlag);
      } else {
        DrawLitCylinder(look.cameraFrame, p, q, tube.radius, 0, nearFlag);
        DrawLitCylinder(look.cameraFrame, mirror(p), mirror(q), tube.radius, 0, nearFlag);
      }
      continue;
    }
    // A wheel end: odd indices the front wheel, even the rear; -1, -2 the
    // outer point, -3, -4 the inner and -5, -6 the centre. Once per side.
    auto wheelAxle = [](int32_t i) { return (-i) % 2 == 1 ? 1 : 0; };
    // -4 is even, so rear, and (4 - 1) / 2 = 1 selects the inner point; -5 is odd, so front, and
    // (5 - 1) / 2 = 2 selects the centre.
    auto wheelPoint = [](int32_t i) { return (-i - 1) / 2; };
    // With two wheel ends, the axle of the first decides whether the tube is drawn.
    const int32_t axle = aWheel ? wheelAxle(a) : wheelAxle(b);
    if (!axleArms[axle]) continue;
    bool flattened = flatClass && ((aWheel && wheelPoint(a) < 2) || (bWheel && wheelPoint(b) < 2));
    // A wheel centre at either end wins: a tube from -1 to -5 stays round even for the flat
    // classes.
    if ((aWheel && wheelPoint(a) == 2) || (bWheel && wheelPoint(b) == 2)) flattened = false;
    for (int side = 0; side < 2; ++side) {
      auto end = [&](int32_t i) {
        if (i < 0) return ends[wheelAxle(i)][side][wheelPoint(i)];
        const FixedVec3& p = look.suspensionPoints[static_cast<size_t>(i)];
        return side == 1 ? p : mirror(p);  // chassis points are given for the right side
      };
      DrawLitCylinder(look.cameraFrame, end(a), end(b), tube.radius, flattened ? 1 : 0, nearFlag);
    }
  }
  // Flushed before the view matrix returns, so the batched tubes are still drawn in camera space.
  GfxFlush3D();
  GfxSetViewMatrix(&gViewMatrix);
  v.specular = 0;
}

static void DrawForces(const Car& car, const CarLook& look, const FixedFrame& frame) {
  // Scaling by mass keeps the arrows of light and heavy cars comparable: 1000 kg gives a divisor
  // of 1600. The negated test below also turns away a NaN.
  const float divisor = car.mass * 1.6f;
  if (!(divisor > 0.0f)) return;
  const int32_t n = std::clamp(car.wheelCount, 0, 4);
  for (int32_t i = 0; i < n; ++i) {
    const CarWheel& w = car.wheels[i];
    // The contact point is held relative to the car's position in world
    // axes; the force turned into the car's axes.
    const FixedVec3 point{car.position.x + Fx(w.contactPoint.x), car.position.y + Fx(w.contactPoint.y),
                          car.position.z + Fx(w.contactPoint.z + 1.0f / 64.0f)};
    const Mat3& r = car.orientation;
    // The indices are swapped against the usual product: this is the transposed rotation, which
    // takes world axes to car axes.
    const Vec3 f{r.m[0][0] * w.force.x + r.m[1][0] * w.force.y + r.m[2][0] * w.force.z,
                 r.m[0][1] * w.force.x + r.m[1][1] * w.force.y + r.m[2][1] * w.force.z,
                 r.m[0][2] * w.force.x + r.m[1][2] * w.force.y + r.m[2][2] * w.force.z};
    DrawTyreForce(car, i, frame, point, f, divisor);
  }
  for (const CarAeroRecord& a : look.aero) {
    // Here the point is given in car axes and has to be turned into world axes, the reverse of the
    // wheel forces; the record's two forces are added into one arrow.
    float p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = car.orientation.m[k][0] * a.point.x + car.orientation.m[k][1] * a.point.y +
             car.orientation.m[k][2] * a.point.z;
    const FixedVec3 point{car.position.x + Fx(p[0]), car.position.y + Fx(p[1]), car.position.z + Fx(p[2])};
    const Vec3 f{a.forces[0].x + a.forces[1].x, a.forces[0].y + a.forces[1].y, a.forces[0].z + a.forces[1].z};
    DrawForceVector(frame, point, f, divisor, gUiPalette.yellow, gUiPalette.lightBlue);
  }
}

static void DrawBody(CarLook& look, int32_t kind, int32_t level) {
  const bool lastLevel = level >= std::clamp(look.levelCount, 0, kCarMaxLevels) - 1;
  if (!gFrustumCulling) {
    // The software path: the level's mesh lit by the view's sun, from the
    // grid's colour where there is one.
    RenderMesh* mesh = look.levelMeshes[level];
    if (!mesh) return;
    View& v = *gCurrentView;
    int32_t savedSun[3];
    // The sun colour belongs to the shared view, so the car's grid colour may stand in for it only
    // during this mesh.
    std::memcpy(savedSun, v.sunLight, sizeof savedSun);
    if (look.lightGridUsed)
      for (int i = 0; i < 3; ++i) v.sunLight[i] = look.groundColour[i] * 2;
    const FixedVec3 savedSunHalf = v.sunHalfVec, savedUpHalf = v.upHalfVec;
    SetHighlightVectors(look, kind == kCarDrawCockpit);
    mesh->Draw(true, look.cameraFrame, 0);
    v.sunHalfVec = savedSunHalf;
    v.upHalfVec = savedUpHalf;
    std::memcpy(v.sunLight, savedSun, sizeof savedSun);
  } else if (look.bodyModel) {
    look.bodyModel->QueueGroup(level, 0);
    RefreshEnvMapTextures();
    look.bodyModel->DrawQueue(&look.worldMatrix, &look.lightSet);
  }
  if (!lastLevel) {
    // Transparent groups aren't drawn here: the bit for this level (level 2 is bit value 4) only
    // records the level for DrawCarDeferredAlpha.
    if (look.transparentGroups & (1u << level)) look.deferredAlphaLevel = level;
    bool blended = false;
    // Blending is switched on at the first opaque layer in use and off after the last, so a car
    // without such layers leaves the blend state alone.
    for (const CarLayerRecord& layer : look.layers) {
      if (!layer.model || !layer.enabled || layer.transparent) continue;
      if (!blended) GfxSetBlendMode(1, 1, 1, 1);
      blended = true;
      layer.model->QueueGroup(layer.group, 0);
      layer.model->DrawQueue(&look.worldMatrix, &look.lightSet);
    }
    if (blended) GfxSetBlendMode(0, 1, 1, 1);
  }
  // Draws what DrawFigure queued earlier in the same DrawCar call, with the car's own light set.
  if (gFrustumCulling && gHelmet.model) {
    // The helmets of the driver and the passengers with the car's skin.
    HelmetSkinSwap swap(HelmetModelMaterial(), look.helmetSkin.body);
    for (int32_t i = 0; i < look.queuedHelmetCount; ++i) {
      gHelmet.model->QueueGroup(look.queuedHelmets[i].level, 0);
      gHelmet.model->DrawQueue(&look.queuedHelmets[i].world, &look.lightSet);
    }
  }
  look.queuedHelmetCount = 0;
}

// Runs after DrawCar, whose worldMatrix and lightSet it uses again. A caller that has already set
// blending for several cars passes false.
void DrawCarDeferredAlpha(Car& car, bool setBlend) {
  CarLook& look = LookOf(car);
  if (setBlend) GfxSetBlendMode(1, 1, 1, 1);
  if (Model* alpha = look.alphaModel ? look.alphaModel : look.bodyModel;
      look.deferredAlphaLevel >= 0 && look.HasTransparentGroups() && alpha) {
    RefreshEnvMapTextures();
    alpha->QueueGroup(look.deferredAlphaLevel, 0);
    alpha->DrawQueue(&look.worldMatrix, &look.lightSet);
  }
  // Reset even when nothing was drawn, so a level is used at most once.
  look.deferredAlphaLevel = -1;
  // The label doesn't depend on the level, so a culled car can still show it. Clearing the text
  // makes it last for one call.
  if (look.labelText[0]) {
    PlateText().DrawWorldText(look.labelText, look.labelPosition[0], look.labelPosition[1], look.labelPosition[2], 0.3f,
                              0.45f, look.labelColour, look.labelMirrored);
    look.labelText[0] = 0;
  }
  if (setBlend) GfxSetBlendMode(0, 1, 1, 1);
}

// Draws the car from distance away, looking at the point x, y, z, with the sun turned by turn from
// the heading. It works on gMainView itself, so whatever it changes has to be saved first.
void DrawCarPreview(Car& car, uint16_t heading, uint16_t turn, int32_t x, int32_t y, int32_t z, int32_t distance,
                    float fovFactor) {
  if (gRunMode != RunMode::kInteractive) return;
  // No track world for the call.
  WorldProvider* world = Provider<WorldProvider>::IsNull() ? nullptr : &World();
  Provider<WorldProvider>::Install(nullptr);
  View* savedView = gCurrentView;
  gCurrentView = &gMainView;
  View& v = gMainView;
  const View saved = v;
  const float savedFov = gFovFactor;
  const int32_t savedCulling = gFrustumCulling;
  const int32_t savedViewport = gViewportMode;
  uint8_t savedBase[3];
  std::memcpy(savedBase, gLightBase, sizeof savedBase);
  // Selects the mesh path, which draws through the camera frame, and turns off the culling and
  // shadow branches of DrawCar.
  gFrustumCulling = 0;
  std::memcpy(gLightBase, v.groundColour, sizeof gLightBase);
  FixedMat3 m;
  // 1092 of 65536 is a tilt of about 6 degrees.
  FixedMat3::RotationZX(m, heading, 1092);
  FixedVec3 back;
  FixedMat3::Transform(m, {0, 65536, 0}, back);
  v.backDir = back;
  // The camera moves back from the target along the view's back direction, in 16.16 metres.
  v.position = {x + FixedMul(back.x, distance), y + FixedMul(back.y, distance), z + FixedMul(back.z, distance)};
  gViewportMode = 2;
  // The cast wraps the sum within one turn: 60000 + 10000 becomes 4464.
  const uint16_t sunHeading = static_cast<uint16_t>(heading + turn);
  v.sunSin = sim::Sin(static_cast<float>(sunHeading) * kPi / 32768.0f);
  v.sunCos = sim::Cos(static_cast<float>(sunHeading) * kPi / 32768.0f);
  // 10922 of 65536 is about 60 degrees, the tilt of the sun.
  FixedMat3::RotationZX(m, sunHeading, 10922);
  FixedMat3::Transform(m, {0, 65536, 0}, v.sunDir);
  gFovFactor = fovFactor;
  // Comes after the position, heading, viewport mode and field of view are set, and before DrawCar
  // reads the camera frame.
  UpdateViewMatrix();
  int32_t key = 0;
  DrawCar(car, kCarDrawOutside, &key);
  // The transparent groups follow at once, since the state they need is about to be undone.
  if (LookOf(car).deferredAlphaLevel >= 0) DrawCarDeferredAlpha(car, true);
  // Mode 0 is applied here; the saved mode is put back into the variable further down.
  gViewportMode = 0;
  SetViewportMode();
  v = saved;
  gFovFactor = savedFov;
  gFrustumCulling = savedCulling;
  gViewportMode = savedViewport;
  std::memcpy(gLightBase, savedBase, sizeof savedBase);
  gCurrentView = savedView;
  // The matrices are computed again only once the view, the field of view and gCurrentView are
  // back.
  UpdateViewMatrix();
  Provider<WorldProvider>::Install(world);
}
