// The world's drawing without a device: the buffers' material counts, the
// levels' distance limits, and an object too large for any buffer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/texts.h"
#include "gfx/gametextures.h"
#include "gfx/litmesh.h"
#include "gfx/material.h"
#include "gfx/model.h"
#include "gfx/view.h"
#include "kit/meshes.h"
#include "platform/clock.h"
#include "scene/cardraw.h"
#include "world/world_fixtures.h"
#include "world/trackworld.h"

namespace {

constexpr int32_t kMetre = 65536;

struct Part {
  int material;  // index into the test's materials
  int32_t vertices;
  uint8_t flags = 0;
};

LitMeshObject MeshOf(const std::vector<Part>& parts, Material* materials) {
  LitMeshObject m;
  for (const Part& p : parts) {
    MeshPart mp;
    mp.material = &materials[p.material];
    mp.vertexCount = p.vertices;
    mp.flags = p.flags;
    m.parts.push_back(mp);
  }
  return m;
}

TEST(MergeMaterialCounts, MergesMovesToTheFrontAndRollsBack) {
  Material mats[40];
  struct Case {
    const char* name;
    std::vector<Part> before;  // the list as (material, count)
    std::vector<Part> object;
    bool fits;
    std::vector<Part> after;
  };
  std::vector<Part> full;
  for (int i = 0; i < 32; ++i) full.push_back({i, 1});
  std::vector<Part> fullGrown = full;
  const std::vector<Case> cases = {
      {"grows and appends", {{0, 100}}, {{1, 50}, {0, 20}, {2, 0}}, true, {{0, 120}, {1, 50}}},
      {"a new flagged part goes first", {{0, 10}, {1, 10}}, {{2, 5, 1}}, true, {{2, 5}, {0, 10}, {1, 10}}},
      {"an existing flagged part moves first", {{0, 10}, {1, 10}, {2, 10}}, {{2, 5, 2}}, true,
       {{2, 15}, {0, 10}, {1, 10}}},
      {"unflagged stays in place", {{0, 10}, {1, 10}}, {{1, 5}}, true, {{0, 10}, {1, 15}}},
      {"4096 exactly fits", {{0, 4000}}, {{0, 96}}, true, {{0, 4096}}},
      {"past 4096 rolls back", {{0, 4000}, {1, 10}}, {{1, 30, 1}, {0, 97}}, false, {{0, 4000}, {1, 10}}},
      {"a 33rd material rolls back", full, {{0, 5, 1}, {33, 1}}, false, full},
  };
  for (const Case& c : cases) {
    Material* list[kBufferMaterials] = {};
    int32_t counts[kBufferMaterials] = {};
    int32_t length = static_cast<int32_t>(c.before.size());
    for (size_t i = 0; i < c.before.size(); ++i) {
      list[i] = &mats[c.before[i].material];
      counts[i] = c.before[i].vertices;
    }
    const LitMeshObject mesh = MeshOf(c.object, mats);
    EXPECT_EQ(MergeMaterialCounts(mesh, list, counts, &length), c.fits) << c.name;
    ASSERT_EQ(length, static_cast<int32_t>(c.after.size())) << c.name;
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(list[i], &mats[c.after[i].material]) << c.name << " entry " << i;
      EXPECT_EQ(counts[i], c.after[i].vertices) << c.name << " entry " << i;
    }
  }
}

// A model object whose levels are empty render objects, counting builds.
class LevelProbe : public ModelObject {
 public:
  LevelProbe() : ModelObject(0, 0) {}
  bool Read(DataFile&, int32_t, std::string*) override { return true; }
  int32_t TypeId() const override { return 4; }
  void BuildLod(int32_t level, int32_t) override {
    built.push_back(level);
    renderObject = std::make_unique<RenderObject>();
    SetRenderLimits(level);
  }
  std::vector<int32_t> built;
};

TEST(ModelObjectLevels, ALevelIsKeptFrom95To105PercentOfItsBounds) {
  gLodScale = 1.0f;
  LevelProbe o;
  o.levelCount = 3;
  o.distanceLevels = 1;
  o.levels[0].farDistance = 20 * kMetre;
  o.levels[1].farDistance = 50 * kMetre;
  o.levels[2].farDistance = 512 * kMetre;
  // Metres the view stands beyond the sphere, and the level built there
  // (-1: the current one is kept).
  const std::vector<std::pair<float, int32_t>> steps = {
      {30.0f, 1}, {19.01f, -1}, {52.49f, -1}, {18.99f, 0}, {20.9f, -1}, {21.1f, 1}, {52.51f, 2}, {600.0f, -1}};
  for (const auto& [metres, level] : steps) {
    const size_t before = o.built.size();
    o.DrawLevel(FloatToFixed(metres), false, nullptr, 0);
    if (level < 0) {
      EXPECT_EQ(o.built.size(), before) << metres << " m";
    } else {
      ASSERT_EQ(o.built.size(), before + 1) << metres << " m";
      EXPECT_EQ(o.built.back(), level) << metres << " m";
    }
  }
  // Beyond the last level an empty render object stands in from the last
  // level's far distance on.
  ASSERT_NE(o.renderObject, nullptr);
  EXPECT_EQ(o.renderObject->TypeId(), 0);
  EXPECT_EQ(o.renderNear, 512 * kMetre);
  EXPECT_EQ(o.renderFar, -1);
}

