/*
 * Derives from the current view what the renderer reads. UpdateViewDirection turns heading and
 * pitch into backDir, UpdateViewMatrix turns backDir, roll and position into gCameraFrame, and
 * SetViewportMode then picks a rectangle for SetViewRectangle, which sets viewport, projection,
 * frustum planes and the device's view matrix. Each step reads what the one before stored, so they
 * must run in that order. The screen and ground conversions read the same state and are valid only
 * once it is up to date. Positions and directions are 16.16 fixed point, with 65536 for one metre
 * or unit length.
 */
#include "gfx/view.h"

#include <algorithm>
#include <cmath>

#include "base/config.h"
#include "base/keyedtext.h"
#include "base/mainwindow.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/freecam.h"
#include "gfx/transform.h"
#include "services/world.h"

View gMainView;
View* gCurrentView = &gMainView;
FixedFrame gCameraFrame = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};
float gSunDirCamera[3] = {0, 0, 1};
FixedVec3 gFrustumPlanes[4] = {};
int32_t gOrthoSize = 0;
int32_t gViewTop = 0, gViewBottom = 0;
int32_t gPickHeight = 0;

namespace {

int32_t Fixed(float metres) { return FloatToFixed(metres); }

FixedVec3 Unit(int32_t x, int32_t y, int32_t z) {
  FixedVec3 v{x, y, z};
  v.Normalize();
  return v;
}

// A colour word (red in the low byte) as red, green, blue and a spare 0.
void ColourBytes(uint32_t word, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
  out[3] = 0;
}

}  // namespace

void View::Construct(const FixedVec3& pos, const FixedVec3& back, int32_t projFactor16, int32_t distance16,
                     const FixedVec3& sunToward) {
  *this = View{};
  position = pos;
  backDir = back;
  projFactorX = projFactor16;
  distance = distance16;
  FixedVec3::UnitOrUp(sunToward, sunDir);
  sunColour[0] = sunColour[1] = sunColour[2] = 255;
  sunLight[0] = sunLight[1] = sunLight[2] = 255;
  distanceRatio = 1.0f;
  heading = 59392;
  pitch = 3072;
  gCurrentView = this;
}

void ConstructMainView() {
  gMainView.Construct({Fixed(10), Fixed(10), Fixed(3)}, Unit(10 * 65536, 10 * 65536, 5 * 65536), 65536,
                      10 * 65536, {32768, -65536, 131072});
  // Set after Construct, which clears the whole view and would wipe these colours.
  ColourBytes(gConfig.ground, gMainView.groundColour);
  ColourBytes(gConfig.skyHigh, gMainView.ambientColour);
}

void ComputeViewLightTerms() {
  const View& v = *gCurrentView;
  for (int k = 0; k < 3; ++k) {
    // Base plus range comes to the ambient light on the same 255/200 scale: ground 40 gives base
    // 51, ambient 120 gives range 102, and their sum 153 is 120 * 255 / 200. The base is capped at
    // 255; the range is negative where the ground is brighter than the ambient light.
    gLightBase[k] = static_cast<uint8_t>(std::min(255, v.groundColour[k] * 255 / 200));
    gLightRange[k] = (v.ambientLight[k] - v.groundColour[k]) * 255 / 200;
  }
}

void SetViewLightingFromSettings() {
  View& v = *gCurrentView;
  ColourBytes(gConfig.sunColour, v.sunColour);
  const int32_t intensity = RoundToInt(gConfig.sunIntensity * 65536.0f);
  for (int k = 0; k < 3; ++k) {
    // Intensity is 16.16, so the shift brings the product back to colour units. The result can
    // pass 255: colour 255 at intensity 1.5 gives 382.
    v.sunLight[k] = static_cast<int32_t>((static_cast<int64_t>(v.sunColour[k]) * intensity) >> 16);
    v.ambientLight[k] = v.ambientColour[k];
  }
  // Must come last, since it reads the ambientLight values stored in the loop above.
  ComputeViewLightTerms();
}

void UpdateViewDirection() {
  View& v = *gCurrentView;
  v.distance = gFreeCameraDistance;
  FixedMat3 m;
  FixedMat3::RotationZX(m, v.heading, static_cast<uint16_t>(v.pitch));
  const FixedVec3 y{0, 65536, 0};
  FixedMat3::Transform(m, y, v.backDir);
}

