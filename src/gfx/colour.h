// Software vertex lighting from the ambient, sun and highlight terms of the
// current view; the colour values themselves are base/colours.h.
#pragma once

#include "gfx/view.h"

#include <cstdint>

#include "base/colours.h"
#include "base/fixedmath.h"

// ---------------------------------------------------------------------------
// Vertex lighting. The view code and the car drawing set this state before
// lighting; directions are 16.16 unit vectors, colours 16.16-free integers.

extern uint8_t gLightBase[3];   // ambient base, red, green, blue
extern int32_t gLightRange[3];  // ambient scale per channel (16.16)
// The lighting of the current view (gfx/view.h): directions, highlight
// switch and light colours.

// entry: a colour entry (red, green, blue, flags; flag bit 0: unlit).
uint32_t LightVertexColour(const FixedVec3& normal, const uint8_t* entry);
uint32_t LightVertexColourBack(const FixedVec3& normal, const uint8_t* entry);
uint32_t LightVertexColourWorld(const FixedVec3& normal, const uint8_t* entry);
uint32_t LightVertexColourSpecular(const FixedVec3& normal, const uint8_t* entry, int shade);
uint32_t SpecularColour(const FixedVec3& normal);
// The lit-mesh vertex colour for a world-space normal (written into the lit
// vertex by its owner).
uint32_t ComputeVertexLight(const uint8_t* entry, const FixedVec3& normal, int shade);
