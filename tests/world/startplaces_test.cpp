// Start places, pit boxes, zones and track cameras: the place count of a
// grid, the first of duplicate numbers, the pit heading by the path side,
// zone edges, path zones' slots and the overlapping camera regions.
#include <gtest/gtest.h>

#include <cmath>

#include "services/session.h"
#include "base/simmath.h"
#include "support/installed.h"
#include "world/follower.h"
#include "world/world_fixtures.h"

namespace {

using namespace worldfix;

using sim::kPi;

class StartPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrackWorld = &world_;
    world_.configs.resize(1);
    world_.currentConfig = 1;
    world_.environments.resize(1);
    TrackPath& path = world_.configs[0].path;
    path.flags = 4;  // a race path along x, nodes every 10 m
    path.schemes.resize(1);
    for (int i = 0; i < 5; ++i) {
      PathNode n;
      n.x = Fx(10.0f * static_cast<float>(i));
      n.dir[0] = 1.0f;
      n.leftLimit = -6.0f;
      n.rightLimit = 6.0f;
      path.nodes.push_back(std::move(n));
    }
  }
  void TearDown() override { gTrackWorld = nullptr; }
  MeshObject& Numbered(float x, float y, uint8_t number, uint32_t flags, float heading = 0) {
    auto mesh = std::make_unique<MeshObject>(Fx(x), Fx(y));
    mesh->flags = flags;
    mesh->placeNumber = number;
    mesh->heading = heading;
    MeshObject& out = *mesh;
    world_.objects.push_back(std::move(mesh));
    return out;
  }
  SpeedLimitZone& Zone(float x, float y, uint8_t limit, uint32_t flags, float halfLength = 30) {
    auto zone = std::make_unique<SpeedLimitZone>(Fx(x), Fx(y));
    zone->speedLimit = limit;
    zone->flags = flags;
    zone->halfWidth = 5;
    zone->halfLength = halfLength;
    zone->pathPoint[0] = Fx(x);
    zone->pathPoint[1] = Fx(y);
    zone->Prepare();
    SpeedLimitZone& out = *zone;
    world_.objects.push_back(std::move(zone));
    return out;
  }

  TrackWorld world_;
};

TEST_F(StartPlaces, NumberedPlacesFirstWinsAndAGridCountsAtMost32) {
  Numbered(5, 1, 2, 0x40, 0.5f);
  Numbered(7, 1, 2, 0x40, 0.9f);  // the same number: ignored
  Numbered(9, 1, 40, 0x40);       // above 32: ignored
  world_.SetUpStartObjects();
  EXPECT_EQ(world_.startPlaceCount, 1);
  int32_t p[3];
  float h = -1;
  world_.GetStartPosition(p, &h, 1, false, nullptr);
  EXPECT_EQ(p[0], Fx(5));
  EXPECT_EQ(h, 0.5f);
  world_.GetStartPosition(p, &h, 0, false, nullptr);  // no place 1: the origin
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(world_.StartPositionCount(), 1);
  // An object that goes is forgotten by the start places.
  world_.RemoveObject(0, false);
  EXPECT_EQ(world_.startPlaceCount, 0);
  world_.GetStartPosition(p, &h, 1, false, nullptr);
  EXPECT_EQ(p[0], 0);

  auto grid = std::make_unique<StartGridObject>();
  grid->rows = 6;
  grid->columns = 8;
  world_.objects.push_back(std::move(grid));
  world_.SetUpStartObjects();
  EXPECT_EQ(world_.StartPositionCount(), 32);
}

TEST_F(StartPlaces, PitBoxesFaceAlongThePathTurnedBySide) {
  Numbered(15, 0, 1, 0xC0, 2.0f);   // on the centre line: s = 0
  Numbered(25, -3, 2, 0xC0, 2.0f);  // right of the path (s > 0)
  Numbered(35, 3, 3, 0x2C0, 2.0f);  // keeps its own heading
  world_.SetUpStartObjects();
  ASSERT_EQ(world_.pitBoxCount, 3);
  const float h = std::atan2(-1.0f, 0.0f);
  struct Case {
    int32_t n;
    float heading;
  } cases[] = {{0, h - kPi / 6}, {1, h + kPi / 6}, {2, 2.0f}};
  for (const Case& c : cases) {
    PathFollower follower;
    int32_t located = 0, p[3];
    float heading = 0;
    world_.GetPitPosition(p, &heading, c.n, &follower, &located);
    EXPECT_NEAR(heading, c.heading, 1e-5) << c.n;
    EXPECT_EQ(located, 1);
    EXPECT_GE(follower.node, 0);
  }
  // Without a pit box: the start place (the origin here).
  int32_t p[3] = {9, 9, 9};
  float heading = 1;
  world_.GetPitPosition(p, &heading, 5, nullptr, nullptr);
  EXPECT_EQ(p[0], 0);
}