// A mesh of `quads` separate squares of one untextured surface.
QmeObject QuadField(int quads) {
  QmeObject n;
  n.groupCount = 1;
  n.lodDistance[0] = 1000 * kMetre;
  for (int q = 0; q < quads; ++q) {
    const int32_t x = (q % 40) * kMetre, y = (q / 40) * kMetre;
    const uint16_t base = static_cast<uint16_t>(n.points.size());
    for (int c = 0; c < 4; ++c) {
      QmePoint p;
      p.position = {x + ((c & 1) ? kMetre / 2 : 0), y + ((c & 2) ? kMetre / 2 : 0), 0};
      n.points.push_back(p);
    }
    for (const auto& t : {std::array<uint16_t, 3>{0, 1, 3}, std::array<uint16_t, 3>{0, 3, 2}}) {
      QmeTriangle tri;
      for (int k = 0; k < 3; ++k) tri.corners[k] = static_cast<uint16_t>(base + t[k]);
      n.triangles.push_back(tri);
    }
  }
  n.materials.push_back(QmeMaterial{});
  n.surfaces.push_back(QmeSurface{});
  n.mappings.push_back(QmeMapping{});
  n.colourCodes.rows = 1;
  n.colourCodes.width = 1;
  n.colourCodes.entries.push_back(ColourCodeEntry{120, 120, 120});
  return n;
}

TEST(WorldBuffers, ALevelTooLargeForAnyBufferKeepsItsOwnRenderObject) {
  InitTrigTables();
  InitFixedConstants();
  ConstructMainView();
  // The untextured surfaces take the plain material, here one without a
  // texture of the device.
  Material plain;
  Material* const savedPlain = gPlainWhiteMaterial;
  gPlainWhiteMaterial = &plain;
  TrackWorld world;
  gTrackWorld = &world;
  world.sharedModels.resize(2);
  world.sharedModels[0].model = std::make_unique<QmeObject>(QuadField(1100));  // 4400 vertices
  world.sharedModels[1].model = std::make_unique<QmeObject>(kit::MakeBarrierModel());
  for (int16_t m : {int16_t{0}, int16_t{1}, int16_t{0}}) {
    auto o = std::make_unique<MeshObject>(m * 50 * kMetre, 0);
    o->modelIndex = m;
    o->Prepare();
    world.objects.push_back(std::move(o));
  }
  auto& big = static_cast<MeshObject&>(*world.objects[0]);
  auto& barrier = static_cast<MeshObject&>(*world.objects[1]);
  ASSERT_GT(big.radius, 0);
  world.StartBufferPass();
  world.buildLevel = 0;
  for (int call = 0; call < 8 && !world.builderFinished; ++call) world.BuildVertexBuffers();
  EXPECT_TRUE(world.builderFinished);  // no endless offering
  ASSERT_EQ(world.worldModels.size(), 1u);
  EXPECT_STREQ(world.worldModels[0]->name, "World0");
  EXPECT_EQ(barrier.levels[0].worldModel, 0);
  EXPECT_EQ(barrier.renderObject, nullptr);  // merged, its own released
  for (int i : {0, 2}) {
    auto& o = static_cast<MeshObject&>(*world.objects[static_cast<size_t>(i)]);
    EXPECT_EQ(o.levels[0].worldModel, -1) << i;
    ASSERT_NE(o.LitLevel(), nullptr) << i;
    EXPECT_GT(o.LitLevel()->vertices.size(), static_cast<size_t>(kBufferVertices)) << i;
  }
  // The mesh stage run twice builds the same buffers: a rebuild replaces
  // the earlier ones (the barrier's three levels, one buffer each).
  for (int run = 0; run < 2; ++run) {
    world.StartRebuild(0);
    for (int call = 0; call < 50 && world.meshSubStage != 0; ++call) world.LoadMeshesStep(plat::TimeMs());
    EXPECT_EQ(world.meshSubStage, 0) << run;
    EXPECT_EQ(world.worldModels.size(), 3u) << run;
    EXPECT_EQ(gModelRegistry.count("World3"), 0u) << run;
  }
  gTrackWorld = nullptr;
  gPlainWhiteMaterial = savedPlain;
}

}  // namespace

