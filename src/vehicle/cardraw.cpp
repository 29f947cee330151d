/*
 * Draws one car for the current view and keeps the state its later passes need. Car::Draw runs the
 * sequence: PrepareDraw builds the camera-relative frame, then come culling, level choice,
 * lighting, shadow set-up, the parts and lastly DrawBody. Results pass between steps through Car
 * members such as cameraFrame, lightShade, worldMatrix and lightSet, so the order matters.
 * See-through body groups are only noted during Draw and drawn by DrawDeferredAlpha, which must
 * follow it. DrawCarPreview wraps both calls in a temporary view and restores the global state it
 * changed.
 */
#include "vehicle/cardraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/config.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "base/smallfiles.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/helmet.h"
#include "gfx/model.h"
#include "gfx/primitives.h"
#include "gfx/rendermesh.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "services/network.h"
#include "services/world.h"
#include "vehicle/car.h"

int32_t gCarDrawCost = 0;
// Any nonzero value turns each draw into an overlay draw, which leaves out the body; only the
// value 1 also calls DrawForces.
int32_t gDrawForces = 0;
// Besides the sphere test this picks the body path: zero makes DrawBody use the software meshes
// and also rules out shadows.
int32_t gFrustumCulling = 1;
// Scales the distance used to choose a level: at 2.0 a car 10 m away gets the level meant for 20
// m.
float gLodScale = 1.0f;
CarDrawSession gCarDrawSession;

namespace {

constexpr int32_t kMetre = 65536;
constexpr float kPi = 3.14159265358979f;

[[maybe_unused]] int32_t Fx(float metres) { return RoundToInt(metres * 65536.0f); }

// Radians to the fixed rotations' 65536ths of a turn.
[[maybe_unused]] uint32_t TurnUnits(float radians) {
  // The mask wraps negative angles into one turn: a quarter turn gives 16384, and minus a quarter
  // turn gives -16384, which becomes 49152.
  return static_cast<uint32_t>(RoundToInt(radians * (65536.0f / (2.0f * kPi)))) & 0xFFFFu;
}

// Length of a 16.16 vector in 16.16 (64-bit squares).
int32_t Length16(const FixedVec3& v) {
  // Squares of 16.16 values overflow 32 bits, so the sum is taken in doubles and the root capped
  // at the largest int32_t. For example (3 m, 4 m, 0) is (196608, 262144, 0) and gives 327680, or
  // 5 m.
  const double x = v.x, y = v.y, z = v.z;
  return static_cast<int32_t>(std::min(std::sqrt(x * x + y * y + z * z), 2147483647.0));
}

// A frame of the car's parts: the car's camera frame composed with a part
// placed at p (car axes) and turned by m.
[[maybe_unused]] FixedFrame PartFrame(const FixedFrame& car, const FixedMat3& m, const FixedVec3& p) {
  FixedFrame part, out;
  FixedFrame::Set(part, m, p);
  FixedFrame::Compose(car, part, out);
  return out;
}

[[maybe_unused]] FixedMat3 Identity3() {
  FixedMat3 m;
  FixedMat3::SetDiagonal(m, {65536, 65536, 65536});
  return m;
}

// A row-vector world matrix from a column rotation (world = R body) and a
// position in metres.
Mat4 WorldMatrixOf(const Mat3& r, float x, float y, float z) {
  Mat4 w = Mat4::Identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w.m[i][j] = r.m[j][i];
  w.m[3][0] = x, w.m[3][1] = y, w.m[3][2] = z;
  return w;
}

}  // namespace

// Gives a distinct index from 0 to 11: six for each axle value, two for each side, inner before
// outer. Axle 1, side 1.0 and outer give 0 + 4 + 1 = 5; axle 0, side -1.0 and inner give 6. A side
// that is neither exactly -1 nor 1 takes the middle pair.
int32_t WheelModelIndex(uint32_t axle, float side, bool outer) {
  const int32_t s = side == -1.0f ? 0 : side == 1.0f ? 2 : 1;
  return (axle ? 0 : 6) + s * 2 + (outer ? 1 : 0);
}