void UpdateViewMatrix() {
  View& v = *gCurrentView;
  const FixedVec3& d = v.backDir;
  // The horizontal length of backDir; dividing by it gives c and s, the cosine and sine of the
  // heading of backDir. The rows built below are of unit length only if backDir is.
  int32_t h = IntHypot2(d.x, d.y);
  int32_t c = 65536, s = 0;
  if (h >= 1) {
    c = static_cast<int32_t>((static_cast<int64_t>(d.x) << 16) / h);
    s = static_cast<int32_t>((static_cast<int64_t>(d.y) << 16) / h);
  } else {
    // Looking straight up or down: the previous heading is kept.
    h = 0;
    // Row 0 of the frame is laid out as (-s, c, 0), so c and s are read back from there.
    c = gCameraFrame.m.m[0][1];
    s = -gCameraFrame.m.m[0][0];
  }
  // The rows are the camera's right, up and forward axes in world space, forward being -backDir.
  // For backDir (0, -1, 0), c is 0 and s is -1, which gives right (1, 0, 0), up (0, 0, 1) and
  // forward (0, 1, 0).
  FixedMat3 r;
  FixedMat3::Set(r, -s, c, 0, -FixedMul(c, d.z), -FixedMul(s, d.z), h, -FixedMul(c, h), -FixedMul(s, h), -d.z);
  if (v.roll != 0) {
    FixedMat3 z;
    FixedMat3::RotationZ(z, static_cast<uint16_t>(v.roll));
    FixedMat3::Multiply(z, r, r);
  }
  gCameraFrame.m = r;
  // The frame maps a world point p to r * p + t, so t is the rotated eye position negated; the eye
  // itself lands on the origin.
  FixedVec3 t;
  FixedMat3::Transform(r, v.position, t);
  gCameraFrame.t = {-t.x, -t.y, -t.z};
  // Comes after the frame is stored, because SetViewRectangle rotates the sun, the up vector and
  // the view matrix with it.
  SetViewportMode();
}

void SetViewportMode() {
  const int32_t W = gDisplayWidth, H = gDisplayHeight;
  if (W <= 0 || H <= 0) return;
  if (gViewportMode == 1) {
    // The letterbox leaves an eighth of the height free at top and bottom: of 1080 rows, 135 each,
    // with 810 for the picture.
    SetViewRectangle(0, H / 8, W, H - H / 8, W / 2, H / 2);
  } else if (gViewportMode == 2) {
    const float w = static_cast<float>(W) * gConfig.screenXmul, h = static_cast<float>(H) * gConfig.screenYmul;
    // screenCx runs from -1 to 1 across one screen. On a triple screen it is meant within the
    // middle third: at 5760 pixels, 0.5 becomes 1/6 and the centre lands on 3360, halfway from the
    // middle at 2880 to that screen's edge at 3840.
    const float cx = gConfig.screenCx * (gTripleScreen ? 1.0f / 3.0f : 1.0f);
    int32_t left = RoundToInt((cx + 1.0f) * static_cast<float>(W) / 2.0f - w / 2.0f);
    int32_t top = RoundToInt((gConfig.screenCy + 1.0f) * static_cast<float>(H) / 2.0f - h / 2.0f);
    int32_t right = left + RoundToInt(w), bottom = top + RoundToInt(h);
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, W), bottom = std::min(bottom, H);
    // The centre is taken from the clamped rectangle, so the picture stays centred in the part
    // that is on the display. A rectangle wholly outside is refused by SetViewRectangle and the
    // earlier state stays.
    SetViewRectangle(left, top, right, bottom, (left + right) / 2, (top + bottom) / 2);
  } else {
    SetViewRectangle(0, 0, W, H, W / 2, H / 2);
  }
}

float ViewFarPlane() {
  float d = 0.0f;
  return World().ViewDistance(&d) ? d + 64.0f : 8192.0f;
}

