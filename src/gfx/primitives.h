// Small solids put into the current 3-D batch from 16.16 points: a disc
// facing the eye, a lit tube, a single triangle and the force arrow, built
// from the octagon tables.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "services/forcevector.h"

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
// A tube of 4 or 8 sides without end caps from `from` to `to` (object
// space, 16.16) of radius r metres, turned into camera space by the frame;
// flattened: half as high and twice as wide, the wide axis laid along the
// frame's y. Vertex colours are the view's highlights on the normal.
void DrawLitCylinder(const FixedFrame& frame, const FixedVec3& from, const FixedVec3& to, float radius, int flattened,
                     int eightSides);
// Three flat triangles from the point (world, 16.16) to the tips of the
// force's components (the frame's axes, force / divisor metres): x and y in
// colourA, z in colourB (colour words). Opens and flushes its own batch.
void DrawForceVector(const FixedFrame& frame, const FixedVec3& point, const Vec3& force, float divisor,
                     uint32_t colourA, uint32_t colourB);

// The force-vector seam's drawing, installed at start-up.
class PrimitiveForceVectors final : public ForceVectorProvider {
 public:
  void DrawForceVector(const ForceVectorArgs& args, uint32_t firstColour, uint32_t secondColour) override {
    ::DrawForceVector(args.frame, args.point, args.force, args.divisor, firstColour, secondColour);
  }
};
PrimitiveForceVectors& ProgramForceVectors();