namespace {

// An object that counts its draws.
class CountingObject : public WorldObject {
 public:
  bool Read(DataFile&, int32_t, std::string*) override { return true; }
  int32_t TypeId() const override { return 7; }
  void Draw() override { ++draws; }
  int draws = 0;
};

TEST(WorldDraw, TheViewersFlagsChooseTheObjectsAndALoadingWorldDrawsNothing) {
  InitTrigTables();
  InitFixedConstants();
  ConstructMainView();
  SetConfigDefaults();
  ResetTexts();
  gConfig.noRubber = 2;
  TrackWorld world;
  world.currentConfig = 1;
  const uint32_t masks[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u << 3};  // the last not of configuration 1
  for (uint32_t m : masks) {
    auto o = std::make_unique<CountingObject>();
    o->configMask = m;
    world.objects.push_back(std::move(o));
  }
  auto draws = [&] {
    std::vector<int> out;
    for (auto& o : world.objects) {
      auto& c = static_cast<CountingObject&>(*o);
      out.push_back(c.draws);
      c.draws = 0;
    }
    return out;
  };
  world.Draw(nullptr, 0, 32, 0, 0, nullptr);
  EXPECT_EQ(draws(), (std::vector<int>{1, 1, 1, 0}));
  // Slot 3 sees the objects whose byte has bit 3.
  const uint8_t flags[4] = {0x08, 0xF7, 0xFF, 0xFF};
  world.Draw(flags, 3, 32, 0, 0, nullptr);
  EXPECT_EQ(draws(), (std::vector<int>{1, 0, 1, 0}));
  world.Draw(flags, 9, 32, 0, 0, nullptr);  // a slot past 7 is slot 7
  EXPECT_EQ(draws(), (std::vector<int>{0, 1, 1, 0}));
  for (int32_t stage : {5, 17}) {
    world.loaderStage = stage;
    world.Draw(nullptr, 0, 32, 0, 0, nullptr);
    EXPECT_EQ(draws(), (std::vector<int>{0, 0, 0, 0})) << stage;
  }
  // A preload waits for an idle loader.
  world.loaderStage = 5;
  world.StartPreload();
  EXPECT_EQ(world.loaderStage, 5);
  EXPECT_EQ(world.meshSubStage, 0);
  world.loaderStage = 0;
  world.StartPreload();
  EXPECT_EQ(world.loaderStage, 17);
  EXPECT_EQ(world.meshSubStage, 5);
  EXPECT_STREQ(world.progressText, "Preloading");
  world.loaderStage = 0;
}

}  // namespace

namespace {


TEST(WorldDraw, TheViewsFollowerWalksToTheRequestedNodeAndBack) {
  InitTrigTables();
  InitFixedConstants();
  ConstructMainView();
  TrackWorld world;
  gTrackWorld = &world;
  world.configs.resize(1);
  world.currentConfig = 1;
  world.environments.resize(1);
  TrackPath& path = world.configs[0].path;
  path.schemes.resize(1);
  // An open straight along x, nodes every 10 m, limits -4 .. 4: object 0
  // seen from every slot at first, hidden from slots 0..3 at node 1 and
  // seen again at node 3.
  for (int i = 0; i < 4; ++i) {
    PathNode n;
    n.x = i * 10 * kMetre;
    n.dir[0] = 1.0f;
    n.leftLimit = -4.0f;
    n.rightLimit = 4.0f;
    path.nodes.push_back(std::move(n));
  }
  world.SelectPaths();
  world.objects.push_back(std::make_unique<MeshObject>(0, 0));
  worldfix::SetIdList(path.base[1], {{0, 0xFF}});
  worldfix::SetIdList(path.nodes[1].deltas[1], {{0, 0x0F}});
  worldfix::SetIdList(path.nodes[3].deltas[1], {{0, 0x0F}});
  gMainView.position = {25 * kMetre, -3 * kMetre, 2 * kMetre};  // 3 m right of the line: slot 7
  struct Step {
    int32_t node;
    uint8_t cell;
  };
  for (const Step& s : {Step{0, 0xFF}, Step{2, 0xF0}, Step{3, 0xFF}, Step{1, 0xF0}, Step{0, 0xFF}}) {
    int32_t slot = -1;
    const uint8_t* cells = world.ViewerCells(1, s.node, &slot);
    ASSERT_NE(cells, nullptr) << s.node;
    EXPECT_EQ(cells[0], s.cell) << s.node;
    EXPECT_EQ(slot, 7) << s.node;
  }
  int32_t slot = 0;
  EXPECT_EQ(world.ViewerCells(1, 4, &slot), nullptr);  // no such node
  EXPECT_EQ(world.ViewerCells(0, 0, &slot), nullptr);  // an array without lists restricts nothing
  gTrackWorld = nullptr;
}

}  // namespace
