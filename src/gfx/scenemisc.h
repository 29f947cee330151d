// Small services of the scene: the depth-sorted list of the alpha pass, the
// sphere-against-frustum test of all culling and a float matrix-vector
// product; the smoothing profile cameras glide with is base/motion.h.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "base/motion.h"

struct DepthSortEntry {
  void* object = nullptr;
  int32_t key = 0;  // greater = farther
  uint32_t kind = 0;  // 0 world object, 1 car
  DepthSortEntry* childFarther = nullptr;
  DepthSortEntry* childNearer = nullptr;
};

struct DepthSortList {
  static constexpr int kEntries = 640;
  static constexpr int kBuckets = 16;
  DepthSortEntry entries[kEntries];
  int32_t count = 0;
  int32_t roots[kBuckets];
  int32_t leadingRoot = -1;

  DepthSortList() { Clear(); }
  void Clear();
  // A new entry (key stored, children cleared), or null when full.
  DepthSortEntry* Insert(int32_t key);
  DepthSortEntry* InsertLeading();
  // The drawing order: the leading tree, then buckets 15 down to 0; in a
  // tree the farther side, the entry, the nearer side.
  template <class F>
  void Walk(F f) const {
    if (leadingRoot >= 0) WalkTree(&entries[leadingRoot], f);
    for (int b = kBuckets - 1; b >= 0; --b)
      if (roots[b] >= 0) WalkTree(&entries[roots[b]], f);
  }
  static int Bucket(int32_t key) { return key < 0 ? 0 : (key >> 24) > 15 ? 15 : key >> 24; }

 private:
  DepthSortEntry* Add(int32_t* root, int32_t key, int32_t compareKey, bool leading);
  template <class F>
  static void WalkTree(const DepthSortEntry* e, F& f) {
    // Iterative in-order walk (farther, entry, nearer); a tree is at most
    // 640 deep.
    const DepthSortEntry* stack[kEntries];
    int n = 0;
    while (e || n) {
      while (e) {
        stack[n++] = e;
        e = e->childFarther;
      }
      e = stack[--n];
      f(*e);
      e = e->childNearer;
    }
  }
};
extern DepthSortList gDepthSortList;

// The alpha pass's walk of the list: when the list is full it reports
// "MAX ALPHA OBS" once (not in orthographic views) until a pass finds it
// not full; then the entries in drawing order.
bool DepthSortListFullNotice(const DepthSortList& list);
template <class F>
void WalkAlphaList(const DepthSortList& list, F f) {
  DepthSortListFullNotice(list);
  list.Walk(f);
}

// 256 outside; otherwise the planes the sphere still crosses: 1 near,
// 4 left, 8 right, 16 top, 32 bottom; 0 wholly inside. Camera space.
inline constexpr int32_t kFrustumOutside = 256;
int32_t FrustumTestSphere(const FixedVec3& centre, int32_t radius);

// out = m v (m row major 3 x 3).
void TransformFloat3(const float m[3][3], const float v[3], float out[3]);
