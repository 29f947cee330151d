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
constexpr float kHalfTurn = 3.14159265f, kQuarterTurn = 1.5707963f;

struct P {
  float x, y;
};

int32_t Fixed(float metres) { return static_cast<int32_t>(std::lround(metres * kOne)); }

// A scenery area's frame: `along` is (-sin, cos) of its heading and
// `toRoad` looks from the area towards the road, across it.
struct Frame {
  P centre, along, toRoad;
  float halfLength, halfWidth, facing;
  // The point `u` metres along the area and `v` metres towards the road.
  P At(float u, float v) const {
    return {centre.x + along.x * u + toRoad.x * v, centre.y + along.y * u + toRoad.y * v};
  }
  // Whether a disc of `radius` metres about p lies inside the area.
  bool Holds(P p, float radius) const {
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    const float u = dx * along.x + dy * along.y, v = dx * toRoad.x + dy * toRoad.y;
    return std::fabs(u) <= halfLength - radius && std::fabs(v) <= halfWidth - radius;
  }
};

Frame FrameOf(const SceneryArea& area) {
  const float c = static_cast<float>(sim::Cos(area.heading)), s = static_cast<float>(sim::Sin(area.heading));
  const float fc = static_cast<float>(sim::Cos(area.facing)), fs = static_cast<float>(sim::Sin(area.facing));
  return {{area.x, area.y}, {-s, c}, {-fs, fc}, area.halfLength, area.halfWidth, area.facing};
}

// Whether a row of `length` metres about p, running along (cos, sin) of
// `heading`, lies inside the area with half a metre to spare.
bool RowHeld(const Frame& f, P p, float heading, float length) {
  const float c = static_cast<float>(sim::Cos(heading)), s = static_cast<float>(sim::Sin(heading));
  for (float t : {-0.5f, 0.5f})
    if (!f.Holds({p.x + c * length * t, p.y + s * length * t}, 0.5f)) return false;
  return true;
}

}  // namespace

