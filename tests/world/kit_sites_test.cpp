// Every site the content kit writes is drivable on every configuration and
// direction: the world loads quietly, its configurations are the site
// table's, the roads lie under the paths, the grid and the pit boxes where a
// driver can use them, and the knowledge files fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/report.h"
#include "base/runstate.h"
#include "kit/site_layouts.h"
#include "base/texts.h"
#include "support/installed.h"
#include "support/test_support.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/catalogue.h"
#include "world/knowledge.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace {

struct Lines final : testsupport::Installed<ReportProvider, NullReports> {
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  void ShowFailure(const char* text) override { lines.emplace_back(text); }
  void ShowMessagePair(const char* a, const char* b, uint32_t) override { lines.push_back(std::string(a) + " " + b); }
  void ShowMessageSystem(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

float Metres(int32_t v) { return static_cast<float>(v) / 65536.0f; }

// The name of the surface straight below (x, y), empty when none.
std::string SurfaceBelow(TrackWorld& world, int32_t x, int32_t y) {
  ContactHit hit;
  hit.Clear();
  if (!world.CollideObjectsAt({x, y, -4 * 65536}, {0, 0, -6 * 65536}, hit) || !hit.surface) return "";
  return static_cast<const WorldSurface*>(hit.surface)->name;
}

bool Drivable(const std::string& surface) {
  return surface == "road" || surface == "kerb" || surface == "dirt" || surface == "pitlane";
}

// The node of `nodes` nearest (x, y).
size_t Nearest(const std::vector<PathNode>& nodes, int32_t x, int32_t y) {
  size_t best = 0;
  float bestD = 1e30f;
  for (size_t k = 0; k < nodes.size(); ++k) {
    const float dx = Metres(nodes[k].x - x), dy = Metres(nodes[k].y - y), d = dx * dx + dy * dy;
    if (d < bestD) bestD = d, best = k;
  }
  return best;
}

// The point of the path beside (x, y): on the segment next to the nearest
// node that passes closest to it.
void Beside(const TrackPath& path, int32_t x, int32_t y, PathNode* out) {
  const std::vector<PathNode>& nodes = path.nodes;
  const size_t n = nodes.size(), k = Nearest(nodes, x, y);
  out->Interpolate(nodes[k], nodes[k], 0.0f);
  float best = 1e30f;
  for (const size_t a : {k, (k + n - 1) % n}) {
    const size_t b = (a + 1) % n;
    if (!(path.flags & 1) && a + 1 >= n) continue;
    const float ex = Metres(nodes[b].x - nodes[a].x), ey = Metres(nodes[b].y - nodes[a].y);
    const float px = Metres(x - nodes[a].x), py = Metres(y - nodes[a].y);
    const float t = (px * ex + py * ey) / (ex * ex + ey * ey);
    const float across = std::fabs(px * ey - py * ex) / std::hypot(ex, ey);
    if (t >= 0.0f && t <= 1.0f && across < best) {
      best = across;
      out->Interpolate(nodes[a], nodes[b], t);
    }
  }
}

class KitSite : public ::testing::TestWithParam<int> {};

TEST_P(KitSite, DrivableOnEveryConfigurationAndDirection) {
  const int site = GetParam();
  const TrackSite& row = gTrackSites[site];
  ResetTexts();
  testsupport::ScopedCwd cwd(testsupport::SampleFolder());
  Lines lines;
  carfix::KitBodies bodies;
  TrackWorld world;
  ASSERT_TRUE(world.Open(row.name, row.shortCode, 0, 0, 1, 0, 0));
  for (int calls = 0; !world.LoadStep() && calls < 1000; ++calls) {
  }
  ASSERT_EQ(world.loadFailed, 0) << row.name << ": " << world.errorLine;
  ASSERT_EQ(world.configs.size(), row.configCount) << row.name;
  // Where configurations share a stretch of road it is one piece for all:
  // its mask holds each one's both direction bits.
  int shared = 0;
  for (const auto& o : world.objects) {
    if (o->TypeId() != 9 || o->configMask == 0xFFFFFFFFu) continue;
    const uint32_t forward = o->configMask & 0xFFFEu, reverse = (o->configMask >> 16) & 0xFFFEu;
    EXPECT_EQ(forward, reverse);
    if ((forward & (forward - 1)) != 0) ++shared;
  }
  // (Blackridge, Kestrel and Southmere run loops through the same corners
  // before and after their start straight.)
  if (site == 2 || site == 4 || site == 5) EXPECT_GT(shared, 0);
  const std::vector<kit::SceneryArea> areas = kit::SceneryAreasOf(site);
  EXPECT_FALSE(areas.empty());
  int rallycross = 0;
  for (int32_t config = 1; config <= row.configCount; ++config) {
    const uint32_t flags = world.configs[static_cast<size_t>(config - 1)].path.flags;
    EXPECT_EQ((flags & 8) != 0, row.mapOutline[config - 1] == 1) << row.name << " " << config;
    for (int32_t reversed = 0; reversed <= ((flags & 8) ? 1 : 0); ++reversed) {
      world.SelectConfig(config, reversed);
      char code[16];
      world.TrackCode(code, sizeof code);
      SCOPED_TRACE(code);
      const TrackPath* path = world.currentPath;
      ASSERT_NE(path, nullptr);
      ASSERT_FALSE(path->nodes.empty());
      // Each node and both edges of the line a driver keeps to lie on a road
      // (the far end of an open path bounds the world's reach: the world
      // finds surfaces inside its path's box only).
      const size_t probed = path->nodes.size() - ((flags & 1) ? 0 : 1);
      for (size_t k = 0; k < probed; ++k) {
        const PathNode& node = path->nodes[k];
        for (const float offset : {0.0f, node.leftEdge, node.rightEdge}) {
          int32_t at[3];
          node.LateralPoint(at, offset);
          ASSERT_TRUE(Drivable(SurfaceBelow(world, at[0], at[1])))
              << "node at " << Metres(node.x) << ", " << Metres(node.y) << " offset " << offset;
        }
      }
      for (const PathNode& node : path->secondNodes) ASSERT_TRUE(Drivable(SurfaceBelow(world, node.x, node.y)));
      // The scenery's areas stand off every road, the corners 2 m beyond.
      for (const kit::SceneryArea& area : areas) {
        const float c = std::cos(area.heading), s = std::sin(area.heading);
        for (const float along : {-area.halfLength - 2, 0.0f, area.halfLength + 2})
          for (const float across : {-area.halfWidth - 2, 0.0f, area.halfWidth + 2}) {
            // Along (-sin, cos) and across (cos, sin) of the heading.
            const float x = area.x - s * along + c * across, y = area.y + c * along + s * across;
            EXPECT_FALSE(Drivable(SurfaceBelow(world, static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536))))
                << "scenery area at " << area.x << ", " << area.y;
          }
      }
      if (!(flags & 4)) continue;  // an open area: no race
      EXPECT_GE(world.checkpointCount, 3);
      for (int k = 0; k < 3; ++k) ASSERT_GE(path->checkpointNodes[k], 0) << k;
      if (world.IsRallycross()) ++rallycross;
      // The grid: 20 places or more on the road before the line, inside the
      // edges, facing along the path, clear of each other.
      ASSERT_NE(world.startGrid, nullptr);
      const int32_t places = world.StartPositionCount();
      EXPECT_GE(places, 20);
      std::vector<std::array<int32_t, 3>> seen;
      for (int32_t n = 0; n < places; ++n) {
        std::array<int32_t, 3> at{};
        float heading = 0;
        world.GetStartPosition(at.data(), &heading, n, true, nullptr);
        PathNode node;
        Beside(*path, at[0], at[1], &node);
        const float lateral = node.LateralOffset(at[0], at[1]);
        EXPECT_GT(lateral, node.leftEdge) << "place " << n;
        EXPECT_LT(lateral, node.rightEdge) << "place " << n;
        EXPECT_GT((-std::sin(heading) * node.dir[0] + std::cos(heading) * node.dir[1]) / std::hypot(node.dir[0], node.dir[1]), 0.9f) << "place " << n;
        EXPECT_TRUE(Drivable(SurfaceBelow(world, at[0], at[1]))) << "place " << n;
        // Before the line: the first node lies ahead.
        const PathNode& line = path->nodes[static_cast<size_t>(path->checkpointNodes[0])];
        const float ahead = -std::sin(heading) * Metres(line.x - at[0]) + std::cos(heading) * Metres(line.y - at[1]);
        // (The first site's first configuration keeps its lap line where
        // its races have always counted it: at the start of the finish's
        // checkpoint piece, 36 m before the node the grid is laid from.)
        if (site != 0 || config != 1) {
          EXPECT_GT(ahead, 0.0f) << "place " << n;
          EXPECT_LT(ahead, 120.0f) << "place " << n;
        }
        for (const auto& o : seen)
          EXPECT_GT(std::hypot(Metres(o[0] - at[0]), Metres(o[1] - at[1])), 3.5f) << "place " << n;
        seen.push_back(at);
      }
      EXPECT_GE(world.startLightCount, 1);
      // Pit boxes in the lane and the zone, far enough apart to turn in.
      const bool lane = std::any_of(path->secondNodes.begin(), path->secondNodes.end(),
                                    [](const PathNode& node) { return (node.kind & 8) != 0; });
      if (lane) {
        EXPECT_GE(world.pitBoxCount, 6);
        EXPECT_GT(world.speedZoneCount, 0);
        for (int32_t b = 0; b < 32; ++b) {
          const MeshObject* box = world.pitBoxes[b];
          if (!box) continue;
          EXPECT_NE(world.FindSpeedLimitZone(box->x, box->y), nullptr) << "box " << b + 1;
          EXPECT_TRUE(Drivable(SurfaceBelow(world, box->x, box->y))) << "box " << b + 1;
          if (box->flags & 0x200) continue;  // a garage, beside the lane
          const PathNode& lane = path->secondNodes[Nearest(path->secondNodes, box->x, box->y)];
          EXPECT_LT(std::fabs(lane.LateralOffset(box->x, box->y)), lane.rightLimit) << "box " << b + 1;
          for (int32_t o = 0; o < 32; ++o) {
            const MeshObject* other = world.pitBoxes[o];
            if (o == b || !other || (other->flags & 0x200)) continue;
            EXPECT_GE(std::hypot(Metres(other->x - box->x), Metres(other->y - box->y)), 10.0f) << b + 1 << " " << o + 1;
          }
        }
      }
      // The knowledge of a closed race path for every kit car, made for the
      // path's nodes and the setup a computer driver gets here.
      if (!(flags & 1)) continue;
      for (int c = 0; c < kCarCount; ++c) {
        char name[64];
        FormatKnowledgeFileName(name, sizeof name, code, gCarCodes[c]);
        AiKnowledge k;
        ASSERT_EQ(k.Load(name, static_cast<int32_t>(path->nodes.size())), 1) << name;
        const std::unique_ptr<Car> car = carfix::LoadKitCar(c, world.IsRallycross() ? 1 : 0);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(k.MatchesSetup(&car->Setup()), 1) << name;
      }
    }
  }
  // Ashvale 2 and Kestrel 5 are the rallycross configurations.
  EXPECT_EQ(rallycross, site == 1 || site == 4 ? (site == 1 ? 2 : 1) : 0);
  for (const std::string& line : lines.lines)
    for (const char* bad : {"Can't open", "MAX MESHES", "Too many textures", "MAX ALPHA OBS", "error", "Error"})
      EXPECT_EQ(line.find(bad), std::string::npos) << line;
  gTrackWorld = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Sites, KitSite, ::testing::Range(0, kTrackSiteRows),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(gTrackSites[info.param].name); });

}  // namespace
