/*
 * Alpha-pass entries live in one fixed array and are linked into binary trees: Clear empties the
 * list, both inserts go through Add, and the walk reads the trees in drawing order. The full-list
 * notice keeps one flag between calls. The sphere test depends on gFrustumPlanes matching the
 * current camera.
 */
#include "gfx/scenemisc.h"

#include "base/report.h"
#include "gfx/view.h"

DepthSortList gDepthSortList;

namespace {
bool gAlphaListFullShown = false;
}

bool DepthSortListFullNotice(const DepthSortList& list) {
  if (list.count < DepthSortList::kEntries) {
    gAlphaListFullShown = false;
    return false;
  }
  // An orthographic view leaves the flag unset, so a later perspective pass can still report.
  if (gAlphaListFullShown || gOrthoSize != 0) return false;
  gAlphaListFullShown = true;
  Reports().ShowFailure("MAX ALPHA OBS");
  return true;
}

void DepthSortList::Clear() {
  count = 0;
  for (int32_t& r : roots) r = -1;
  leadingRoot = -1;
}

DepthSortEntry* DepthSortList::Add(int32_t* root, int32_t key, int32_t, bool leading) {
  if (count >= kEntries) return nullptr;
  const int32_t index = count++;
  DepthSortEntry* e = &entries[index];
  *e = DepthSortEntry{};
  e->key = key;
  if (*root < 0) {
    *root = index;
    return e;
  }
  // Leading entries compare as 0, so with keys left at 0 they are walked in order of insertion.
  const int32_t k = leading ? 0 : key;
  DepthSortEntry* n = &entries[*root];
  for (;;) {
    DepthSortEntry** child = k <= n->key ? &n->childNearer : &n->childFarther;
    if (!*child) {
      *child = e;
      return e;
    }
    n = *child;
  }
}

DepthSortEntry* DepthSortList::Insert(int32_t key) { return Add(&roots[Bucket(key)], key, key, false); }

DepthSortEntry* DepthSortList::InsertLeading() { return Add(&leadingRoot, 0, 0, true); }

int32_t FrustumTestSphere(const FixedVec3& c, int32_t r) {
  constexpr int32_t kNear = 16384;
  constexpr int32_t kFar = 8192 * 65536;
  // Widened to 64 bits so that depth plus radius cannot overflow.
  if (static_cast<int64_t>(c.z) + r < kNear) return kFrustumOutside;
  int32_t mask = static_cast<int64_t>(c.z) - r <= kNear ? 63 : 62;
  if (c.z > kFar) return kFrustumOutside;
  // The far plane is tested by the centre only, so bit 2 is dropped: 63 becomes 61, 62 becomes 60.
  mask -= 2;
  static const int32_t kBits[4] = {4, 8, 32, 16};
  for (int i = 0; i < 4; ++i) {
    const FixedVec3& p = gFrustumPlanes[i];
    const int32_t d = FixedMulSum3(p.x, c.x, p.y, c.y, p.z, c.z);
    if (d < -r) return kFrustumOutside;
    if (d > r) mask &= ~kBits[i];
  }
  return mask;
}

void TransformFloat3(const float m[3][3], const float v[3], float out[3]) {
  // The temporary lets out be the same array as v.
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}
