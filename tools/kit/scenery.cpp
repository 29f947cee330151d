#include "kit/scenery.h"

#include <algorithm>
#include <cmath>

#include "base/frame.h"
#include "base/simmath.h"
#include "kit/meshes.h"
#include "kit/surfaces.h"
#include "world/banner.h"
#include "world/crowd.h"
#include "world/figure.h"
#include "world/tree.h"
#include "world/windmodel.h"

namespace kit {

namespace {

constexpr float kOne = 65536.0f;

struct P {
  float x, y;
};

P At(const PathNode& n) { return {static_cast<float>(n.x) / kOne, static_cast<float>(n.y) / kOne}; }
float Reach(const PathNode& n) { return std::max(std::fabs(n.leftLimit), std::fabs(n.rightLimit)); }

// The road as segments with the wider limit on each side of their two nodes
// (metres, positive to the right of travel).
struct Segment {
  P a, b;
  float left, right;
};

std::vector<Segment> Segments(const std::vector<TrackPath>& paths) {
  std::vector<Segment> out;
  const auto add = [&](const std::vector<PathNode>& nodes, bool closed) {
    const size_t n = nodes.size();
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
      const PathNode &a = nodes[i], &b = nodes[(i + 1) % n];
      out.push_back({At(a), At(b), std::min(a.leftLimit, b.leftLimit), std::max(a.rightLimit, b.rightLimit)});
    }
    if (n == 1) out.push_back({At(nodes[0]), At(nodes[0]), -Reach(nodes[0]), Reach(nodes[0])});
  };
  for (const TrackPath& path : paths) {
    add(path.nodes, (path.flags & 1) != 0);  // bit 0: a closed loop
    add(path.secondNodes, false);
  }
  return out;
}

// How far p lies beyond the limits of segment s on p's side of it.
float Beyond(const Segment& s, P p) {
  const float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, l2 = dx * dx + dy * dy;
  const float t = l2 > 0 ? std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / l2, 0.0f, 1.0f) : 0.0f;
  const float ex = p.x - (s.a.x + dx * t), ey = p.y - (s.a.y + dy * t);
  const bool right = ex * dy - ey * dx >= 0;  // right of travel is (dy, -dx)
  return std::sqrt(ex * ex + ey * ey) - (right ? std::fabs(s.right) : std::fabs(s.left));
}

// Whether a disc of `radius` metres about p lies kSceneryClearance beyond
// every segment's limits and inside the field.
bool Clear(const std::vector<Segment>& road, P p, float radius, float field) {
  if (std::fabs(p.x) > field - radius || std::fabs(p.y) > field - radius) return false;
  for (const Segment& s : road)
    if (Beyond(s, p) < kSceneryClearance + radius) return false;
  return true;
}

int32_t Fixed(float metres) { return static_cast<int32_t>(std::lround(metres * kOne)); }

// A place beside node i, `out` metres beyond its wider limit on `side`
// (+1 left of travel, -1 right), with the road's heading there.
struct Spot {
  P p;
  float heading;  // along the road
  float side;
};
Spot Beside(const PathNode& n, float side, float out) {
  const float l = std::sqrt(n.dir[0] * n.dir[0] + n.dir[1] * n.dir[1]);
  const float dx = l > 0 ? n.dir[0] / l : 1.0f, dy = l > 0 ? n.dir[1] / l : 0.0f;
  const float d = (side > 0 ? std::fabs(n.leftLimit) : std::fabs(n.rightLimit)) + out;
  const P c = At(n);
  return {{c.x - dy * d * side, c.y + dx * d * side}, static_cast<float>(sim::Atan2(dy, dx)), side};
}

// The row's two ends, for the clearance test of a crowd or a banner.
bool RowClear(const std::vector<Segment>& road, P centre, float heading, float length, float field) {
  const float c = static_cast<float>(sim::Cos(heading)), s = static_cast<float>(sim::Sin(heading));
  for (float t : {-0.5f, 0.0f, 0.5f})
    if (!Clear(road, {centre.x + c * length * t, centre.y + s * length * t}, 0.5f, field)) return false;
  return true;
}

}  // namespace

