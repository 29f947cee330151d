// Placeholder segment curves until the knowledge code lands.
#include "world/knowledge_pending.h"

#include <cmath>

#include "base/fixedmath.h"
#include "world/trackpath.h"

// The remainder is taken twice because C++ gives it the sign of the dividend. With 100 nodes, a
// segment from 95 to 5 gives -90 first, then 10 after adding n. Equal nodes give 0, not a whole
// lap.
int32_t PendingNodeSpan(const KnowledgeSegment& s, const TrackPath& path) {
  const int64_t n = static_cast<int64_t>(path.nodes.size());
  if (n == 0) return 0;
  return static_cast<int32_t>(((int64_t{s.lastNode} - s.firstNode) % n + n) % n);
}

// Both indices must lie within the path, which rules out an empty one.
void PendingBuild(KnowledgeSegment& s, const TrackPath& path, const AiNode* points, uint32_t first, uint32_t last,
                  float startOffset, float endOffset, float margin) {
  const size_t n = path.nodes.size();
  s.firstNode = first;
  s.lastNode = last;
  const PathNode& a = path.nodes[first];
  const PathNode& b = path.nodes[last];
  int32_t p0[3], p1[3];
  if (s.unclamped) {
    a.LateralPoint(p0, startOffset);
    b.LateralPoint(p1, endOffset);
  } else {
    a.ClampedLateralPoint(p0, margin, startOffset);
    b.ClampedLateralPoint(p1, margin, endOffset);
  }
  // The neighbours wrap round the lap, so a start at the last node or an end at node 0 still has a
  // spacing to measure.
  const PathNode& an = path.nodes[(first + 1) % n];
  const PathNode& bp = path.nodes[(last + n - 1) % n];
  const float d0 = std::hypot(static_cast<float>(int64_t{an.x} - a.x), static_cast<float>(int64_t{an.y} - a.y));
  const float d1 = std::hypot(static_cast<float>(int64_t{b.x} - bp.x), static_cast<float>(int64_t{b.y} - bp.y));
  const float u0[2] = {points ? points[first].direction[0] : a.dir[0], points ? points[first].direction[1] : a.dir[1]};
  const float u1[2] = {points ? points[last].direction[0] : b.dir[0], points ? points[last].direction[1] : b.dir[1]};
  // The scales are per cent away from nominal: 0 gives 1.0, -50 gives 0.5 and -100 removes the
  // tangent.
  const float f0 = (s.startScale + 100) * 0.01f, f1 = (s.endScale + 100) * 0.01f;
  const float span = static_cast<float>(PendingNodeSpan(s, path));
  // A Hermite tangent covers the whole segment, so the spacing at one node is multiplied by the
  // number of nodes spanned.
  CubicSegment::SetHermite(s.x, p0[0], p1[0], RoundToInt(span * u0[0] * f0 * d0), RoundToInt(span * u1[0] * f1 * d1));
  CubicSegment::SetHermite(s.y, p0[1], p1[1], RoundToInt(span * u0[1] * f0 * d0), RoundToInt(span * u1[1] * f1 * d1));
}

// Only the nodes between the ends get an offset, so a span of 0 or 1 writes nothing. The curves
// must have been set by PendingBuild first.
void PendingFillFloatPoints(const KnowledgeSegment& s, const TrackPath& path, AiNode* points) {
  const size_t n = path.nodes.size();
  const int32_t span = PendingNodeSpan(s, path);
  for (int32_t k = 1; k < span; ++k) {
    const size_t i = (s.firstNode + static_cast<size_t>(k)) % n;
    const int32_t t = CubicSegment::NodeParam(k, span);
    points[i].offset = path.nodes[i].LateralOffset(CubicSegment::Evaluate(s.x, t), CubicSegment::Evaluate(s.y, t));
  }
}
