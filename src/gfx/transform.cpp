/*
 * Keeps the projection, world and view matrices as globals and passes each change on to the device
 * when there is one, so the globals stay current without a device too. GfxSetProjection also
 * records its three inputs and takes its aspect from gViewport, so the viewport must be set first.
 * GfxSetWorldMatrix pairs the world matrix with its inverse through a one-entry cache, which
 * spares the elimination in Mat4Inverse when the same matrix comes again. The shader setters store
 * nothing.
 */
#include "gfx/transform.h"

#include <cmath>
#include <cstring>

#include "gfx/device.h"

namespace {

Mat4 Bits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  Mat4 m{};
  m.m[0][0] = f;
  return m;
}

float InitialViewWidth() { return Bits(0x3FC90FD0u).m[0][0]; }

// The one-entry inverse cache.
Mat4 gCachedMatrix = Mat4::Identity();
Mat4 gCachedInverse = Mat4::Identity();
bool gCacheValid = false;

}  // namespace

Mat4 gWorldMatrix = Mat4::Identity();
Mat4 gInverseWorldMatrix = Mat4::Identity();
Mat4 gViewMatrix = Mat4::Identity();
Mat4 gProjectionMatrix = Mat4::Identity();
float gProjectionViewWidth = InitialViewWidth();
float gProjectionNear = 10.0f, gProjectionFar = 1000.0f;
uint32_t gWorldInverseCount = 0;

bool Mat4Inverse(Mat4* out, const Mat4& src) {
  // Gauss-Jordan elimination with partial pivoting, in double.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = src.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-30) return false;
    if (p != c)
      for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
    const double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      if (f == 0.0) continue;
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  // Written only after the last column has succeeded, so a failure leaves out alone and out may be
  // the same matrix as src.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(a[i][j + 4]);
  return true;
}

Mat4 Mat4Transpose(const Mat4& m) {
  Mat4 t{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t.m[i][j] = m.m[j][i];
  return t;
}

Mat4 Mat4PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
  Mat4 m{};
  const float ys = 1.0f / std::tan(fovY * 0.5f);
  // Depth comes out 0 at nearZ and 1 at farZ after the divide by z: with 10 and 1000, q is 1.0101
  // and z = 10 gives (10.101 - 10.101) / 10 = 0. The two distances must differ.
  const float q = farZ / (farZ - nearZ);
  m.m[0][0] = aspect != 0.0f ? ys / aspect : ys;
  m.m[1][1] = ys;
  m.m[2][2] = q;
  m.m[2][3] = 1.0f;
  m.m[3][2] = -q * nearZ;
  return m;
}

Mat4 Mat4OrthoLH(float w, float h, float nearZ, float farZ) {
  Mat4 m{};
  m.m[0][0] = 2.0f / w;
  m.m[1][1] = 2.0f / h;
  m.m[2][2] = 1.0f / (farZ - nearZ);
  m.m[3][2] = nearZ / (nearZ - farZ);
  m.m[3][3] = 1.0f;
  return m;
}

Mat4 Mat4Scaling(float x, float y, float z) {
  Mat4 m = Mat4::Identity();
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

void GfxSetProjection(float viewWidth, float nearZ, float farZ) {
  gProjectionViewWidth = viewWidth;
  gProjectionNear = nearZ;
  gProjectionFar = farZ;
  Mat4 m = Mat4PerspectiveFovLH(1.0f, 1.0f, nearZ, farZ);
  const float aspect = gViewport.height ? static_cast<float>(gViewport.width) / static_cast<float>(gViewport.height)
                                        : 1.0f;
  // These replace the scales made from the placeholder angle and aspect above. With viewWidth 2
  // and a 1600 x 800 viewport they are 1 and 2, so at distance 1 the picture spans 2 across and 1
  // up.
  m.m[0][0] = 2.0f / viewWidth;
  m.m[1][1] = 2.0f * aspect / viewWidth;
  gProjectionMatrix = m;
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsProjection, m);
}

void GfxSetProjectionMatrix(const Mat4& m) {
  gProjectionMatrix = m;
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsProjection, m);
}

void GfxSetWorldMatrix(const Mat4* matrix) {
  if (!matrix) {
    gWorldMatrix = gInverseWorldMatrix = Mat4::Identity();
  } else {
    bool same = gCacheValid;
    // The fourth column is not compared: it is taken to be 0, 0, 0, 1, as in an affine matrix with
    // row vectors.
    for (int i = 0; i < 4 && same; ++i)
      for (int j = 0; j < 3 && same; ++j) same = matrix->m[i][j] == gCachedMatrix.m[i][j];
    if (!same) {
      gCachedMatrix = *matrix;
      // A singular matrix gets the identity as its inverse, and that result is cached like any
      // other.
      if (!Mat4Inverse(&gCachedInverse, *matrix)) gCachedInverse = Mat4::Identity();
      gCacheValid = true;
      ++gWorldInverseCount;
    }
    gWorldMatrix = *matrix;
    gInverseWorldMatrix = gCachedInverse;
  }
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsWorld, gWorldMatrix);
}

void GfxSetWorldIdentity() {
  gWorldMatrix = gInverseWorldMatrix = Mat4::Identity();
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsWorld, gWorldMatrix);
}

void GfxSetViewMatrix(const plat::Matrix* matrix) {
  gViewMatrix = matrix ? *matrix : Mat4::Identity();
  if (gD3DDevice) gD3DDevice->SetTransform(plat::kTsView, gViewMatrix);
}

void GfxSetShaderConstant(uint32_t reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  if (gD3DDevice) gD3DDevice->SetVertexShaderConstant(reg, v, 1);
}

void GfxSetShaderMatrix(uint32_t reg, const Mat4& m) {
  // Each register then holds one column of m, so four dot products with a row vector v give v
  // times m.
  const Mat4 t = Mat4Transpose(m);
  if (gD3DDevice) gD3DDevice->SetVertexShaderConstant(reg, &t.m[0][0], 4);
}