void AddScenery(std::vector<std::unique_ptr<WorldObject>>& objects, const TrackSite& site,
                const std::vector<TrackPath>& paths, uint32_t mastModel, uint32_t standModel, float field) {
  if (paths.empty() || paths[0].nodes.empty()) return;
  const std::vector<PathNode>& nodes = paths[0].nodes;
  const uint32_t savedRandom = gRandom;  // a tree's constructor draws its seed
  const std::vector<Segment> road = Segments(paths);
  const size_t n = nodes.size();
  const uint32_t siteSeed = static_cast<uint32_t>(site.shortCode[0] + 3 * site.shortCode[1]);

  // The grandstand near the start: its tiers of seated rows behind a
  // standing row at the fence, at the first node where they fit.
  bool stand = false;
  for (size_t i = 0; i < n && !stand; ++i)
    for (float side : {-1.0f, 1.0f}) {
      const Spot front = Beside(nodes[i], side, 4.0f);
      const float length = kGrandstandLength - 1.0f;
      const float ox = -static_cast<float>(sim::Sin(front.heading)) * side,
                  oy = static_cast<float>(sim::Cos(front.heading)) * side;  // away from the road
      const auto row = [&](float back) { return P{front.p.x + ox * back, front.p.y + oy * back}; };
      const float last = kGrandstandFirstTier + kGrandstandTierDepth * static_cast<float>(kGrandstandTiers);
      if (!RowClear(road, row(0.0f), front.heading, kGrandstandLength, field) ||
          !RowClear(road, row(last), front.heading, kGrandstandLength, field))
        continue;
      // The stand's model reaches along +y from its origin: turned half a
      // turn on the road's right.
      auto structure = std::make_unique<MeshObject>(Fixed(front.p.x), Fixed(front.p.y));
      structure->modelIndex = static_cast<int16_t>(standModel);
      structure->heading = side > 0 ? front.heading : front.heading + 3.14159265f;
      objects.push_back(std::move(structure));
      auto fence = std::make_unique<CrowdObject>(Fixed(front.p.x), Fixed(front.p.y));
      fence->poseClass = kPoseClassCrowdStanding;
      fence->heading = front.heading;
      fence->length = length;
      objects.push_back(std::move(fence));
      for (int k = 0; k < kGrandstandTiers; ++k) {
        const P p = row(kGrandstandFirstTier + kGrandstandTierDepth * static_cast<float>(k));
        auto seats = std::make_unique<CrowdObject>(Fixed(p.x), Fixed(p.y));
        seats->poseClass = kPoseClassCrowdSeated;
        seats->heading = front.heading;
        seats->length = length;
        // On the tier, seated on the tier behind it: seats a little higher
        // at one end, so the seated poses blend.
        seats->startHeight = seats->endHeight = kGrandstandTierRise * static_cast<float>(k + 1);
        seats->startSeatHeight = 0.4f;
        seats->endSeatHeight = 0.6f;
        objects.push_back(std::move(seats));
      }
      stand = true;
      break;
    }

  // Banners along the road, each cloth in turn, and the wind mast.
  int banners = 0;
  const size_t bannerStep = std::max<size_t>(1, n / 12);
  for (size_t k = 0; k < 4 * n && banners < 2 * kSurfBannerCount; ++k) {
    const size_t i = (n / 8 + k * bannerStep + k / n) % n;
    const Spot s = Beside(nodes[i], banners % 2 ? 1.0f : -1.0f, 3.0f + static_cast<float>(k / n));
    if (!RowClear(road, s.p, s.heading, 6.0f, field)) continue;
    auto banner = std::make_unique<BannerObject>(Fixed(s.p.x), Fixed(s.p.y));
    banner->surfaceIndex = static_cast<uint16_t>(kSurfBanner0 + banners % kSurfBannerCount);
    banner->width = 4.0f;
    banner->height = 1.0f;
    banner->topHeight = 2.5f;
    banner->flags = static_cast<uint32_t>(banners & 1);
    objects.push_back(std::move(banner));
    ++banners;
  }
  bool mastPlaced = false;
  for (size_t k = 0; k < 2 * n && !mastPlaced; ++k) {
    const Spot s = Beside(nodes[(n / 3 + k / 2) % n], k % 2 ? 1.0f : -1.0f, 6.0f);
    if (!Clear(road, s.p, 1.0f, field)) continue;
    auto mast = std::make_unique<SharedModelObject>(Fixed(s.p.x), Fixed(s.p.y));
    mast->modelIndex = mastModel;
    objects.push_back(std::move(mast));
    mastPlaced = true;
  }

  // Track-side figures at two posts half a lap apart, facing the road.
  int figures = 0;
  for (size_t k = 0; k < 2 * n && figures < 2; ++k) {
    const Spot s = Beside(nodes[(n / 4 + k / 2 + static_cast<size_t>(figures) * (n / 2)) % n], k % 2 ? -1.0f : 1.0f, 2.5f);
    if (!Clear(road, s.p, 0.5f, field)) continue;
    auto figure = std::make_unique<FigureObject>(Fixed(s.p.x), Fixed(s.p.y));
    figure->heading = s.heading - 1.5707963f * s.side;
    objects.push_back(std::move(figure));
    ++figures;
  }

  // Trees in rows beyond the road on both sides: the four leaf pictures,
  // both flag bits, every third with a pole radius from its trunk.
  int trees = 0;
  for (size_t i = 0; i < n && trees < 40; ++i)
    for (float side : {-1.0f, 1.0f})
      for (float out : {12.0f, 20.0f}) {
        const Spot s = Beside(nodes[i], side, out + static_cast<float>((i * 7 + siteSeed) % 5));
        const float crown = 3.0f;
        if (trees >= 40 || !Clear(road, s.p, crown, field)) continue;
        auto tree = std::make_unique<TreeObject>(Fixed(s.p.x), Fixed(s.p.y));
        const uint32_t k = static_cast<uint32_t>(trees) + siteSeed;
        tree->seed = (k * 37u) & 63u;
        tree->leafTexture = k % 4;
        tree->flags = (k / 4) % 4;
        tree->leafRow = k % 3;
        tree->leafCount = 24 + 8 * (k % 4);
        tree->trunkLength = 2.0f + 0.5f * static_cast<float>(k % 3);
        tree->trunkWidth = 0.35f + 0.05f * static_cast<float>(k % 3);
        if (trees % 3 == 0) tree->poleRadius = static_cast<uint8_t>(std::lround(tree->trunkWidth * 50.0f));
        objects.push_back(std::move(tree));
        ++trees;
      }
  gRandom = savedRandom;
}

}  // namespace kit
