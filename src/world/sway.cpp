/*
 * Runs one wind simulation over a grid of directions and prepares the result for drawing.
 * InitSwaySphere sets the rest pose, StepSwaySphere moves each point as a damped spring in world
 * space, and PrepareSwaySphereView derives the view-space vectors from the directions the steps
 * left. Those vectors go stale after a step or a change of view until the preparation runs again.
 */
#include "world/sway.h"

#include <cmath>
#include <cstdlib>

#include "base/simmath.h"

SwaySphere gSwaySphere;

SwaySphere::SwaySphere() : cells{} { InitSwaySphere(*this); }

void InitSwaySphere(SwaySphere& sphere) {
  constexpr double kPi = 3.14159265358979323846;
  for (int32_t r = 0; r < kSwayRows; ++r) {
    // Row 5, column 6 gives 60 and 90 degrees, so rest is about (0, 0.866, 0.5).
    const double polar = static_cast<double>(r) * kPi / 15.0;
    const float sp = static_cast<float>(sim::Sin(polar)), cp = static_cast<float>(sim::Cos(polar));
    for (int32_t c = 0; c < kSwayColumns; ++c) {
      const double azimuth = static_cast<double>(c) * 2.0 * kPi / 24.0;
      const float sa = static_cast<float>(sim::Sin(azimuth)), ca = static_cast<float>(sim::Cos(azimuth));
      SwayDirection& d = sphere.cells[r][c];
      d.rest = {FloatToFixed(sp * ca), FloatToFixed(sp * sa), FloatToFixed(cp)};
      d.point = d.rest;
      d.direction = d.rest;
      d.velocity[0] = d.velocity[1] = d.velocity[2] = 0.0f;
    }
  }
}

void StepSwaySphere(int32_t gameMs, const float wind[3], SwaySphere& sphere) {
  // Whole steps only: 25 ms gives 2 and the other 5 ms are dropped, not carried over; 100 ms gives
  // 10, cut to 4.
  int32_t steps = gameMs > 0 ? gameMs / 10 : 0;
  if (steps > 4) steps = 4;
  constexpr float kMetres = 1.0f / 65536.0f;
  for (int32_t step = 0; step < steps; ++step) {
    for (auto& row : sphere.cells) {
      for (SwayDirection& d : row) {
        const float dx = static_cast<float>(d.rest.x - d.point.x) * kMetres;
        const float dy = static_cast<float>(d.rest.y - d.point.y) * kMetres;
        const float dz = static_cast<float>(d.rest.z - d.point.z) * kMetres;
        const float ux = static_cast<float>(d.direction.x) * kMetres;
        const float uy = static_cast<float>(d.direction.y) * kMetres;
        const float a = std::fabs(uy * wind[0] + ux * wind[1]) * 0.003f;
        // The velocity is updated before the point that uses it. At rest facing +y in a 10 m/s
        // wind along x, a is 0.03, so the first step gives a velocity of 0.003 and moves the point
        // by 2 units of 1/65536.
        d.velocity[0] += 0.01f * (2.0f * dx + a * wind[0] - 0.5f * d.velocity[0]);
        d.velocity[1] += 0.01f * (2.0f * dy + a * wind[1] - 0.5f * d.velocity[1]);
        d.velocity[2] += 0.01f * (2.0f * dz + a * wind[2] - 0.5f * d.velocity[2]);
        d.point.x += RoundToInt(0.01f * d.velocity[0] * 65536.0f);
        d.point.y += RoundToInt(0.01f * d.velocity[1] * 65536.0f);
        d.point.z += RoundToInt(0.01f * d.velocity[2] * 65536.0f);
        FixedVec3::UnitOrUp(d.point, d.direction);
      }
    }
  }
}

namespace {

FixedVec3 Cross(const FixedVec3& a, const FixedVec3& b) {
  auto term = [](int32_t p, int32_t q, int32_t r, int32_t s) {
    return static_cast<int32_t>((static_cast<int64_t>(p) * q - static_cast<int64_t>(r) * s) >> 16);
  };
  return {term(a.y, b.z, a.z, b.y), term(a.z, b.x, a.x, b.z), term(a.x, b.y, a.y, b.x)};
}

}  // namespace

void PrepareSwaySphereView(const FixedMat3& view, SwaySphere& sphere) {
  constexpr int64_t kHalfRoot = 46341;  // 65536 / sqrt 2
  for (auto& row : sphere.cells) {
    for (SwayDirection& d : row) {
      const FixedVec3& u = d.direction;
      FixedMat3::Transform(view, u, d.view);
      // A horizontal vector of length 1/sqrt 2 square to u; for a vertical u every horizontal one
      // would do, so x is taken.
      FixedVec3 q{static_cast<int32_t>(kHalfRoot), 0, 0};
      if (u.x != 0 || u.y != 0) {
        const int64_t length = IntHypot2(u.x, u.y);
        if (length > 0)
          q = {static_cast<int32_t>(-static_cast<int64_t>(u.y) * kHalfRoot / length),
               static_cast<int32_t>(static_cast<int64_t>(u.x) * kHalfRoot / length), 0};
      }
      FixedVec3 turned;
      FixedMat3::Transform(view, q, turned);
      const FixedVec3& D = d.view;
      const FixedVec3 x = Cross(turned, D);
      // The two vectors are perpendicular and both 1/sqrt 2 long, so their sum and difference are
      // unit diagonals at right angles.
      d.diagonalA = {turned.x + x.x, turned.y + x.y, turned.z + x.z};
      d.diagonalB = {x.x - turned.x, x.y - turned.y, x.z - turned.z};
      d.side1 = {-D.y, D.x, 0};
      d.side2 = {D.y, -D.x, 0};
      const int64_t dx = D.x, dy = D.y, dz = D.z;
      // The part of the view's z axis at right angles to D: (0.6, 0, 0.8) gives (-0.48, 0, 0.36),
      // made unit (-0.8, 0, 0.6).
      d.normal = {static_cast<int32_t>((-dx * dz) >> 16), static_cast<int32_t>((-dy * dz) >> 16),
                  static_cast<int32_t>((dx * dx + dy * dy) >> 16)};
      d.normal.Normalize();
    }
  }
}
