#include "gfx/transform.h"

#include "gfx/device.h"

void GfxSetProjection(float viewWidth, float nearZ, float farZ) {
  if (!gD3DDevice) return;
  plat::Matrix m{};
  const float q = farZ / (farZ - nearZ);
  const float aspect = gViewport.height ? static_cast<float>(gViewport.width) / static_cast<float>(gViewport.height)
                                        : 1.0f;
  m.m[0][0] = 2.0f / viewWidth;
  m.m[1][1] = 2.0f * aspect / viewWidth;
  m.m[2][2] = q;
  m.m[2][3] = 1.0f;
  m.m[3][2] = -q * nearZ;
  gD3DDevice->SetTransform(plat::kTsProjection, m);
}

void GfxSetWorldIdentity() {
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsWorld, plat::Matrix::Identity());
}

void GfxSetViewMatrix(const plat::Matrix* matrix) {
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsView, matrix ? *matrix : plat::Matrix::Identity());
}