TEST_F(StartPlaces, ZonesSortByLengthAndPathZonesTakeTheirSlot) {
  Zone(10, 0, 80, 0, 10);
  Zone(20, 0, 60, 1, 40);  // also a path zone, on the centre line
  Zone(30, 4.5f, 0, 1);    // a path zone only, 4.5 m left
  Zone(300, 0, 0, 1);      // on no node: not registered
  world_.SetUpStartObjects();
  ASSERT_EQ(world_.speedZoneCount, 2);
  EXPECT_EQ(world_.speedZones[0]->halfLength, 40.0f);
  EXPECT_EQ(world_.SpeedLimit(), 60);
  ASSERT_EQ(world_.pathZoneCount, 2);
  EXPECT_EQ(world_.pathZones[0]->lateralSlot, 4);
  EXPECT_EQ(world_.pathZones[1]->lateralSlot, 1);  // lateral -4.5 of -6..6
  EXPECT_EQ(world_.pathZones[0]->flags & 2, 2u);
  EXPECT_EQ(static_cast<SpeedLimitZone&>(*world_.objects[3]).flags & 2, 0u);
  // The zone holds points strictly inside (its length along its heading's
  // facing, +y); the edge is outside.
  EXPECT_EQ(world_.FindSpeedLimitZone(Fx(24.9f), Fx(39)), world_.speedZones[0]);
  EXPECT_EQ(world_.FindSpeedLimitZone(Fx(25.0f), 0), nullptr);
  EXPECT_EQ(world_.FindPathZone(Fx(30), Fx(9.0f)), world_.pathZones[1]);
  EXPECT_EQ(world_.FindSpeedLimitZone(Fx(500), 0), nullptr);  // beyond the reach

  world_.objects.clear();
  world_.SetUpStartObjects();
  EXPECT_EQ(world_.SpeedLimit(), 255);
}

TEST_F(StartPlaces, AZoneOnANodeWithEqualLimitsTakesSlotZero) {
  for (PathNode& n : world_.configs[0].path.nodes) n.leftLimit = n.rightLimit = 0.0f;
  Zone(15, 1, 0, 1);  // lateral -1 over a road of no width
  world_.SetUpStartObjects();
  ASSERT_EQ(world_.pathZoneCount, 1);
  EXPECT_EQ(world_.pathZones[0]->lateralSlot, 0);
}

TEST_F(StartPlaces, TheHighestFloorUnderThePointChoosesTheCamera) {
  for (int i = 0; i < 3; ++i) {
    auto camera = std::make_unique<TrackCameraObject>(Fx(5.0f * static_cast<float>(i)), Fx(-20));
    camera->flags = i == 0 ? 1 : 0;
    camera->height = 10;
    world_.objects.push_back(std::move(camera));
  }
  // A big triangle on the ground, and a smaller one 3 m up over part of it.
  world_.cameraPoints = {{0, 0}, {0, Fx(100)}, {Fx(100), 0}, {Fx(10), Fx(10)}, {Fx(10), Fx(40)}, {Fx(40), Fx(10)}};
  world_.cameraTriangles = {{0, 2, 1, 0, 0.0f}, {3, 5, 4, 1, 3.0f}, {3, 5, 4, 2, 20.0f}};
  struct Case {
    float x, y, z;
    int32_t camera;
  } cases[] = {{5, 5, 1, 0}, {15, 15, 1, 0}, {15, 15, 3, 1}, {15, 15, 50, 2}, {80, 80, 5, -1}};
  for (const Case& c : cases) {
    const int32_t point[3] = {Fx(c.x), Fx(c.y), Fx(c.z)};
    EXPECT_EQ(world_.FindCameraZone(point), c.camera) << c.x << "," << c.y << "," << c.z;
  }
  // Aiming: a fixed camera looks along its heading; a tracking one points
  // from the target back to itself; an object that is no camera aims nothing.
  const int32_t target[3] = {Fx(5), Fx(0), Fx(10)};
  float zoom = 0;
  int32_t flag = -1, position[3], direction[3], distance = 0;
  ASSERT_TRUE(world_.AimTrackCamera(target, 0, &zoom, &flag, position, direction, &distance));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(direction[1], -65536);
  EXPECT_EQ(distance, 0x10000);
  ASSERT_TRUE(world_.AimTrackCamera(target, 1, &zoom, &flag, position, direction, &distance));
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(direction[0], 0);
  EXPECT_EQ(direction[1], -65536);
  EXPECT_EQ(distance, Fx(20));
  world_.objects.push_back(std::make_unique<MeshObject>());
  EXPECT_FALSE(world_.AimTrackCamera(target, 3, &zoom, &flag, position, direction, &distance));
  EXPECT_FALSE(world_.AimTrackCamera(target, -1, &zoom, &flag, position, direction, &distance));
}

}  // namespace
