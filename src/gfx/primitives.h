// Small solids put into the current 3-D batch from 16.16 points: a disc
// facing the eye and a single triangle, built from the octagon tables.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"

// Angles (i + 1) pi / 4 for i = 0..7 (16.16): sine, cosine, and the unit
// normal of an ellipse four times as long along its first axis as along its
// second.
struct OctagonTables {
  int32_t sine[8], cosine[8], ellipseFirst[8], ellipseSecond[8];
};
extern OctagonTables gOctagon;

void InitOctagonTables();
// Centre in camera space, radius 16.16: eight segments at right angles to
// the line from the eye.
void DrawDisc(const FixedVec3& centre, int32_t radius, uint32_t colour);
// Emitted a, b, c; added as c, b, a.
void DrawTriangle3(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, uint32_t colour);