bool SetViewRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t centreX, int32_t centreY) {
  const int32_t w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return false;
  View& v = *gCurrentView;
  gViewTop = top;
  gViewBottom = bottom;
  GfxSetViewport(left, top, w, h);
  if (gOrthoSize != 0) {
    // The matrix made here is replaced at once; the call is needed for the near and far distances
    // it records, which SetOrthographicProjection reads.
    GfxSetProjection(2.0f, 0.0f, 1024.0f);
    SetOrthographicProjection(static_cast<float>(gOrthoSize) / 65536.0f);
  } else {
    // gFovFactor is the view's width at distance 1, so a narrower view moves the near plane out: a
    // factor of 0.5 puts it at 0.5 m, a factor of 1 at 0.25 m.
    GfxSetProjection(gFovFactor, 0.25f / gFovFactor, ViewFarPlane());
  }
  v.centreX = centreX;
  v.centreY = centreY;
  v.projFactorX = RoundToInt(gFovFactor * 65536.0f);
  v.projFactorY = static_cast<int32_t>(static_cast<int64_t>(v.projFactorX) * h / w);
  v.halfFactor = gFovFactor / 2.0f;
  // Pixels per unit of x / z: 1920 pixels and a factor of 1.0 (65536) give 1920.
  v.pixelScale = v.projFactorX ? static_cast<int32_t>((static_cast<int64_t>(w) << 16) / v.projFactorX) : 0;
  const FixedMat3& r = gCameraFrame.m;
  FixedMat3::Transform(r, v.sunDir, v.sunDirCam);
  for (int i = 0; i < 3; ++i) gSunDirCamera[i] = static_cast<float>((&v.sunDirCam.x)[i]) / 65536.0f;
  FixedMat3::Transform(r, gUnitZFixed, v.upCam);
  const int64_t px = v.projFactorX, py = v.projFactorY;
  // Each plane passes through the eye with its normal pointing inward, so a visible point has a
  // dot product of at least 0 with all four. A centred view with factor 1.0 gives (1, 0, 0.5) for
  // the left one, that is x + 0.5 z >= 0, before normalising.
  gFrustumPlanes[0] = {65536, 0, static_cast<int32_t>((centreX - left) * px / w)};
  gFrustumPlanes[1] = {-65536, 0, static_cast<int32_t>((right - centreX) * px / w)};
  gFrustumPlanes[2] = {0, 65536, static_cast<int32_t>((bottom - centreY) * py / h)};
  gFrustumPlanes[3] = {0, -65536, static_cast<int32_t>((centreY - top) * py / h)};
  for (FixedVec3& p : gFrustumPlanes) p.Normalize();
  Mat4 rot = Mat4::Identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rot.m[i][j] = static_cast<float>(r.m[j][i]) / 65536.0f;
  float t[3];
  for (int i = 0; i < 3; ++i) t[i] = -static_cast<float>((&v.position.x)[i]) / 65536.0f;
  // Moves the eye back 128 m along the viewing direction, so that an orthographic view also shows
  // what lies up to 128 m behind the eye.
  if (gOrthoSize != 0)
    for (int i = 0; i < 3; ++i) t[i] += 128.0f * static_cast<float>(r.m[2][i]) / 65536.0f;
  Mat4 tr = Mat4::Identity();
  tr.m[3][0] = t[0], tr.m[3][1] = t[1], tr.m[3][2] = t[2];
  // With row vectors the left factor acts first: the world is shifted to the eye, then rotated.
  const Mat4 view = plat::Multiply(tr, rot);
  GfxSetViewMatrix(&view);
  GfxSetWorldIdentity();
  return true;
}

void SetOrthographicProjection(float size) {
  // The height follows the display's aspect, not the rectangle's: size 50 on 1920 x 1080 shows 100
  // m by 56.25 m.
  const float W = static_cast<float>(std::max(1, gDisplayWidth)), H = static_cast<float>(std::max(1, gDisplayHeight));
  GfxSetProjectionMatrix(Mat4OrthoLH(2.0f * size, 2.0f * size * H / W, gProjectionNear, gProjectionFar));
}

int View::WorldToScreen(const FixedVec3& point, float* x, float* y) const {
  const FixedVec3 d{point.x - position.x, point.y - position.y, point.z - position.z};
  FixedVec3 c;
  FixedMat3::Transform(gCameraFrame.m, d, c);
  // Points nearer than 0.25 m are refused before the divide by depth. The rotation comes from
  // gCameraFrame, so this view must be the one last given to UpdateViewMatrix.
  if (c.z < 16384) return 0;
  const float vx = static_cast<float>(c.x) / 65536.0f, vy = static_cast<float>(c.y) / 65536.0f;
  const float vz = static_cast<float>(c.z) / 65536.0f;
  const float W = static_cast<float>(gDisplayWidth), H = static_cast<float>(gDisplayHeight > 0 ? gDisplayHeight : 1);
  *x = vx / (vz * halfFactor);
  *y = -vy * W / (H * vz * halfFactor);
  // Both outputs are already written here, so a point in front but off the screen still reports
  // where it lies. With half width 0.5 on 1920 x 1080, camera point (2, 1, 10) gives x = 0.4 and y
  // = -0.356.
  return *x >= -1.0f && *x < 1.0f && *y >= -1.0f && *y < 1.0f ? 1 : 0;
}

