/*
 * Defines the two shared colour words and a null drawer constructed on first use.
 */
#include "services/forcevector.h"

uint32_t gTyreColour = 0x00202020u;     // dark grey
uint32_t gWarningColour = 0x000000FFu;  // red

template <>
ForceVectorProvider& Provider<ForceVectorProvider>::Null() {
  static NullForceVectors null;
  return null;
}
