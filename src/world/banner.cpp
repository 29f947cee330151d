#include "world/banner.h"

#include <algorithm>
#include <cmath>

#include "base/fixedmath.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/gametextures.h"
#include "gfx/scenemisc.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "gfx/worldsurface.h"
#include "services/session.h"
#include "vehicle/bodymath.h"
#include "world/drawsteps.h"
#include "world/objectread.h"
#include "world/trackworld.h"

namespace {

constexpr float kStep = 0.01f;  // seconds

// b - a in metres.
void Difference(const ClothPoint& a, const ClothPoint& b, float out[3]) {
  for (int k = 0; k < 3; ++k)
    out[k] = static_cast<float>(static_cast<int64_t>(b.position[k]) - a.position[k]) * (1.0f / 65536.0f);
}

}  // namespace

void ClothSpring(ClothPoint& a, ClothPoint& b, float rest, float stiffness) {
  float d[3];
  Difference(a, b, d);
  const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(l > 0.0f)) return;
  const float e = std::clamp(l - rest, -rest / 2.0f, rest / 2.0f);
  float f = e * stiffness;
  if (l < rest) f /= 8.0f;
  for (int k = 0; k < 3; ++k) {
    const float push = d[k] * f / l;
    b.force[k] -= push;
    a.force[k] += push;
  }
}

void ClothNormal(ClothPoint& target, const ClothPoint& a, const ClothPoint& b, const ClothPoint& c,
                 const ClothPoint& d, float scale) {
  float u[3], w[3];
  Difference(a, b, u);
  Difference(c, d, w);
  target.normal[0] = (u[1] * w[2] - u[2] * w[1]) * scale;
  target.normal[1] = (u[2] * w[0] - u[0] * w[2]) * scale;
  target.normal[2] = (u[0] * w[1] - u[1] * w[0]) * scale;
}

bool BannerObject::Read(DataFile& file, int32_t, std::string* error) {
  using objectread::Fail;
  using objectread::ReadFloat;
  if (!file.HasBytes(20)) return Fail(error, "object record past the end", 14);
  flags = file.ReadU32();
  if (!ReadFloat(file, &topHeight) || !ReadFloat(file, &width) || !ReadFloat(file, &height))
    return Fail(error, "bad value", 14);
  surfaceIndex = static_cast<uint16_t>(file.ReadI16());
  file.ReadI16();
  if (!(width > 1.2f)) width = 1.2f;
  if (!(height > 0.6f)) height = 0.6f;
  if (width > 6.0f) {
    height *= 6.0f / width;
    width = 6.0f;
  }
  return true;
}

void BannerObject::Prepare() {
  stateFlags |= 4;
  minX = maxX = x;
  minY = maxY = y;
  centre[0] = x;
  centre[1] = y;
  centre[2] = FloatToFixed(topHeight - height / 2.0f);
  radius = FloatToFixed(std::sqrt(width * width + height * height / 4.0f));
  ResetCloth();
}

void BannerObject::ResetCloth() {
  cellWidth = width / 4.0f;
  cellHeight = height / 3.0f;
  halfDiagonal = std::sqrt(cellWidth * cellWidth + cellHeight * cellHeight) / 2.0f;
  mass = width * height / 32.0f;
  stiffness = 6000.0f * mass;
  damping = 2.0f * mass;
  gravity = gTrackWorld ? gTrackWorld->gravity : -9.81f;
  const int32_t top = FloatToFixed(topHeight);
  auto place = [&](ClothPoint& p, float along, float down, uint8_t free) {
    p.free = free;
    p.position[0] = bodymath::WrapAdd(x, FloatToFixed(along));
    p.position[1] = y;
    p.position[2] = bodymath::WrapSub(top, FloatToFixed(down));
    p.normal[0] = 0.0f, p.normal[1] = -1.0f, p.normal[2] = 0.0f;
    std::fill(p.velocity, p.velocity + 3, 0.0f);
    p.force[0] = 0.0f, p.force[1] = 0.0f, p.force[2] = mass * gravity;
  };
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 5; ++c)
      place(Grid(r, c), static_cast<float>(c) * cellWidth, static_cast<float>(r) * cellHeight, c == 0 ? 0 : 1);
  for (int32_t r = 1; r <= 3; ++r)
    for (int32_t c = 1; c <= 4; ++c)
      place(Centre(r, c), (static_cast<float>(c) - 0.5f) * cellWidth, (static_cast<float>(r) - 0.5f) * cellHeight, 1);
  stepStamp = 0;
  stampSpare = 0;
}