// A mode other than the two windings is left alone, so calling this twice always brings back the
// starting state.
void FlipCullMode() {
  const uint32_t mode = GfxGetRenderState(plat::RS_CULLMODE);
  if (mode == plat::kCullCw)
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullCcw);
  else if (mode == plat::kCullCcw)
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullCw);
}

void DrawTyre(const Car&, int32_t, const FixedFrame&, const Mat4&) {}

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

// The view position is subtracted in fixed-point world axes before the rotation, so frame->t ends
// up as the vector from camera to car in camera axes. Draw takes both its culling and its distance
// from that, and DrawBody reuses the copy in cameraFrame.
void Car::PrepareDraw(FixedFrame* frame) {
  Mat3::ToFixed(orientation, drawRotation);
  drawPosition = position;
  const View& v = *gCurrentView;
  FixedMat3::Multiply(gCameraFrame.m, drawRotation, frame->m);
  const FixedVec3 rel{position.x - v.position.x, position.y - v.position.y, position.z - v.position.z};
  FixedMat3::Transform(gCameraFrame.m, rel, frame->t);
  cameraFrame = *frame;
}

void Car::GetWheelAxleEnds(int32_t wheel, Vec3* inner, Vec3* outer, Vec3* centre) const {
  // An index out of range leaves all three outputs untouched, so the caller must not read them
  // without values of its own.
  if (wheel < 0 || wheel >= std::min(wheelCount, 4)) return;
  const CarWheel& w = wheels[wheel];
  const TyreShape& shape = tyreShapes[w.axle ? 1 : 0];
  // The ends lie half a tread width either way along the spin axis: a 0.3 m tread puts them 0.15 m
  // from the centre.
  const float h = shape.treadWidth * 0.5f;
  const Vec3& a = w.spinAxis;
  *centre = w.position;
  *inner = {w.position.x - h * a.x, w.position.y - h * a.y, w.position.z - h * a.z};
  *outer = {w.position.x + h * a.x, w.position.y + h * a.y, w.position.z + h * a.z};
}

