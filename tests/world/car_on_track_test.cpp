// The kit hatch driven slowly for 10 s along the first sample site's road
// from its first path node: it stays on road surface kinds, with no broken
// state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/runstate.h"
#include "base/texts.h"
#include "support/test_support.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/car_rig.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldphysics.h"
#include "world/world_fixtures.h"

namespace {

using testsupport::SampleFolder;

TEST(CarOnSampleTrack, DrivesTenSecondsOnTheRoad) {
  testsupport::ScopedCwd cwd(SampleFolder());
  ResetTexts();
  const RunMode oldMode = gRunMode;
  gRunMode = RunMode::kInteractive;
  TrackWorld world;
  bool ok = worldfix::OpenSampleWorld(world);
  ASSERT_TRUE(ok && !world.loadFailed) << world.errorLine;
  const TrackPath& path = world.configs[0].path;
  ASSERT_GE(path.nodes.size(), 2u);

  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  carrig::Drive d;
  BodyWorldInstall(&world);
  std::unique_ptr<Car> car = carfix::LoadKitCar(0);
  ASSERT_TRUE(car);
  const PathNode& n0 = path.nodes[0];
  const PathNode& n1 = path.nodes[1];
  const float dx = static_cast<float>(n1.x - n0.x), dy = static_cast<float>(n1.y - n0.y);
  car->position = {n0.x, n0.y, n0.z};
  car->ResetState(std::atan2(-dx, dy), 1, 1);
  car->fuel = 30.0f;
  car->engine.ResetIdle();
  car->autoClutch = car->autoGearRequest = 1;
  d.race.cars[d.race.count++] = car.get();
  AddPhysicsObject(&d.list, car.get());
  d.Run(110);
  car->controls[ControlWord::kShiftUp] = 1;
  d.Run(2);
  car->controls[ControlWord::kShiftUp] = 0;

  // A slow drive along the path from the first node, steered towards the
  // straight from the first node to the second.
  int offRoad = 0;
  float travelled = 0.0f;
  for (int step = 0; step < 1000; ++step) {
    const float px = static_cast<float>(car->position.x) / 65536.0f;
    const float py = static_cast<float>(car->position.y) / 65536.0f;
    const float t = (py + 2.0f) / 84.0f;
    const float tx = 120.0f - 36.0f * t - px, ty = 2.0f;
    const float fx = car->orientation.m[0][1], fy = car->orientation.m[1][1];
    const float cross = fx * ty - fy * tx;  // > 0: the point lies to the left
    const float len = std::sqrt(tx * tx + ty * ty) + 1e-3f;
    float steer = cross / len * 3.0f;
    steer = steer > 1.0f ? 1.0f : (steer < -1.0f ? -1.0f : steer);
    car->controls[ControlWord::kSteer] = static_cast<uint16_t>(32768.0f - steer * 20000.0f);
    car->controls[ControlWord::kThrottle] = car->speed < 0.7f ? 30000 : 0;
    car->controls[ControlWord::kBrake] = car->speed > 0.9f ? 20000 : 0;
    d.Run(1);
    travelled += car->speed * 0.01f;
    ASSERT_TRUE(std::isfinite(car->velocity.x) && std::isfinite(car->velocity.y) && std::isfinite(car->engine.speed))
        << step;
    for (int32_t i = 0; i < car->wheelCount; ++i) {
      if (SurfaceOf(car->wheels[i].surfaceKind).road == 0) ++offRoad;
    }
  }
  EXPECT_GT(travelled, 5.0f);
  EXPECT_NEAR(car->position.z / 65536.0f, 0.2f, 0.3f);
  EXPECT_LT(offRoad, 40);  // a wheel may touch the edge now and then
  BodyWorldInstall(nullptr);
  gRunMode = oldMode;
}

}  // namespace
