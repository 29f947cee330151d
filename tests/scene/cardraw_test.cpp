// Car drawing on the headless device: the garage preview of a display car
// against a golden picture, the level and draw-cost rules, the view kinds,
// the shadow flags, the driver's steering frames and the deferred pass.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/primitives.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "scene/carlook.h"
#include "support/displaycar.h"
#include "support/gfx/gl_screen.h"
#include "support/test_support.h"
#include "vehicle/car_fixtures.h"
#include "net/network.h"
#include "services/world.h"
#include "scene/cardraw.h"
#include "scene/humans.h"

namespace {

class CarDrawTest : public testsupport::DefaultSettingsScreenTest<128, 96> {
 protected:
  void SetUp() override {
    GlScreenTest::SetUp();
    InitTrigTables();
    InitFixedConstants();
    InitOctagonTables();
    SetConfigDefaults();
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.5f;
    gOrthoSize = 0;
    gViewportMode = 0;
    gFrustumCulling = 1;
    gDrawForces = 0;
    gCarDrawCost = 0;
    gLodScale = 1.0f;
    gCarDrawSession = {};
    ConstructMainView();
    SetViewLightingFromSettings();
    gHazeEnabled = 0;
    GfxSetFogEnabled(0);
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    LoadCommonTextures();
    GfxClear(0xFF304050u, 3);
  }
  void TearDown() override { GfxEndScene(); }

  static std::vector<uint8_t> Frame() { return testsupport::ScreenRgba(); }
  // Pixels away from the background colour.
  static int Drawn(const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      if (std::abs(px[i] - 0x30) + std::abs(px[i + 1] - 0x40) + std::abs(px[i + 2] - 0x50) > 12) ++n;
    return n;
  }
  // An eye 8 m behind the origin looking at it, slightly from above.
  static void LookAtOrigin(float distance = 8.0f) {
    gMainView.position = {0, RoundToInt(-distance * 65536.0f), RoundToInt(1.5f * 65536.0f)};
    gMainView.backDir = {0, -65536, RoundToInt(0.19f * 65536.0f)};
    gMainView.backDir.Normalize();
    UpdateViewMatrix();
  }
  static std::string Golden(const char* name) { return testsupport::GoldenFile(__FILE__, name); }
};

TEST_F(CarDrawTest, PreviewOfADisplayKartWithSkinPlateDriverHelmetAndRims) {
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayKart());
  dc->car.steerAngle = 0.2f;
  DrawCarPreview(dc->car, 0x3000, 0x1000, 0, 0, 0x4000, 3 * 65536, 1.2f);
  const std::vector<uint8_t> rgb = testsupport::RgbaToRgb(Frame());
  testsupport::ExpectMatchesGolden(rgb, kW, kH, Golden("car_preview_kart.ppm"), "/tmp/vtl_got_car_preview_kart.ppm");
  // The preview leaves the culling and the view as it found them.
  EXPECT_EQ(gFrustumCulling, 1);
  EXPECT_EQ(gCurrentView, &gMainView);
}

// The set-up builds the tyre shapes again; the wheel meshes made from them
// follow when the car is next drawn, and until then the look keeps the ones
// it drew with.
TEST_F(CarDrawTest, WheelMeshesFollowTheSetUpWhenTheCarIsNextDrawn) {
  carfix::KitBodies bodies;
  std::unique_ptr<Car> car = carfix::LoadKitCar(0);
  ASSERT_NE(car, nullptr);
  car->wheelMesh = kit::MakeWheelNode(0.3f, 0.2f);
  RebuildCarGraphics(*car, 0);
  const int32_t rim = WheelModelIndex(0, 1.0f, false);
  RenderMesh* const built = LookOf(*car).wheelModels[rim];
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(car->tyreShapes[0].wheelMesh, built);
  EXPECT_EQ(car->wheelMeshesPending, 0);

  car->SetupPhysics(1);
  EXPECT_EQ(car->wheelMeshesPending, 1);
  EXPECT_EQ(LookOf(*car).wheelModels[rim], built);
  LookAtOrigin();
  int32_t key = 0;
  DrawCar(*car, kCarDrawCockpit, &key);
  EXPECT_EQ(car->wheelMeshesPending, 0);
  ASSERT_NE(LookOf(*car).wheelModels[rim], nullptr);
  EXPECT_EQ(car->tyreShapes[0].wheelMesh, LookOf(*car).wheelModels[rim]);
  EXPECT_EQ(LookOf(*car).wheelModels[WheelModelIndex(1, -1.0f, false)], car->tyreShapes[1].wheelMesh);
}