void Car::Draw(int32_t kind, int32_t* key) {
  if (!RunModeHasGraphics()) return;
  // 1. The frame's flags and the camera-relative frame.
  drawn = 0;
  sunShadow = overheadShadow = 0;
  FixedFrame frame;
  PrepareDraw(&frame);
  // 2. Culling.
  if (kind > 1 && gFrustumCulling && FrustumTestSphere(frame.t, boundingRadius) == kFrustumOutside) return;
  // 3.
  if (gDrawForces) kind = kCarDrawOverlay;
  drawn = 1;
  // 4. Distance.
  int32_t D, L;
  if (kind == kCarDrawCockpit || kind == kCarDrawInside) {
    // From inside the car the distance is fixed at one metre, and the caller's key is not written.
    D = L = kMetre;
  } else {
    float d = static_cast<float>(Length16(frame.t));
    if (key) *key = RoundToInt(d);
    // L chooses the level and D the cost, so they are scaled apart. With d at 20 m, gLodScale 1.5
    // and halfFactor 0.5, L is 30 m and D is 10 m. The cap at 2.0e9 keeps the conversion within
    // int32_t, and neither falls below one metre.
    L = std::max(RoundToInt(std::min(gLodScale * d, 2.0e9f)), kMetre);
    if (gCurrentView->halfFactor < 1.0f) d *= gCurrentView->halfFactor;
    D = std::max(RoundToInt(d), kMetre);
    if (gMultiplayerOn && !seenNear) {
      // Each unit of speed difference from the viewed car takes a metre off the distance. At 150 m
      // with a difference of 60 the test sees 90, which passes a limit of 100. Once seenNear is
      // set, the test is no longer made here.
      const float s = gCarDrawSession.viewedCarSpeed;
      if (gConfig.mpSpeedupOpt == 0 || gCarDrawSession.outsideView ||
          static_cast<float>(D) - std::fabs(s - speed) * 65536.0f < gConfig.mpDrawDist * 65536.0f)
        seenNear = 1;
    }
  }
  // 5. Level.
  int32_t level = 0;
  if (kind != kCarDrawCockpit) {
    gCarDrawCost += levelCount > 0 && D <= levelDistance[0] ? 4 : levelCount > 1 && D <= levelDistance[1] ? 2 : 1;
    // Takes the first level whose limit is not below L. With limits of 20 m and 50 m, an L of 30 m
    // gives level 1, while 60 m runs past the last one and the car is not drawn.
    const int32_t n = std::clamp(levelCount, 0, kCarMaxLevels);
    while (level < n && levelDistance[level] < L) ++level;
    if (level == n) return;
  }
  // 6. A car without a body.
  if (!bodyModel && !levelMeshes[0]) {
    gCarDrawSession.steeringHands = 0;
    return;
  }
  // 7. Lighting.
  if (kind > 1) SetUpLighting();
  // 8. Shadows.
  const bool lastLevel = level >= levelCount - 1;
  if (kind >= 2 && gFrustumCulling && gCardConfig.simpleTrack != 2 && gConfig.shadowMode >= 1 &&
      kind != kCarDrawCockpit && !lastLevel && !(kind == kCarDrawInside && (carFlags & kCarFlagNoWheelsInside)) &&
      World().HasShadowLights()) {
    const View& v = *gCurrentView;
    // lightShade was set by SetUpLighting just above, so that call has to come first. Between 0.01
    // and 0.99 both shadows are on; a shade of 0.5 gives the overhead one a strength of 0.835.
    if (lightShade < 0.99f) {
      sunShadow = 1;
      sunShadowLight = {position.x + v.sunDir.x * 100, position.y + v.sunDir.y * 100,
                        position.z + v.sunDir.z * 100};
    }
    if (lightShade > 0.01f) {
      overheadShadow = 1;
      overheadShadowLight = {position.x, position.y, position.z + 10 * kMetre};
      overheadShadowStrength = 1.0f - 0.33f * lightShade;
    }
    groundHeight = position.z + groundOffset;
    // The low bits hold the level plus one, and 256 is added while the next level is not the last.
    // With four levels, level 1 gives 258 and level 2 gives 3.
    shadowDetail = static_cast<uint32_t>(level + 1) | (level + 1 < levelCount - 1 ? 256u : 0u);
  }
  // 9. World matrix.
  worldMatrix = WorldMatrixOf(orientation, static_cast<float>(position.x) / 65536.0f,
                              static_cast<float>(position.y) / 65536.0f, static_cast<float>(position.z) / 65536.0f);
  // 10. Exposed suspension.
  if ((carFlags & kCarFlagTubes) && level == 0) DrawSuspensionTubes(false, L < 2 * kMetre);
  // DrawBody draws a helmet for any value from 0 up, so this reset stops one queued by an earlier
  // draw from appearing again.
  queuedHelmetLevel = -1;
  // 11.-13. Cockpit objects and the driver.
  if (!(kind == kCarDrawOutside && level > 0)) {
    if (kind > 1 || (kind == kCarDrawOverlay && gDrawForces)) DrawCockpitObjects(kind, L, frame);
    const bool nearParts = L < 12 * kMetre || !(carFlags & kCarFlagNearParts) || gDrawForces;
    DrawDriver(kind, L, nearParts, frame);
  }
  // 14. Wheels.
  bool wheelsToo = false;
  if (kind == kCarDrawOverlay)
    wheelsToo = true;
  else if (kind == kCarDrawCockpit || kind == kCarDrawInside)
    wheelsToo = !(carFlags & kCarFlagNoWheelsInside);
  else if (kind == kCarDrawOutside)
    wheelsToo = !lastLevel || levelCount == 1;
  // placeholder
  if (wheelsToo) {
    const int32_t specular = gCurrentView->specular;
    // The wheels are drawn with specular on unless an orthographic size is set; the view's own
    // setting is put back straight after.
    if (gOrthoSize == 0) gCurrentView->specular = 1;
    DrawWheels(frame, L);
    gCurrentView->specular = specular;
  }
  // 15.-16. The body.
  if (kind > kCarDrawOverlay) DrawBody(kind, level);
  // 17. Force display.
  if (gDrawForces == 1) DrawForces(frame);
}

