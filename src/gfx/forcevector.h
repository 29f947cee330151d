// The colours of the tyre profile and of the wheel force display, and the
// drawing of a force vector at a wheel. The drawing goes through a seam
// whose null object draws nothing until the 3-D helpers are in place.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "base/provider.h"

// Colour words (red in the low byte, then green, blue and the flag byte).
extern uint32_t gTyreColour;     // the tyre points of a tyre profile
extern uint32_t gWarningColour;  // a sliding tyre, a suspension at its end stop

// The four drawing arguments of a force vector.
struct ForceVectorArgs {
  Vec3 point = {};     // where the vector starts (view space)
  Vec3 force = {};     // N
  float divisor = 1.0f;  // the force is divided by this to give its drawn length
  float width = 0.0f;    // half width of the crossed triangles
};

class ForceVectorProvider {
 public:
  virtual ~ForceVectorProvider() = default;
  // Crossed triangles along the vector in the two colours.
  virtual void DrawForceVector(const ForceVectorArgs& args, uint32_t firstColour, uint32_t secondColour) = 0;
};

class NullForceVectors : public ForceVectorProvider {
 public:
  void DrawForceVector(const ForceVectorArgs&, uint32_t, uint32_t) override {}
};

template <>
ForceVectorProvider& Provider<ForceVectorProvider>::Null();
inline ForceVectorProvider& ForceVectors() { return Provider<ForceVectorProvider>::Get(); }