// A track with shadow lights and no light grid.
class ShadowWorld final : public NullWorld {
 public:
  bool HasShadowLights() override { return true; }
};

class ScopedWorld {
 public:
  explicit ScopedWorld(WorldProvider* w) { Provider<WorldProvider>::Install(w); }
  ~ScopedWorld() { Provider<WorldProvider>::Install(nullptr); }
};

// The body's levels end at 25, 70, 160 and 1000 m; the cost counts by the
// distance D, the level by L = the lod scale x the distance.
TEST_F(CarDrawTest, LevelsShadowDetailAndDrawCostByDistance) {
  ShadowWorld world;
  ScopedWorld scoped(&world);
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayCarOptions{.driver = false});
  Car& car = dc->car;
  struct Case {
    float distance, lodScale;
    int32_t cost;
    uint32_t shadowDetail;  // 0: not drawn (no shadow)
  } cases[] = {
      {10, 1, 4, 1 | 256},  // level 0; the wheels cast too below the last two levels
      {50, 1, 2, 2 | 256},
      {100, 1, 1, 3},       // level 2: the one below the last
      {500, 1, 1, 0},       // the last level casts no shadow
      {10, 200, 4, 0},      // L beyond the last level: not drawn, yet it costs by D
  };
  LookAtOrigin(0.0f);
  gMainView.position = {0, 0, 65536};
  gMainView.backDir = {0, -65536, 0};
  UpdateViewMatrix();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    gLodScale = c.lodScale;
    gCarDrawCost = 0;
    car.position = {0, RoundToInt(c.distance * 65536.0f), 0};
    LookOf(car).shadowDetail = 0;
    int32_t key = 0;
    DrawCar(car, kCarDrawOutside, &key);
    EXPECT_EQ(gCarDrawCost, c.cost);
    EXPECT_EQ(car.drawn, 1);
    EXPECT_NEAR(key, c.distance * 65536.0f, 2 * 65536.0f);
    EXPECT_EQ(LookOf(car).sunShadow, c.shadowDetail != 0);
    if (c.shadowDetail) {
      EXPECT_EQ(LookOf(car).shadowDetail, c.shadowDetail);
    }
  }
  // Behind the eye: culled before the cost.
  gLodScale = 1;
  gCarDrawCost = 0;
  car.position = {0, -20 * 65536, 0};
  int32_t key = 0;
  DrawCar(car, kCarDrawOutside, &key);
  EXPECT_EQ(gCarDrawCost, 0);
  EXPECT_EQ(car.drawn, 0);
  // The cockpit: level 0 at any distance, no cost and no shadow.
  car.position = {0, 600 * 65536, 0};
  LookOf(car).shadowDetail = 0;
  DrawCar(car, kCarDrawCockpit, &key);
  EXPECT_EQ(gCarDrawCost, 0);
  EXPECT_EQ(LookOf(car).sunShadow, 0);
  EXPECT_EQ(car.drawn, 1);
}

// A track whose light grid is two cells across: an open one and a shaded
// one; the car stands at the far side of it.
class GridWorld final : public NullWorld {
 public:
  bool HasShadowLights() override { return true; }
  bool CarLightGridAt(const FixedVec3&, int32_t, CarLightGrid* grid, CarGridPlace* place) override {
    grid->width = width;
    grid->height = 1;
    grid->cells = cells;
    grid->colours = colours;
    place->u = 1.0f;
    place->v = 0.25f;
    place->metresAcross = 6.0f;
    return true;
  }
  int32_t width = 2;
  // Direction bytes, shade, light colour, spare: open, then shaded.
  uint8_t cells[16] = {127, 127, 254, 0, 200, 200, 200, 0, 127, 127, 254, 25, 100, 100, 100, 0};
  uint8_t colours[8] = {90, 90, 90, 0, 40, 40, 40, 0};
};