void Car::SetUpLighting() {
  ShaderLightSet& ls = lightSet;
  const View& v = *gCurrentView;
  for (int i = 0; i < 3; ++i) ls.skyColour[i] = static_cast<float>(gLightBase[i]) / 256.0f;
  ls.skyColour[3] = 1.0f;
  for (float& g : ls.groundFactor) g = 1.0f;
  ls.environmentStrength = gConfig.carShine;
  CarLightGrid grid;
  CarGridPlace place;
  if (!World().CarLightGridAt(position, pathNode, &grid, &place) || grid.width < 2 || grid.height < 1 ||
      !grid.cells || !grid.colours) {
    // Without a usable grid the view's ambient light stands in: 200 becomes 127 in integer steps,
    // or about 0.99. The zero lightShade leaves only the sun shadow, and the zero groundColour
    // tells DrawBody to keep the view's sun colour.
    for (int i = 0; i < 3; ++i)
      ls.sunColour[i] = static_cast<float>(std::min(v.ambientLight[i] * 255 / 200 / 2, 255)) / 128.0f;
    ls.sunColour[3] = 0.0f;
    for (int i = 0; i < 3; ++i) ls.sunDirection[i] = static_cast<float>((&v.sunDir.x)[i]) / 65536.0f;
    ls.u = ls.v = 0.5f;
    ls.metresAcross = ls.metresAlong = 1.0f;
    ls.pathDirection[0] = 0.0f, ls.pathDirection[1] = 1.0f, ls.pathDirection[2] = 0.0f;
    lightShade = 0.0f;
    for (int i = 0; i < 3; ++i) groundColour[i] = 0;
    return;
  }
  // The grid is sampled where the previous draw of this car left its place.
  const float fw = static_cast<float>(grid.width) * (std::isfinite(ls.u) ? ls.u : 0.5f);
  const float fh = static_cast<float>(grid.height) * (std::isfinite(ls.v) ? ls.v : 0.5f);
  // The float is bounded before the cast because converting an out-of-range float to an integer is
  // undefined. Stopping x at width - 2 keeps x + 1 in the row: with a width of 8 and u at 1.0, x
  // is 6 and ax is 1, which selects column 7.
  const int32_t x = std::clamp(static_cast<int32_t>(std::clamp(fw, -1.0f, 1.0e6f)), 0, grid.width - 2);
  const int32_t y = std::clamp(static_cast<int32_t>(std::clamp(fh, -1.0f, 1.0e6f)), 0, grid.height - 1);
  const float ax = std::clamp(fw - static_cast<float>(x), 0.0f, 1.0f);
  const float ay = std::clamp(fh - static_cast<float>(y), 0.0f, 1.0f);
  // Rows wrap round, so the last row blends into row 0, whereas columns stop at the edge.
  const int32_t y1 = (y + 1) % grid.height;
  const size_t idx[4] = {static_cast<size_t>(y) * grid.width + x, static_cast<size_t>(y) * grid.width + x + 1,
                         static_cast<size_t>(y1) * grid.width + x, static_cast<size_t>(y1) * grid.width + x + 1};
  // The four weights add up to 1: ax 0.6 and ay 0.25 give 0.3, 0.45, 0.1 and 0.15.
  const float wgt[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
  float dir[3] = {0, 0, 0}, shade = 0, colour[3] = {0, 0, 0}, ground[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    // A cell takes eight bytes: three for direction centred on 127, one for shade, then three for
    // colour. A direction byte of 254 means 1 and 0 means -1.
    const uint8_t* c = grid.cells + idx[k] * 8;
    const uint8_t* g = grid.colours + idx[k] * 4;
    for (int i = 0; i < 3; ++i) {
      dir[i] += wgt[k] * (static_cast<float>(c[i]) - 127.0f) / 127.0f;
      colour[i] += wgt[k] * static_cast<float>(c[4 + i]);
      ground[i] += wgt[k] * static_cast<float>(g[i]);
    }
    shade += wgt[k] * static_cast<float>(c[3]) * 10.0f / 255.0f;
  }
  // Blending directions shortens them, so the sum is brought back to unit length; if they cancel
  // out entirely, the light comes from straight up.
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  for (int i = 0; i < 3; ++i) {
    ls.sunDirection[i] = len > 0.0f ? dir[i] / len : (i == 2 ? 1.0f : 0.0f);
    ls.sunColour[i] = colour[i] / 128.0f;
    groundColour[i] = static_cast<uint8_t>(std::clamp(RoundToInt(ground[i]), 0, 255));
  }
  ls.sunColour[3] = 0.0f;
  lightShade = shade;
  // Stored after sampling, so this place is the one the next call will sample.
  ls.u = std::clamp(place.u, 0.0f, 1.0f);
  ls.v = std::clamp(place.v, 0.0f, 1.0f);
  ls.metresAcross = place.metresAcross;
  ls.metresAlong = place.metresAlong;
  for (int i = 0; i < 3; ++i) ls.pathDirection[i] = place.direction[i];
}

void Car::DrawCockpitObjects(int32_t, int32_t, const FixedFrame&) {}

void Car::DrawDriver(int32_t, int32_t, bool, const FixedFrame&) {}

void Car::DrawWheels(const FixedFrame&, int32_t) {}

void Car::DrawSuspensionTubes(bool, bool) {}

void Car::DrawForces(const FixedFrame&) {}

void Car::DrawBody(int32_t kind, int32_t level) {
  const bool lastLevel = level >= levelCount - 1;
  if (!gFrustumCulling) {
    // The software path: the level's mesh lit by the view's sun, from the
    // grid's colour where there is one.
    RenderMesh* mesh = levelMeshes[level];
    if (!mesh) return;
    View& v = *gCurrentView;
    int32_t savedSun[3];
    std::memcpy(savedSun, v.sunLight, sizeof savedSun);
    // An all-black ground colour means there is no grid colour, and the view's sun stays as it is;
    // otherwise a value of 60 becomes 120.
    if (groundColour[0] | groundColour[1] | groundColour[2])
      for (int i = 0; i < 3; ++i) v.sunLight[i] = groundColour[i] * 2;
    const FixedVec3 forward{cameraFrame.m.m[0][1], cameraFrame.m.m[1][1], cameraFrame.m.m[2][1]};
    const FixedVec3 depth = kind == kCarDrawCockpit ? FixedVec3{0, 0, kMetre} : forward;
    FixedVec3 half{v.sunDirCam.x - depth.x, v.sunDirCam.y - depth.y, v.sunDirCam.z - depth.z};
    // If the sun and depth directions coincide, their difference has no length to normalise, so a
    // fixed vector facing the camera replaces it.
    if (!half.Normalize()) half = {0, 0, -kMetre};
    const FixedVec3 savedHalf = v.sunHalfVec;
    v.sunHalfVec = half;
    mesh->Draw(true, cameraFrame, 0);
    v.sunHalfVec = savedHalf;
    std::memcpy(v.sunLight, savedSun, sizeof savedSun);
  } else if (bodyModel) {
    bodyModel->QueueGroup(level, 0);
    RefreshEnvMapTextures();
    bodyModel->DrawQueue(&worldMatrix, &lightSet);
  }
  if (!lastLevel) {
    // Each bit of transparentGroups stands for a level; the level is kept here so that
    // DrawDeferredAlpha can draw its see-through group later.
    if (transparentGroups & (1u << level)) deferredAlphaLevel = level;
    bool blended = false;
    for (const CarLayerRecord& layer : layers) {
      if (!layer.model || !layer.enabled || layer.transparent) continue;
      // Blending is switched on at the first layer that is really drawn, and so needs switching
      // off only if there was one.
      if (!blended) GfxSetBlendMode(1, 1, 1, 1);
      blended = true;
      layer.model->QueueGroup(layer.group, 0);
      layer.model->DrawQueue(&worldMatrix, &lightSet);
    }
    if (blended) GfxSetBlendMode(0, 1, 1, 1);
  }
  if (gFrustumCulling && queuedHelmetLevel >= 0 && gHelmet.model) {
    HelmetSkinSwap swap(HelmetModelMaterial(), helmetSkin.body);
    gHelmet.model->QueueGroup(queuedHelmetLevel, 0);
    gHelmet.model->DrawQueue(&helmetMatrix, &lightSet);
  }
}

// Relies on the worldMatrix and lightSet left by the last Draw. The level and label are cleared
// once used, so a second call without new ones draws nothing. With setBlend false the blend mode
// stays as the caller left it.
void Car::DrawDeferredAlpha(bool setBlend) {
  if (setBlend) GfxSetBlendMode(1, 1, 1, 1);
  if (deferredAlphaLevel >= 0 && HasTransparentGroups() && bodyModel) {
    RefreshEnvMapTextures();
    bodyModel->QueueGroup(deferredAlphaLevel, 0);
    bodyModel->DrawQueue(&worldMatrix, &lightSet);
  }
  deferredAlphaLevel = -1;
  if (labelText[0]) {
    PlateText().DrawWorldText(labelText, labelPosition[0], labelPosition[1], labelPosition[2], 0.3f, 0.45f,
                              labelColour, labelMirrored);
    labelText[0] = 0;
  }
  if (setBlend) GfxSetBlendMode(0, 1, 1, 1);
}

void DrawCarPreview(Car& car, uint16_t heading, uint16_t turn, int32_t x, int32_t y, int32_t z, int32_t distance,
                    float fovFactor) {
  if (gRunMode != RUN_NO) return;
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
  // Turns off the sphere test and sends DrawBody down its software path.
  gFrustumCulling = 0;
  std::memcpy(gLightBase, v.groundColour, sizeof gLightBase);
  FixedMat3 m;
  // Angles are 65536ths of a turn, so 1092 tilts the camera by about 6 degrees, and 10922 below
  // tilts the sun by about 60.
  FixedMat3::RotationZX(m, heading, 1092);
  FixedVec3 back;
  FixedMat3::Transform(m, {0, 65536, 0}, back);
  v.backDir = back;
  v.position = {x + FixedMul(back.x, distance), y + FixedMul(back.y, distance), z + FixedMul(back.z, distance)};
  gViewportMode = 2;
  // The cast wraps the sum within one turn: 60000 + 10000 gives 4464.
  const uint16_t sunHeading = static_cast<uint16_t>(heading + turn);
  v.sunSin = sim::Sin(static_cast<float>(sunHeading) * kPi / 32768.0f);
  v.sunCos = sim::Cos(static_cast<float>(sunHeading) * kPi / 32768.0f);
  FixedMat3::RotationZX(m, sunHeading, 10922);
  FixedMat3::Transform(m, {0, 65536, 0}, v.sunDir);
  gFovFactor = fovFactor;
  UpdateViewMatrix();
  int32_t key = 0;
  car.Draw(kCarDrawOutside, &key);
  // The see-through parts have to be drawn while the preview's view is still in place.
  if (car.deferredAlphaLevel >= 0) car.DrawDeferredAlpha(true);
  gViewportMode = 0;
  SetViewportMode();
  v = saved;
  gFovFactor = savedFov;
  gFrustumCulling = savedCulling;
  gViewportMode = savedViewport;
  std::memcpy(gLightBase, savedBase, sizeof savedBase);
  gCurrentView = savedView;
  // The matrix is rebuilt only once the view, field of view and current view pointer are all back.
  UpdateViewMatrix();
  Provider<WorldProvider>::Install(world);
}
