// The wind-sway sphere the trees share: 16 rows x 24 columns of directions,
// each a damped spring that the track's wind deflects, so that every tree
// sways with one small simulation. Row r lies at polar angle r pi / 15 from
// straight up (row 0 the top pole, row 15 the bottom pole), column c at
// azimuth c 2 pi / 24.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"

inline constexpr int32_t kSwayRows = 16;
inline constexpr int32_t kSwayColumns = 24;

struct SwayDirection {
  FixedVec3 rest;       // the unit sphere point (16.16)
  FixedVec3 point;      // the current point (16.16)
  FixedVec3 direction;  // the current point made unit, straight up when shorter than 1/256
  // In view space, set once a frame before the trees are drawn: the
  // direction D, the normal N, the side vectors E1 = (-D.y, D.x, 0) and
  // E2 = (D.y, -D.x, 0) and the leaf diagonals A and B.
  FixedVec3 view, normal, side1, side2, diagonalA, diagonalB;
  float velocity[3];
};

struct SwaySphere {
  SwayDirection cells[kSwayRows][kSwayColumns];
  // Built at rest.
  SwaySphere();
  const SwayDirection& At(int32_t column, int32_t row) const { return cells[row][column]; }
};

// The program's one sphere.
extern SwaySphere gSwaySphere;

// Every direction's rest, current point and current direction := its sphere
// point; velocity 0.
void InitSwaySphere(SwaySphere& sphere = gSwaySphere);

// (gameMs div 10) steps of 0.01 s, at most 4, in the wind (m/s).
void StepSwaySphere(int32_t gameMs, const float wind[3], SwaySphere& sphere = gSwaySphere);

// Turns every current direction into view space through the view rotation,
// with the normal, side vectors and leaf diagonals the leaf clusters use.
void PrepareSwaySphereView(const FixedMat3& view, SwaySphere& sphere = gSwaySphere);