void GetViewAxes(float right[3], float forward[3], float up[3]) {
  const View& v = *gCurrentView;
  float f[3] = {-static_cast<float>(v.backDir.x), -static_cast<float>(v.backDir.y), -static_cast<float>(v.backDir.z)};
  float l = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  if (l > 0)
    for (float& c : f) c /= l;
  // Right is forward turned a quarter clockwise in the ground plane; roll plays no part. For a
  // vertical view it stays zero, and so does up, which is right cross forward.
  float r[3] = {f[1], -f[0], 0.0f};
  l = std::sqrt(r[0] * r[0] + r[1] * r[1]);
  if (l > 0) r[0] /= l, r[1] /= l;
  for (int i = 0; i < 3; ++i) right[i] = r[i], forward[i] = f[i];
  up[0] = r[1] * f[2] - r[2] * f[1];
  up[1] = r[2] * f[0] - r[0] * f[2];
  up[2] = r[0] * f[1] - r[1] * f[0];
}

void GetViewAxesMatrix(float m[3][3]) {
  float r[3], f[3], u[3];
  GetViewAxes(r, f, u);
  for (int i = 0; i < 3; ++i) {
    m[i][0] = r[i];
    m[i][1] = u[i];
    m[i][2] = f[i];
  }
}

int PickGroundPointAt(FixedVec3* out, int32_t height, int32_t mouseX, int32_t mouseY) {
  const int32_t saved = gPickHeight;
  gPickHeight = height;
  FixedVec3 e, dir;
  GetSmoothedCamera(&e, &dir);
  float m[3][3];
  GetViewAxesMatrix(m);
  const float W = static_cast<float>(std::max(1, gDisplayWidth)), H = static_cast<float>(std::max(1, gDisplayHeight));
  const float k = World().EditorProjectionFactor();
  // Both offsets are divided by the width, because k is a width at distance 1 and pixels count as
  // square.
  float a = (static_cast<float>(mouseX) - W / 2.0f) / W * k, b = (H / 2.0f - static_cast<float>(mouseY)) / W * k;
  float c = 1.0f;
  const float l = std::sqrt(a * a + b * b + c * c);
  a /= l, b /= l, c /= l;
  float ray[3];
  for (int i = 0; i < 3; ++i) ray[i] = m[i][0] * a + m[i][1] * b + m[i][2] * c;
  int ok = 0;
  // The limit is about 1.1 degrees below the horizon, which keeps the hit within 50 eye heights
  // along the ray. When it fails, out is not written.
  if (ray[2] < -0.02f) {
    const float dz = static_cast<float>(e.z - height);
    // Follows the ray down to the plane: from 10 m up with ray (0.6, 0, -0.8), x grows by 0.6 * 10
    // / 0.8 = 7.5 m.
    out->x = e.x - RoundToInt(ray[0] * dz / ray[2]);
    out->y = e.y - RoundToInt(ray[1] * dz / ray[2]);
    out->z = height;
    ok = 1;
  }
  gPickHeight = saved;
  return ok;
}

int PickGroundPoint(FixedVec3* out, int32_t height) {
  return PickGroundPointAt(out, height, gMouseHoverX, gMouseHoverY);
}

uint32_t ViewBackgroundColour() {
  const View& v = *gCurrentView;
  return MakeColourWord(v.groundColour[0], v.groundColour[1], v.groundColour[2]);
}

void ViewEyePosition(float out[3]) {
  const View& v = *gCurrentView;
  out[0] = static_cast<float>(v.position.x) / 65536.0f;
  out[1] = static_cast<float>(v.position.y) / 65536.0f;
  out[2] = static_cast<float>(v.position.z) / 65536.0f;
}

plat::Matrix CameraViewMatrix() {
  plat::Matrix out = plat::Matrix::Identity();
  const FixedFrame& c = gCameraFrame;
  // Transposed because the frame multiplies column vectors and this matrix row vectors. The offset
  // t is already in camera space and goes straight into the fourth row; the 128 m shift of
  // orthographic views is not in it.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.m[i][j] = static_cast<float>(c.m.m[j][i]) / 65536.0f;
    out.m[3][i] = static_cast<float>((&c.t.x)[i]) / 65536.0f;
  }
  return out;
}