void AddScenery(std::vector<std::unique_ptr<WorldObject>>& objects, const TrackSite& site,
                const std::vector<SceneryArea>& areas, uint32_t mastModel, uint32_t standModel) {
  if (areas.empty()) return;
  const uint32_t savedRandom = gRandom;  // a tree's constructor draws its seed
  std::vector<Frame> frames;
  for (const SceneryArea& a : areas) frames.push_back(FrameOf(a));
  size_t standArea = frames.size(), mastArea = frames.size();
  const uint32_t siteSeed = static_cast<uint32_t>(site.shortCode[0] + 3 * site.shortCode[1]);

  // The grandstand in the first area it fits: the standing row at the
  // fence on the road's side, the tiers of seated rows behind it, the
  // stand's back (+y of its model) away from the road.
  const float back = kGrandstandFirstTier + kGrandstandTierDepth * static_cast<float>(kGrandstandTiers);
  for (size_t a = 0; a < frames.size(); ++a) {
    const Frame& f = frames[a];
    const float heading = f.facing + kHalfTurn;  // the stand's x runs along the area
    const float length = kGrandstandLength - 1.0f;
    const P front = f.At(0.0f, f.halfWidth - 1.0f);
    const P rear = f.At(0.0f, f.halfWidth - 1.0f - back);
    if (!RowHeld(f, front, heading, kGrandstandLength) || !RowHeld(f, rear, heading, kGrandstandLength)) continue;
    auto structure = std::make_unique<MeshObject>(Fixed(front.x), Fixed(front.y));
    structure->modelIndex = static_cast<int16_t>(standModel);
    structure->heading = heading;
    objects.push_back(std::move(structure));
    auto fence = std::make_unique<CrowdObject>(Fixed(front.x), Fixed(front.y));
    fence->poseClass = kPoseClassCrowdStanding;
    fence->heading = heading;
    fence->length = length;
    objects.push_back(std::move(fence));
    for (int k = 0; k < kGrandstandTiers; ++k) {
      const P p = f.At(0.0f, f.halfWidth - 1.0f - kGrandstandFirstTier - kGrandstandTierDepth * static_cast<float>(k));
      auto seats = std::make_unique<CrowdObject>(Fixed(p.x), Fixed(p.y));
      seats->poseClass = kPoseClassCrowdSeated;
      seats->heading = heading;
      seats->length = length;
      // On the tier, seated on the tier behind it: seats a little higher
      // at one end, so the seated poses blend.
      seats->startHeight = seats->endHeight = kGrandstandTierRise * static_cast<float>(k + 1);
      seats->startSeatHeight = 0.4f;
      seats->endSeatHeight = 0.6f;
      objects.push_back(std::move(seats));
    }
    standArea = a;
    break;
  }

  // Banners at the front of the other areas, two at most to an area, each
  // cloth in turn (a cloth stretches towards +x from its pole), and a
  // track-side figure in each of the first two.
  int banners = 0, figures = 0;
  constexpr float kBannerWidth = 4.0f;
  for (size_t a = 0; a < frames.size() && banners < 2 * kSurfBannerCount; ++a) {
    const Frame& f = frames[a];
    if (a == standArea) continue;
    int here = 0;
    for (float u = -f.halfLength; u <= f.halfLength && here < 2 && banners < 2 * kSurfBannerCount; u += 1.0f) {
      // The pole nearest the road from which the cloth stays in the area,
      // in the front half.
      P pole{};
      bool fits = false;
      for (float v = f.halfWidth - 1.0f; v >= 0.0f && !fits; v -= 0.5f) {
        pole = f.At(u, v);
        fits = f.Holds(pole, 0.5f) && f.Holds({pole.x + kBannerWidth, pole.y}, 0.5f);
      }
      if (!fits) continue;
      auto banner = std::make_unique<BannerObject>(Fixed(pole.x), Fixed(pole.y));
      banner->surfaceIndex = static_cast<uint16_t>(kSurfBanner0 + banners % kSurfBannerCount);
      banner->width = kBannerWidth;
      banner->height = 1.0f;
      banner->topHeight = 2.5f;
      banner->flags = static_cast<uint32_t>(banners & 1);
      objects.push_back(std::move(banner));
      ++banners;
      ++here;
      u += kBannerWidth + 2.0f;
    }
    if (figures < 2) {
      const P at = f.At(0.0f, f.halfWidth - 2.5f);
      if (f.Holds(at, 0.5f)) {
        auto figure = std::make_unique<FigureObject>(Fixed(at.x), Fixed(at.y));
        figure->heading = f.facing + kQuarterTurn;  // a figure looks along (cos, sin)
        objects.push_back(std::move(figure));
        ++figures;
      }
    }
  }

  // The wind mast at the back of the first area without the grandstand,
  // where no tree stands.
  for (size_t a = 0; a < frames.size(); ++a) {
    const Frame& f = frames[a];
    const P at = f.At(0.0f, 2.0f - f.halfWidth);
    if (a == standArea || !f.Holds(at, 1.0f)) continue;
    auto mast = std::make_unique<SharedModelObject>(Fixed(at.x), Fixed(at.y));
    mast->modelIndex = mastModel;
    objects.push_back(std::move(mast));
    mastArea = a;
    break;
  }

  // Trees in the back of the areas, clear of the mast and beyond the
  // grandstand's ends: the four leaf pictures, both flag bits, every third
  // with a pole radius from its trunk.
  constexpr float kCrown = 3.0f;
  int trees = 0;
  for (size_t a = 0; a < frames.size() && trees < 40; ++a) {
    const Frame& f = frames[a];
    const float v = kCrown - f.halfWidth;
    for (float u = kCrown - f.halfLength; u <= f.halfLength - kCrown && trees < 40; u += 3.0f) {
      const P at = f.At(u, v + static_cast<float>((static_cast<uint32_t>(trees) + siteSeed) % 2) * 0.5f);
      if (!f.Holds(at, kCrown) || (a == mastArea && std::fabs(u) < kCrown + 1.0f) ||
          (a == standArea && std::fabs(u) < kGrandstandLength / 2 + kCrown))
        continue;
      auto tree = std::make_unique<TreeObject>(Fixed(at.x), Fixed(at.y));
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
  }
  gRandom = savedRandom;
}

}  // namespace kit
