// Wind-turned models: the spin's start drawn from gRandom in Prepare, with or
// without graphics, only for models that are meshes; the model facing the
// base wind and its first child spun by the race frames since it was seen;
// its mesh built on the first draw in view.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "gfx/view.h"
#include "kit/meshes.h"
#include "services/session.h"
#include "support/installed.h"
#include "world/trackworld.h"
#include "world/windmodel.h"

namespace {

// A world with a mesh model (0, with a child part) and a shape model (1).
class WindModel : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTrigTables();
    InitFixedConstants();
    SetConfigDefaults();
    ConstructMainView();
    gMainView.position = {0, FloatToFixed(-20.0f), FloatToFixed(3.0f)};
    gMainView.backDir = {0, -65536, 0};  // looking along +y at the origin
    UpdateViewMatrix();
    SharedModelRecord& mesh = world_.sharedModels.emplace_back();
    mesh.kind = 0;
    mesh.model = std::make_unique<QmeObject>(kit::MakeStartLightModel());
    mesh.model->children.push_back(kit::MakeBarrierModel());
    SharedModelRecord& shape = world_.sharedModels.emplace_back();
    shape.kind = 1;
    shape.shape = std::make_unique<CollisionShape>();
    gTrackWorld = &world_;
  }
  void TearDown() override {
    gTrackWorld = nullptr;
    gRunMode = RunMode::kInteractive;
  }
  SharedModelObject& Add(uint32_t model, float height = 0.0f) {
    auto o = std::make_unique<SharedModelObject>(FloatToFixed(1.0f), FloatToFixed(2.0f));
    o->modelIndex = model;
    o->height = height;
    SharedModelObject& out = *o;
    world_.objects.push_back(std::move(o));
    return out;
  }
  TrackWorld world_;
};

TEST_F(WindModel, PrepareDrawsTheSpinFromGRandomForMeshesOnlyAlsoWithoutGraphics) {
  for (RunMode mode : {RunMode::kNoGraphics, RunMode::kInteractive}) {
    gRunMode = mode;
    world_.objects.clear();
    SharedModelObject& first = Add(0, 1.5f);
    SharedModelObject& shape = Add(1);
    SharedModelObject& none = Add(0xFFFFFFFFu);
    SharedModelObject& beyond = Add(2);
    SharedModelObject& second = Add(0);
    gRandom = 1234;
    world_.PrepareObjects(true);
    uint32_t expect = 1234;
    expect = (5 * expect + 1) & 0xFFFF;
    EXPECT_EQ(first.spinAngle, expect);
    expect = (5 * expect + 1) & 0xFFFF;
    EXPECT_EQ(second.spinAngle, expect);
    EXPECT_EQ(gRandom, expect) << "one draw for each mesh model, none for the others";
    EXPECT_GT(first.radius, 0);
    EXPECT_GT(first.centre[2], FloatToFixed(1.5f));  // the mesh's middle above the placement
    EXPECT_EQ(first.frame.t.z, FloatToFixed(1.5f));
    for (SharedModelObject* o : {&shape, &none, &beyond}) {
      EXPECT_EQ(o->radius, 0);
      EXPECT_EQ(o->spinAngle, 0);
      EXPECT_EQ(o->minX, o->x);
      EXPECT_EQ(o->maxY, o->y);
    }
  }
}

TEST_F(WindModel, FacesTheBaseWindAndSpinsByTheFramesCaughtUp) {
  struct Case {
    float direction, speedRoot;
    uint8_t stamp;
    int32_t frame;
    int32_t spun;  // how far the spin angle went back
  } cases[] = {
      {0.5f, 2.0f, 0, 4, 557},      // round(0.01 x 6956.81 x 2 x 4)
      {-2.0f, 2.0f, 0, 300, 557},   // unseen 300 frames: 4 steps
      {1.0f, 3.0f, 254, 257, 626},  // past the counter's wrap: 3 steps
      {2.5f, 0.0f, 0, 4, 0},        // calm air: the part stands still
      {0.0f, 1.0f, 7, 7, 0},
  };
  for (const Case& c : cases) {
    SharedModelObject o;
    o.renderMesh = std::make_unique<RenderMesh>();
    o.renderMesh->childCount = 1;
    o.renderMesh->children = new DrawNode*[1]{new RenderMesh()};
    o.spinAngle = 100;
    o.stepStamp = c.stamp;
    o.Turn(static_cast<uint8_t>(c.frame), c.direction, c.speedRoot);
    SCOPED_TRACE(c.direction);
    FixedMat3 facing;
    FixedMat3::RotationZ(facing, static_cast<uint32_t>(static_cast<int32_t>(c.direction * 10430.0f)) & 0xFFFF);
    EXPECT_EQ(std::memcmp(&o.frame.m, &facing, sizeof facing), 0);
    EXPECT_EQ(o.spinAngle, static_cast<uint16_t>(100 - c.spun));
    EXPECT_EQ(o.stepStamp, static_cast<uint8_t>(c.frame));
    FixedMat3 spin;
    FixedMat3::RotationY(spin, o.spinAngle);
    EXPECT_EQ(std::memcmp(&o.renderMesh->Child(0)->localFrame.m, &spin, sizeof spin), 0);
  }
  // Without a child part the model turns but keeps its stamp and spin.
  SharedModelObject plain;
  plain.renderMesh = std::make_unique<RenderMesh>();
  plain.Turn(40, 0.0f, 4.0f);
  EXPECT_EQ(plain.stepStamp, 0);
  EXPECT_EQ(plain.spinAngle, 0);
}

struct FrameDouble final : testsupport::Installed<SessionProvider, NullSession> {
  bool FrameCounter(int32_t* counter) override {
    *counter = frame;
    return true;
  }
  int32_t frame = 0;
};

TEST_F(WindModel, TheMeshIsBuiltOnTheFirstDrawInViewAndSpunThere) {
  FrameDouble race;
  race.frame = 2;
  world_.SetWind(4.0f, 0.25f);
  SharedModelObject& behind = Add(0);
  behind.y = FloatToFixed(-40.0f);
  SharedModelObject& seen = Add(0);
  SharedModelObject& shape = Add(1);
  SharedModelObject& beyond = Add(9);
  world_.PrepareObjects(true);
  for (auto& o : world_.objects) o->Draw();
  EXPECT_EQ(behind.renderMesh, nullptr);
  EXPECT_EQ(shape.renderMesh, nullptr);
  EXPECT_EQ(beyond.renderMesh, nullptr);
  ASSERT_NE(seen.renderMesh, nullptr);
  EXPECT_EQ(seen.renderMesh->childCount, 1);
  EXPECT_EQ(seen.stepStamp, 2);
  const uint16_t after = seen.spinAngle;
  race.frame = 3;
  seen.Draw();
  EXPECT_EQ(seen.spinAngle, static_cast<uint16_t>(after - RoundToInt(0.01f * 6956.81f * 2.0f)));
  world_.ReleaseObjectMeshes();
  EXPECT_EQ(seen.renderMesh, nullptr);
}

}  // namespace
