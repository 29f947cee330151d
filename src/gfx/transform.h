// The device's projection, world and view transforms, and the 4x4 matrix
// operations of the scene (row vectors, translation in the fourth row,
// left-handed projections with depth 0..1).
#pragma once

#include <cstdint>

#include "platform/gldevice.h"

using Mat4 = plat::Matrix;

// out = the inverse of m; false (out untouched) when m is singular.
bool Mat4Inverse(Mat4* out, const Mat4& m);
Mat4 Mat4Transpose(const Mat4& m);
// Left-handed perspective of a vertical field of view, aspect w/h.
Mat4 Mat4PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);
// Left-handed orthographic projection of width w and height h.
Mat4 Mat4OrthoLH(float w, float h, float nearZ, float farZ);
Mat4 Mat4Scaling(float x, float y, float z);

// The transform state.
extern Mat4 gWorldMatrix;
extern Mat4 gInverseWorldMatrix;
extern Mat4 gViewMatrix;
extern Mat4 gProjectionMatrix;
// The inputs of the last GfxSetProjection (read back by the view code).
extern float gProjectionViewWidth, gProjectionNear, gProjectionFar;
// How many inverses the world-matrix cache has computed (diagnostics).
extern uint32_t gWorldInverseCount;

// A perspective projection viewWidth wide at distance 1 (the viewport's
// aspect gives the height), from nearZ to farZ.
void GfxSetProjection(float viewWidth, float nearZ, float farZ);
// Any projection matrix (orthographic views).
void GfxSetProjectionMatrix(const Mat4& m);
// null: identity (the inverse cache is kept).
void GfxSetWorldMatrix(const Mat4* matrix);
void GfxSetWorldIdentity();
void GfxSetViewMatrix(const plat::Matrix* matrix);  // null: identity
// One vertex-shader constant register (four floats).
void GfxSetShaderConstant(uint32_t reg, float x, float y, float z, float w);
// Four registers from the transpose of m (the form m4x4 reads).
void GfxSetShaderMatrix(uint32_t reg, const Mat4& m);