// The grid is sampled where the previous draw left the car (one frame
// late); the shade decides the sun and overhead shadows.
TEST_F(CarDrawTest, LightGridIsSampledAtThePreviousPlace) {
  GridWorld world;
  ScopedWorld scoped(&world);
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayCarOptions{.driver = false, .wheels = false});
  Car& car = dc->car;
  LookOf(car).lightSet.u = LookOf(car).lightSet.v = 0.0f;
  LookAtOrigin(8.0f);
  int32_t key = 0;
  DrawCar(car, kCarDrawOutside, &key);
  EXPECT_FLOAT_EQ(LookOf(car).lightShade, 0.0f);  // the open cell, where the car was
  EXPECT_EQ(LookOf(car).sunShadow, 1);
  EXPECT_EQ(LookOf(car).overheadShadow, 0);
  EXPECT_FLOAT_EQ(LookOf(car).lightSet.u, 1.0f);  // its new place, for the next frame
  EXPECT_FLOAT_EQ(LookOf(car).lightSet.metresAcross, 6.0f);
  EXPECT_NEAR(LookOf(car).lightSet.sunColour[0], 200.0f / 128.0f, 1e-5f);
  DrawCar(car, kCarDrawOutside, &key);
  EXPECT_NEAR(LookOf(car).lightShade, 25.0f * 10.0f / 255.0f, 1e-5f);
  EXPECT_EQ(LookOf(car).sunShadow, 1);  // below 0.99
  EXPECT_EQ(LookOf(car).overheadShadow, 1);
  EXPECT_NEAR(LookOf(car).overheadShadowStrength, 1.0f - 0.33f * LookOf(car).lightShade, 1e-5f);
  // A grid narrower than two cells is no grid.
  world.width = 1;
  DrawCar(car, kCarDrawOutside, &key);
  EXPECT_FLOAT_EQ(LookOf(car).lightShade, 0.0f);
  EXPECT_FLOAT_EQ(LookOf(car).lightSet.u, 0.5f);
}

// Multiplayer: a car is marked seen near (simulated in full) within "MP Draw
// Dist " of the viewed car, the difference of their speeds (m/s) taken off
// the distance: a car closing fast is near sooner.
TEST_F(CarDrawTest, MultiplayerMarksCarsSeenNearByDistanceAndSpeed) {
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayCarOptions{.driver = false, .wheels = false});
  Car& car = dc->car;
  gFovFactor = 2.0f;  // halfFactor 1: distances are not shortened by the zoom
  gMainView.position = {0, 0, 65536};
  gMainView.backDir = {0, -65536, 0};
  UpdateViewMatrix();
  gMultiplayerOn = 1;
  gConfig.mpSpeedupOpt = 1;
  gConfig.mpDrawDist = 160.0f;
  gCarDrawSession.outsideView = 0;
  const struct {
    float distance, speed, viewedSpeed;
    uint8_t seen;
  } cases[] = {{150, 20, 20, 1}, {170, 20, 20, 0}, {170, 30, 0, 1}, {170, 10, 0, 0}, {170, 0, 30, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance + c.speed);
    car.seenNear = 0;
    car.speed = c.speed;
    gCarDrawSession.viewedCarSpeed = c.viewedSpeed;
    car.position = {0, RoundToInt(c.distance * 65536.0f), 0};
    int32_t key = 0;
    DrawCar(car, kCarDrawOutside, &key);
    EXPECT_EQ(car.seenNear, c.seen);
  }
  // Outside views see every car near.
  gCarDrawSession.outsideView = 1;
  car.seenNear = 0;
  car.position = {0, 500 * 65536, 0};
  int32_t key = 0;
  DrawCar(car, kCarDrawOutside, &key);
  EXPECT_EQ(car.seenNear, 1);
  gMultiplayerOn = 0;
}

