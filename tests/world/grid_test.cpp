// The object grid: cell ranges at the grid's edges, which cells list an
// object and a pole, the movable lists' node pool, the object list's edits
// with their path lists, and the world's probes through the grid.
#include <gtest/gtest.h>

#include "services/session.h"
#include "world/world_fixtures.h"
#include "world/worldphysics.h"

namespace {

using namespace worldfix;

float M(int32_t fixed);

// An object with a driving surface whose box is set by the test.
class BoxObject : public WorldObject {
 public:
  BoxObject(float x0, float y0, float x1, float y1) : WorldObject(Fx(x0), Fx(y0)) {
    minX = Fx(x0);
    minY = Fx(y0);
    maxX = Fx(x1);
    maxY = Fx(y1);
  }
  bool Read(DataFile&, int32_t, std::string*) override { return true; }
  int32_t TypeId() const override { return 13; }
  bool HasSurface() const override { return true; }
};

ObjectGrid TenMetreGrid() {
  ObjectGrid g;
  g.SetExtent(0, 0, Fx(160), Fx(160));
  return g;
}

TEST(ObjectGrid, CellRangesAreTruncatedAndClampedAtTheEdges) {
  const ObjectGrid g = TenMetreGrid();
  EXPECT_EQ(g.cellWidth, Fx(10));
  struct Case {
    float x, y, r;
    bool inside;
    int32_t x0, x1, y0, y1;
  } cases[] = {
      {5, 5, 1, true, 0, 0, 0, 0},
      {15, 25, 6, true, 0, 2, 1, 3},
      {-0.5f, 5, 0, true, 0, 0, 0, 0},     // left of the grid by less than a cell: cell 0
      {-3, 5, 20, true, 0, 1, 0, 2},       // beyond one side: clamped to the border cells
      {155, 155, 10, true, 14, 15, 14, 15},
      {-20, 5, 5, false, 0, 0, 0, 0},      // wholly left
      {170, 5, 5, false, 0, 0, 0, 0},      // wholly right
      {5, 175, 5, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t x0 = -9, x1 = -9, y0 = -9, y1 = -9;
    const bool got = g.GetCells(x0, x1, y0, y1, Fx(c.x), Fx(c.y), Fx(c.r));
    ASSERT_EQ(got, c.inside) << c.x << "," << c.y;
    if (!got) continue;
    EXPECT_EQ(x0, c.x0) << c.x;
    EXPECT_EQ(x1, c.x1) << c.x;
    EXPECT_EQ(y0, c.y0) << c.y;
    EXPECT_EQ(y1, c.y1) << c.y;
  }
  // A small box still has cells of 10 m; without an extent nothing answers.
  ObjectGrid small;
  int32_t x0, x1, y0, y1;
  EXPECT_FALSE(small.GetCells(x0, x1, y0, y1, 0, 0, Fx(1)));
  EXPECT_EQ(small.CellOf(0, 0), -1);
  small.SetExtent(Fx(-20), Fx(-20), Fx(30), Fx(30));
  EXPECT_EQ(small.cellHeight, Fx(10));
  EXPECT_EQ(small.maxX, Fx(140));
  EXPECT_EQ(small.CellOf(Fx(-20), Fx(-20)), 0);
  EXPECT_EQ(small.CellOf(Fx(-20.5f), 0), -1);
}

TEST(ObjectGrid, ObjectsAndPolesAreListedInEveryCellTheyTouch) {
  TrackWorld world;
  world.objects.push_back(std::make_unique<BoxObject>(5, 1, 10, 2));  // touches the border x = 10
  auto* other = new BoxObject(42, 42, 44, 44);
  other->configMask = 0x00040004u;  // configuration 2 only
  world.objects.emplace_back(other);
  auto pole = std::make_unique<MeshObject>(Fx(30), Fx(5));
  pole->poleRadius = 100;  // 1 m: x 29 .. 31
  world.objects.push_back(std::move(pole));
  auto post = std::make_unique<MeshObject>(Fx(25), Fx(25));
  post->poleRadius = 15;
  world.objects.push_back(std::move(post));
  world.grid = TenMetreGrid();
  world.BuildObjectGrid();
  auto surfaces = [&](int column, int row) { return world.grid.cells[static_cast<size_t>(row * 16 + column)].surfaceCount; };
  auto posts = [&](int column, int row) { return world.grid.cells[static_cast<size_t>(row * 16 + column)].postCount; };
  EXPECT_EQ(surfaces(0, 0), 1);
  EXPECT_EQ(surfaces(1, 0), 1);
  EXPECT_EQ(surfaces(2, 0), 0);
  EXPECT_EQ(surfaces(4, 4), 0);  // not in this configuration
  EXPECT_EQ(world.grid.cells[0].surfaces[0], world.objects[0].get());
  EXPECT_EQ(posts(2, 0), 1);
  EXPECT_EQ(posts(3, 0), 1);
  EXPECT_EQ(posts(2, 2), 1);
  EXPECT_EQ(posts(1, 2), 0);
  EXPECT_EQ(world.grid.cells[2].posts[0], world.objects[2].get());
  EXPECT_EQ(world.grid.lists.size(), 2u + 3u);
  // The other configuration lists the other box instead.
  world.currentConfig = 2;
  world.BuildObjectGrid();
  EXPECT_EQ(surfaces(4, 4), 1);

  // The bodies see the same lists through the world's view, current since
  // the grid was built.
  ASSERT_NE(gBodyWorld, nullptr);
  int visits = 0;
  gBodyWorld->VisitCellObjects({Fx(1), Fx(1), Fx(12), Fx(3)}, [](void* n, void*) { ++*static_cast<int*>(n); },
                               &visits);
  EXPECT_EQ(visits, 2);  // once per cell
  int poles = 0;
  gBodyWorld->VisitCellPoles({Fx(20), Fx(20), Fx(29), Fx(29)},
                             [](void* n, int32_t, int32_t, uint8_t r) { *static_cast<int*>(n) += r; }, &poles);
  EXPECT_EQ(poles, 15);
  world.FreeContents();
  EXPECT_EQ(gBodyWorld, nullptr);
}

TEST(ObjectGrid, TheNodePoolFilesMovablesAndNeverRunsOver) {
  ObjectGrid g = TenMetreGrid();
  g.pool.assign(3, GridNode{});
  MeshObject a, b, c, d;
  g.LinkNode(1, 1, &a);
  g.LinkNode(1, 1, &b);
  g.LinkNode(2, 1, &c);
  g.LinkNode(1, 1, &d);  // the pool is full: not filed
  auto cell = [&](int column, int row) {
    std::vector<MeshObject*> out;
    for (GridNode* n = g.heads[static_cast<size_t>(row * 16 + column)]; n; n = n->next) out.push_back(n->object);
    return out;
  };
  EXPECT_EQ(cell(1, 1), (std::vector<MeshObject*>{&b, &a}));
  EXPECT_EQ(cell(2, 1), (std::vector<MeshObject*>{&c}));
  g.UnlinkNode(1, 1, &b);
  g.UnlinkNode(1, 1, &c);  // not in that cell: nothing happens
  EXPECT_EQ(cell(1, 1), (std::vector<MeshObject*>{&a}));
  g.LinkNode(1, 1, &d);  // takes the freed node
  EXPECT_EQ(cell(1, 1), (std::vector<MeshObject*>{&d, &a}));
  g.LinkNode(16, 1, &d);  // outside the grid: ignored
  g.ClearMovable();
  EXPECT_TRUE(cell(1, 1).empty());
}

// Three of the path's lists name objects 0..count-1.
void FillPathLists(TrackWorld& world, int count) {
  world.configs.resize(1);
  TrackPath& path = world.configs[0].path;
  path.nodes.resize(2);
  auto fill = [count](IdList& list) {
    list.Clear();
    list.entries = new IdEntry[static_cast<size_t>(count)];
    list.count = static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i) list.entries[i].Init(static_cast<uint16_t>(i));
  };
  fill(path.base[0]);
  fill(path.base[2]);
  fill(path.nodes[1].deltas[1]);
}

std::vector<uint16_t> Ids(const IdList& list) {
  std::vector<uint16_t> out;
  for (uint32_t i = 0; i < list.count; ++i) out.push_back(list.entries[i].id);
  return out;
}

struct FollowerCount : NullSession {
  void ResetPathFollowers() override { ++resets; }
  int resets = 0;
};

TEST(ObjectList, RemovingAnObjectMovesTheLastIntoItsPlaceAndRenamesIt) {
  FollowerCount session;
  Provider<SessionProvider>::Install(&session);
  TrackWorld world;
  for (int i = 0; i < 5; ++i) world.objects.push_back(std::make_unique<MeshObject>(Fx(static_cast<float>(i)), 0));
  FillPathLists(world, 5);
  WorldObject* last = world.objects[4].get();
  EXPECT_EQ(world.RemoveObject(1, true), 1);
  EXPECT_EQ(session.resets, 1);
  ASSERT_EQ(world.objects.size(), 4u);
  EXPECT_EQ(world.objects[1].get(), last);
  const TrackPath& path = world.configs[0].path;
  for (const IdList* list : {&path.base[0], &path.base[2], &path.nodes[1].deltas[1]})
    EXPECT_EQ(Ids(*list), (std::vector<uint16_t>{0, 1, 2, 3})) << "list order after removal";
  EXPECT_EQ(Ids(path.base[1]), std::vector<uint16_t>{});
  // The last object goes without renaming; out of range nothing happens.
  EXPECT_EQ(world.RemoveObject(3, false), 1);
  EXPECT_EQ(world.RemoveObject(7, false), 0);
  EXPECT_EQ(world.objects.size(), 3u);
  world.AddObjectToPathLists(3, false);
  EXPECT_EQ(Ids(path.base[0]).back(), 3);
  EXPECT_EQ(path.base[0].entries[path.base[0].count - 1].flags, 0xFF);
  Provider<SessionProvider>::Install(nullptr);
}

TEST(ObjectList, ClearingTheLayoutRemovesOnlyTheLayoutObjects) {
  TrackWorld world;
  AddSurface(world, SurfaceSpec{});
  PlaceObjects(world);
  for (int i = 0; i < 2; ++i) world.objects.push_back(std::make_unique<MeshObject>(Fx(2), Fx(2)));
  world.layoutObjectCount = 2;
  WorldObject* curve = world.objects[2].get();
  world.ClearLayout();
  EXPECT_EQ(world.objects.size(), 3u);
  EXPECT_EQ(world.objects[2].get(), curve);
  EXPECT_EQ(world.layoutObjectCount, 0);
  // The surface is still found through the grid.
  ContactHit hit;
  hit.Clear();
  EXPECT_TRUE(world.CollideObjectsAt({Fx(5), Fx(4), Fx(-1)}, {0, 0, Fx(-2)}, hit));
}

TEST(ObjectList, RemovingAnEdgeStripLeavesTheSurfaceWithoutIt) {
  TrackWorld world;
  AddSurface(world, SurfaceSpec{});
  PlaceObjects(world);
  world.RemoveObject(0, false);  // the curve takes index 0 and names a strip that is gone
  auto& curve = static_cast<CurveObject&>(*world.objects[0]);
  EXPECT_EQ(curve.edge[0], nullptr);
  ContactHit hit;
  hit.Clear();
  EXPECT_FALSE(world.CollideObjectsAt({Fx(5), Fx(4), Fx(-1)}, {0, 0, Fx(-2)}, hit));
}

TEST(WorldProbes, CollideAndProbeThroughTheGrid) {
  TrackWorld world;
  SurfaceSpec ramp;
  ramp.height0 = ramp.height1 = {0, 2};
  AddSurface(world, ramp);
  SurfaceSpec deck;  // a second surface over part of the ramp, 3 m up
  deck.along = {4, 6};
  deck.height0 = deck.height1 = {3, 3};
  AddSurface(world, deck);
  PlaceObjects(world);
  ContactHit hit;
  hit.Clear();
  // From 60 m down: the highest crossing is kept.
  gGameMode = GameMode::kLive;
  EXPECT_NEAR(M(world.ProbeObjectsBelow(Fx(5), Fx(4), 0, 1)), 3.0f, 0.002f);
  EXPECT_NEAR(M(world.ProbeObjectsBelow(Fx(2), Fx(4), 0, 1)), 0.4f, 0.002f);
  // Mode 0 searches 2 m above and below the point.
  EXPECT_NEAR(M(world.ProbeObjectsBelow(Fx(5), Fx(4), Fx(0.5f), 0)), 1.0f, 0.002f);
  EXPECT_EQ(world.ProbeObjectsBelow(Fx(5), Fx(4), Fx(8.0f), 0), 0);
  EXPECT_EQ(world.ProbeObjectsBelow(Fx(-30), Fx(4), 0, 1), 0);  // outside the grid
  gGameMode = GameMode::kFrontEnd;
  EXPECT_EQ(world.ProbeObjectsBelow(Fx(5), Fx(4), 0, 1), 0);  // no session
  // On the box edge the point is not strictly inside: no object is asked.
  EXPECT_FALSE(world.CollideObjectsAt({0, Fx(4), Fx(-1)}, {0, 0, Fx(-2)}, hit));
  // A world whose grid has no cell size answers nothing.
  TrackWorld bare;
  AddSurface(bare, SurfaceSpec{});
  bare.LinkCurveObjects();
  for (auto& o : bare.objects) o->Prepare();
  bare.BuildObjectGrid();
  EXPECT_FALSE(bare.CollideObjectsAt({Fx(5), Fx(4), Fx(-1)}, {0, 0, Fx(-2)}, hit));
  EXPECT_EQ(hit.t, 0);
}

float M(int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

}  // namespace