int32_t BannerObject::CatchUp(uint8_t frameByte, const float wind[3]) {
  const int32_t steps = CatchUpSteps(frameByte, stepStamp);
  for (int32_t i = 0; i < steps; ++i) StepCloth(wind);
  stepStamp = frameByte;
  return steps;
}

void BannerObject::StepCloth(const float wind[3]) {
  const float cw = cellWidth, ch = cellHeight, hd = halfDiagonal, K = stiffness;
  const float A = 1.0f / (cw * ch);
  // The top row: its springs along the row and the normals from the row
  // below and the neighbours on either side.
  ClothNormal(Grid(0, 0), Grid(0, 0), Grid(1, 0), Grid(0, 0), Grid(0, 1), A);
  for (int32_t c = 1; c <= 4; ++c) {
    ClothSpring(Grid(0, c - 1), Grid(0, c), cw, K);
    const int32_t next = c < 4 ? c + 1 : c;
    ClothNormal(Grid(0, c), Grid(0, c), Grid(1, c), Grid(0, c - 1), Grid(0, next), c < 4 ? A / 2.0f : A);
  }
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t below = r < 3 ? r + 1 : r;
    const float rowScale = r < 3 ? 0.5f : 1.0f;
    ClothNormal(Grid(r, 0), Grid(r - 1, 0), Grid(below, 0), Grid(r, 0), Grid(r, 1), A * rowScale);
    for (int32_t c = 1; c <= 4; ++c) {
      ClothSpring(Grid(r, c - 1), Grid(r, c), cw, K);
      ClothSpring(Grid(r, c), Grid(r - 1, c), ch, K);
      const int32_t next = c < 4 ? c + 1 : c;
      ClothNormal(Grid(r, c), Grid(r - 1, c), Grid(below, c), Grid(r, c - 1), Grid(r, next),
                  A * (c < 4 ? 0.5f : 1.0f) * rowScale);
      ClothPoint& middle = Centre(r, c);
      ClothSpring(Grid(r, c), middle, hd, K);
      ClothSpring(Grid(r, c - 1), middle, hd, K);
      ClothSpring(Grid(r - 1, c), middle, hd, K);
      ClothSpring(Grid(r - 1, c - 1), middle, hd, K);
      ClothNormal(middle, Grid(r - 1, c - 1), Grid(r, c), Grid(r, c - 1), Grid(r - 1, c), 0.25f / (hd * hd));
    }
  }
  // Each free point in list order: the wind on its face, damping, one step
  // of motion, and the force back to its weight.
  auto move = [&](ClothPoint& p) {
    if (!p.free) return;
    const float* e = p.normal;
    const float along = e[0] * wind[0] + e[1] * wind[1] + e[2] * wind[2];
    for (int k = 0; k < 3; ++k) {
      p.force[k] += along * 8.0f * mass * e[k] - damping * p.velocity[k];
      p.velocity[k] += p.force[k] * kStep / mass;
      p.position[k] = bodymath::WrapAdd(p.position[k], FloatToFixed(p.velocity[k] * kStep));
    }
    p.force[0] = 0.0f, p.force[1] = 0.0f, p.force[2] = mass * gravity;
  };
  for (ClothPoint& p : grid) move(p);
  for (ClothPoint& p : centres) move(p);
}