// What each kind draws: 0 the exposed tubes only, 1 tubes and wheels, 3 the
// whole car.
TEST_F(CarDrawTest, ViewKindsDrawTubesWheelsAndBody) {
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayCarOptions{.driver = false});
  Car& car = dc->car;
  LookOf(car).suspensionPoints = {{20000, 60000, 20000}, {20000, -60000, 20000}};
  LookOf(car).suspensionTubes = {{0, 1, 0.03f, 1}};
  LookAtOrigin(5.0f);
  auto draws = [&](int32_t kind, uint32_t flags) {
    car.carFlags = flags;
    GfxFlushBatches();
    const uint64_t before = gD3DDevice->stats().draws;
    int32_t key = 0;
    DrawCar(car, kind, &key);
    GfxFlushBatches();
    return gD3DDevice->stats().draws - before;
  };
  EXPECT_EQ(draws(kCarDrawTubesOnly, 0), 0u);
  const uint64_t tubes = draws(kCarDrawTubesOnly, kCarFlagTubes);
  EXPECT_GT(tubes, 0u);
  const uint64_t wheels = draws(kCarDrawOverlay, kCarFlagTubes);
  EXPECT_GT(wheels, tubes);
  EXPECT_GT(draws(kCarDrawOutside, kCarFlagTubes), wheels);
  // Inside the car with flag 32: no wheels.
  EXPECT_EQ(draws(kCarDrawInside, kCarFlagNoWheelsInside), draws(kCarDrawInside, 0) - (wheels - tubes));
}

// "Internal Show " in the cockpit: 0 the wheel and the driver, 1 the wheel
// only, 2 neither.
TEST_F(CarDrawTest, InternalShowChoosesTheSteeringWheelAndTheDriverInTheCockpit) {
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayKart());
  Car& car = dc->car;
  CockpitObject wheel;
  wheel.type = 2;
  wheel.size = 65536;
  wheel.position = {0, 20000, 40000};
  wheel.mesh = dc->rim.get();
  LookOf(car).cockpitObjects.push_back(wheel);
  LookAtOrigin(4.0f);
  const struct {
    int32_t internalShow;
    bool wheelShown, driverPosed;
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.internalShow);
    gConfig.internalShow = c.internalShow;
    gCarDrawSession.steeringHands = 1;
    LookOf(car).driverPose.clear();
    int32_t key = 0;
    DrawCar(car, kCarDrawCockpit, &key);
    EXPECT_EQ(gCarDrawSession.steeringHands == 0, c.wheelShown);
    EXPECT_EQ(!LookOf(car).driverPose.empty(), c.driverPosed);
  }
}

// Outside, the driver is posed at level 0 only; the garage's force display
// adds the aerodynamic arrows (and draws no body).
TEST_F(CarDrawTest, DriverOnlyAtTheFinestLevelAndForceArrowsInTheGarage) {
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayKart());
  Car& car = dc->car;
  gMainView.position = {0, 0, 65536};
  gMainView.backDir = {0, -65536, 0};
  UpdateViewMatrix();
  auto posedAt = [&](float distance) {
    car.position = {0, RoundToInt(distance * 65536.0f), 0};
    LookOf(car).driverPose.clear();
    int32_t key = 0;
    DrawCar(car, kCarDrawOutside, &key);
    return !LookOf(car).driverPose.empty();
  };
  EXPECT_TRUE(posedAt(5.0f));
  EXPECT_FALSE(posedAt(40.0f));  // level 1
  car.position = {0, 5 * 65536, 0};
  LookOf(car).aero[0].point = {0, 1, 0.3f};
  LookOf(car).aero[0].forces[0] = {0, 0, -2000};
  auto draws = [&] {
    GfxFlushBatches();
    const uint64_t before = gD3DDevice->stats().draws;
    int32_t key = 0;
    DrawCar(car, kCarDrawOutside, &key);
    GfxFlushBatches();
    return gD3DDevice->stats().draws - before;
  };
  gDrawForces = 1;
  car.mass = 0.0f;  // no divisor: no arrows
  const uint64_t without = draws();
  car.mass = 500.0f;
  const uint64_t with = draws();
  gDrawForces = 0;
  EXPECT_EQ(with - without, 4u);  // one arrow for each aerodynamic record
  EXPECT_FALSE(LookOf(car).driverPose.empty());  // posed for the force display too
}

