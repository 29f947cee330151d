// The colours of the tyre profile and of the wheel force display, and the
// drawing of a force vector at a wheel. The drawing goes through a seam:
// the graphics layer's drawing is installed at start-up, the null object
// draws nothing.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "base/provider.h"

// Colour words (red in the low byte, then green, blue and the flag byte).
extern uint32_t gTyreColour;     // the tyre points of a tyre profile
extern uint32_t gWarningColour;  // a sliding tyre, a suspension at its end stop

// The drawing arguments of a force vector.
struct ForceVectorArgs {
  FixedFrame frame{};    // its rotation turns the force's axes into camera space
  FixedVec3 point = {};  // where the vector starts (world, 16.16)
  Vec3 force = {};       // N, in the frame's axes
  float divisor = 1.0f;  // the force is divided by this to give its drawn length (m)
};

class ForceVectorProvider {
 public:
  virtual ~ForceVectorProvider() = default;
  // Three flat triangles from the point to the tips of the force's
  // components: x and y in the first colour, z in the second (colour words).
  virtual void DrawForceVector(const ForceVectorArgs& args, uint32_t firstColour, uint32_t secondColour) = 0;
};

class NullForceVectors : public ForceVectorProvider {
 public:
  void DrawForceVector(const ForceVectorArgs&, uint32_t, uint32_t) override {}
};

template <>
ForceVectorProvider& Provider<ForceVectorProvider>::Null();
inline ForceVectorProvider& ForceVectors() { return Provider<ForceVectorProvider>::Get(); }