void BannerObject::TextureCoordinates(const WorldSurface& surface, BannerTexture& out) const {
  const float uStart = surface.uOffset / 64.0f, uSpan = surface.uScale / 64.0f;
  const float vSpan = surface.vScale / 64.0f;
  const float vStart = (64.0f - surface.vOffset) / 64.0f - vSpan;
  for (int32_t r = 0; r < 4; ++r) {
    const float v = vStart + vSpan * static_cast<float>(r) / 3.0f;
    for (int32_t c = 0; c < 5; ++c) {
      const float u = uStart + uSpan * static_cast<float>(c) / 4.0f;
      const float mirrored = uStart + uSpan * static_cast<float>(4 - c) / 4.0f;
      const float backU = (flags & 1) ? u : mirrored;
      OrientTexture(surface.orientation, u, v, out.front[r * 5 + c]);
      OrientTexture(surface.orientation, backU, v, out.back[r * 5 + c]);
    }
  }
}

void BannerObject::Draw() {
  if (gClothObjectsOff || !gTrackWorld || !gCurrentView) return;
  const std::vector<WorldSurface>& table = gTrackWorld->surfaces.surfaces;
  if (surfaceIndex >= table.size()) return;
  FixedVec3 seen;
  ViewSpaceCentre(*this, seen);
  if (FrustumTestSphere(seen, radius) == kFrustumOutside) return;
  CatchUp(RaceFrameByte(), gTrackWorld->wind);

  const WorldSurface& surface = table[surfaceIndex];
  BannerTexture texture;
  TextureCoordinates(surface, texture);
  const bool textured = surface.material != nullptr;
  const uint8_t* entry = textured ? surface.lit : surface.average;
  const View& v = *gCurrentView;
  GfxSetViewMatrix(nullptr);
  GfxBegin3D(textured ? surface.material : gPlainWhiteMaterial);
  uint16_t front[20], back[20];
  for (int32_t i = 0; i < 20; ++i) {
    const ClothPoint& p = grid[i];
    const FixedVec3 rel{bodymath::WrapSub(p.position[0], v.position.x), bodymath::WrapSub(p.position[1], v.position.y),
                        bodymath::WrapSub(p.position[2], v.position.z)};
    FixedVec3 cam;
    FixedMat3::Transform(gCameraFrame.m, rel, cam);
    const float n[3] = {p.normal[0], p.normal[1], p.normal[2]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    FixedVec3 unit{0, -65536, 0};
    if (length > 0.0f && std::isfinite(length))
      unit = {FloatToFixed(n[0] / length), FloatToFixed(n[1] / length), FloatToFixed(n[2] / length)};
    const FixedVec3 reversed{-unit.x, -unit.y, -unit.z};
    const float px = static_cast<float>(cam.x) / 65536.0f, py = static_cast<float>(cam.y) / 65536.0f,
                pz = static_cast<float>(cam.z) / 65536.0f;
    front[i] = GfxVertex3D(px, py, pz, texture.front[i][0], texture.front[i][1], LightVertexColourWorld(unit, entry));
    back[i] = GfxVertex3D(px, py, pz, texture.back[i][0], texture.back[i][1], LightVertexColourWorld(reversed, entry));
  }
  // Each cell once from either side: the front turns to -y at rest.
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      const int32_t a = r * 5 + c, b = a + 1, d = a + 5, e = a + 6;
      GfxQuad(front[a], front[b], front[e], front[d]);
      GfxQuad(back[a], back[d], back[e], back[b]);
    }
  }
  GfxFlush3D();
  const plat::Matrix restored = CameraViewMatrix();
  GfxSetViewMatrix(&restored);
}

int32_t ClothObjectsOffFor(int32_t noFlags) {
  if (noFlags & 6) return 1;
  StartRace race;
  return Session().CurrentRace(&race) && race.wind == 0 ? 1 : 0;
}