// Left-hand drive mirrors the seat: the driver and the steering wheel stand
// on the other side of the car.
TEST_F(CarDrawTest, LeftHandDriveMirrorsTheDriverAndTheSteeringWheel) {
  testsupport::DisplayCarOptions o = testsupport::DisplayKart();
  o.wheels = false;
  o.seat[0] = 0.5f;
  auto dc = testsupport::MakeDisplayCar(o);
  Car& car = dc->car;
  // No body to hide them: only the figure and the wheel are drawn.
  for (RenderMesh*& m : LookOf(car).levelMeshes) m = nullptr;
  QmeObject ring = kit::MakeWheelNode(0.15f, 0.03f);
  LoadMeshMaterials(ring, false, false, 0, 0xFFFFFFFFu);
  RenderMesh wheelMesh;
  MeshBuildParams p;
  p.withChildren = false;
  BuildRenderMesh(ring, wheelMesh, p);
  CockpitObject wheel;
  wheel.type = 2;
  wheel.size = 65536;
  wheel.position = {0, 30000, 40000};
  wheel.mesh = &wheelMesh;
  LookOf(car).cockpitObjects.push_back(wheel);
  gFrustumCulling = 0;
  LookAtOrigin(4.0f);
  auto centreX = [&](uint8_t leftHand) {
    car.leftHandDrive = leftHand;
    GfxClear(0xFF304050u, 3);
    int32_t key = 0;
    DrawCar(car, kCarDrawOutside, &key);
    const std::vector<uint8_t> px = Frame();
    double sum = 0;
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* c = &px[static_cast<size_t>(y * kW + x) * 4];
        if (std::abs(c[0] - 0x30) + std::abs(c[1] - 0x40) + std::abs(c[2] - 0x50) > 12) sum += x, ++n;
      }
    EXPECT_GT(n, 20);
    return n ? sum / n : 0.0;
  };
  EXPECT_GT(centreX(0), kW / 2 + 8);
  EXPECT_LT(centreX(1), kW / 2 - 8);
  wheelMesh.DestroyTree();
}

// A fake font: records the labels it is asked to write.
class RecordingText final : public NullPlateText {
 public:
  void DrawWorldText(const char* text, float, float, float z, float, float, uint32_t, bool mirrored) override {
    texts.push_back(text);
    lastZ = z;
    lastMirrored = mirrored;
  }
  std::vector<std::string> texts;
  float lastZ = 0;
  bool lastMirrored = false;
};

TEST_F(CarDrawTest, DeferredPassDrawsTheLabelOnceAndForgetsTheLevel) {
  RecordingText font;
  Provider<PlateTextProvider>::Install(&font);
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayCarOptions{.driver = false});
  Car& car = dc->car;
  LookOf(car).transparentGroups = 1;
  LookAtOrigin(6.0f);
  int32_t key = 0;
  DrawCar(car, kCarDrawOutside, &key);
  EXPECT_EQ(LookOf(car).deferredAlphaLevel, 0);
  std::snprintf(LookOf(car).labelText, sizeof LookOf(car).labelText, "%s", "Driver");
  LookOf(car).labelPosition[2] = 6.0f;
  LookOf(car).labelMirrored = 1;
  DrawCarDeferredAlpha(car, true);
  DrawCarDeferredAlpha(car, true);
  EXPECT_EQ(LookOf(car).deferredAlphaLevel, -1);
  ASSERT_EQ(font.texts.size(), 1u);
  EXPECT_EQ(font.texts[0], "Driver");
  EXPECT_FLOAT_EQ(font.lastZ, 6.0f);
  EXPECT_TRUE(font.lastMirrored);
  EXPECT_EQ(LookOf(car).labelText[0], 0);
  Provider<PlateTextProvider>::Install(nullptr);
}

}  // namespace

