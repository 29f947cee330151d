// The device's projection, world and view transforms.
#pragma once

#include "platform/gldevice.h"

// A perspective projection viewWidth wide at distance 1 (the viewport's
// aspect gives the height), from nearZ to farZ.
void GfxSetProjection(float viewWidth, float nearZ, float farZ);
void GfxSetWorldIdentity();
void GfxSetViewMatrix(const plat::Matrix* matrix);  // null: identity