// The driver's eye point poses the steering frames without a device: full
// lock to one side is the first frame, to the other the last.
TEST(DriverSteering, FullLockShowsTheFirstOrLastFrame) {
  HumanFile file = kit::MakeHumanFile();
  gHumanSystem.Free();
  gHumanSystem.file = std::move(file);
  gHumanSystem.bodySets.resize(gHumanSystem.file.skeletons.size());
  for (size_t i = 0; i < gHumanSystem.file.skeletons.size(); ++i)
    BuildBodySet(gHumanSystem.file.skeletons[i], gHumanSystem.bodySets[i]);
  FigureEntry figure;
  figure.skeleton = 0;
  Car car;
  LookOf(car).driverFigure = &figure;
  LookOf(car).figureIndex = 0;
  car.maxSteerAngle = 30;
  LookOf(car).steerAnimation = kit::MakeFigureAnimation(0, true);
  const size_t n = LookOf(car).steerAnimation.keys.size();
  ASSERT_GE(n, 9u);
  const float lock = 30.0f * 3.14159265f / 180.0f;
  auto posedAs = [&](float angle, size_t key) {
    car.steerAngle = angle;
    float eye[3];
    EXPECT_TRUE(DriverEyePoint(car, eye));
    const std::vector<FixedFrame>& want = LookOf(car).steerAnimation.keys[key].placements;
    ASSERT_EQ(LookOf(car).driverPose.size(), want.size());
    for (size_t b = 0; b < want.size(); ++b) {
      EXPECT_NEAR(LookOf(car).driverPose[b].t.x, want[b].t.x, 1) << b;
      EXPECT_NEAR(LookOf(car).driverPose[b].t.y, want[b].t.y, 1) << b;
    }
    // The eye: the head's place, 2 cm lower.
    EXPECT_NEAR(eye[2], static_cast<float>(want[0].t.z) / 65536.0f - 0.02f, 1e-4f);
  };
  posedAs(lock, 0);
  posedAs(-lock, n - 1);
  posedAs(0.0f, (n - 1) / 2);
  posedAs(3.0f * lock, 0);  // past the lock: the nearest end
  // Without a figure there is no eye.
  LookOf(car).driverFigure = nullptr;
  float eye[3] = {1, 1, 1};
  EXPECT_FALSE(DriverEyePoint(car, eye));
  EXPECT_EQ(eye[0], 0.0f);
  gHumanSystem.Free();
  gHumanSystem.bodySets.clear();
}

TEST(DriverSteering, PoseTrackCopiesTheSetOrTheSourcesFirstKey) {
  HumanFile file = kit::MakeHumanFile();
  BodySet set;
  BuildBodySet(file.skeletons[0], set);
  PoseTrack track;
  track.SetFrames(nullptr, set);
  EXPECT_EQ(track.bodyCount, set.boneCount);
  ASSERT_EQ(track.placements.size(), static_cast<size_t>(set.boneCount));
  EXPECT_EQ(track.placements[0].t.z, set.bones[0].position.z);
  const Animation steer = kit::MakeFigureAnimation(0, true);
  track.SetFrames(&steer, set);
  ASSERT_EQ(track.placements.size(), steer.keys[0].placements.size());
  EXPECT_EQ(track.placements[4].t.y, steer.keys[0].placements[4].t.y);
  // A source of another skeleton's body count gives no placements.
  Animation other;
  other.CreateSingleTrack(std::vector<FixedFrame>(3));
  track.SetFrames(&other, set);
  EXPECT_TRUE(track.placements.empty());
  track.Reset();
  EXPECT_EQ(track.current.m.m[1][1], 65536);
}
