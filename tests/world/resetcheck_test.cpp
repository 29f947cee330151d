// The reset request on the first sample site's path: the host's check (kept,
// moved, refused beside, near or ahead of another car) and the apply; and
// the reset heading across a node.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/runstate.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/test_support.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/carstate.h"
#include "world/follower.h"
#include "world/resetcheck.h"
#include "world/sites.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "world/worldphysics.h"
#include "world/world_fixtures.h"

namespace {

using sim::kPi;

// Checks the heading formula on a hand-built node, then the reset check and apply on a loaded
// sample world. The tests after the first share a fixture that loads two kit cars, offers them as
// a two-slot session, and builds a 24-byte request for the point midway between nodes 5 and 6.
// CheckResetRequest may rewrite that buffer in place, so results are read back from the same
// bytes, and ApplyResetRequest is then given the checked bytes. The fixture changes global state,
// the run mode and the installed body world, which its teardown undoes.
TEST(NodeAngle, TurnsTowardsTheRoadAcrossTheNode) {
  PathNode n;
  n.dir[1] = 1.0f;
  n.leftLimit = -6.0f;
  n.leftEdge = -4.0f;
  n.rightEdge = 4.0f;
  n.rightLimit = 6.0f;
  // The angle grows linearly to pi/4 at the road edge, then by another pi/4 across the strip from
  // edge to limit. Offset 5 is 1 into a strip 2 wide, so pi/4 + pi/8 = 3 pi/8. It is not capped at
  // the limit: -7 is 3 past the left edge, giving -(pi/4 + 3 pi/8) = -5 pi/8.
  const struct {
    float lat, angle;
  } cases[] = {{0.0f, 0.0f},           {2.0f, kPi / 8},   {4.0f, kPi / 4}, {5.0f, 3 * kPi / 8},
               {-2.0f, -kPi / 8},      {-5.0f, -3 * kPi / 8}, {-7.0f, -5 * kPi / 8}};
  for (const auto& c : cases) EXPECT_NEAR(ComputeNodeAngle(n, c.lat), c.angle, 1e-5f) << c.lat;
  n.rightLimit = n.rightEdge;  // no room beyond the edge: that term is 0
  EXPECT_NEAR(ComputeNodeAngle(n, 5.0f), kPi / 4, 1e-5f);
  // Headings face along (-sin, cos), so the direction (1, 0) is -pi/2 while (0, 1) above was 0.
  n.dir[0] = 1.0f;
  n.dir[1] = 0.0f;
  EXPECT_NEAR(ComputeNodeAngle(n, 0.0f), -kPi / 2, 1e-5f);
}

// Holds plain pointers to cars the fixture owns. A slot outside 0 and 1 gives a null car and kind
// -1.
class TwoCars final : public testsupport::Installed<SessionProvider, NullSession> {
 public:
  int32_t ParticipantCount() override { return 2; }
  RigidBody* ParticipantCar(int32_t s) override { return s >= 0 && s < 2 ? cars[s] : nullptr; }
  int32_t ParticipantPlayerKind(int32_t s) override { return s >= 0 && s < 2 ? 0 : -1; }
  Car* cars[2] = {};
};

class ResetCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    ResetTexts();
    oldMode_ = gRunMode;
    gRunMode = RunMode::kInteractive;
    world_ = std::make_unique<TrackWorld>();
    bool ok = worldfix::OpenSampleWorld(*world_);
    ASSERT_TRUE(ok && !world_->loadFailed) << world_->errorLine;
    path_ = &world_->configs[0].path;
    // The tests use nodes kNode - 4 to kNode + 1, that is 1 to 6.
    ASSERT_GE(path_->nodes.size(), 8u);
    BodyWorldInstall(world_.get());
    car_ = carfix::LoadKitCar(0);
    other_ = carfix::LoadKitCar(0);
    ASSERT_TRUE(car_ && other_);
    follower_ = std::make_unique<PathFollower>();
    follower_->path = path_;
    car_->pathFollower = follower_.get();
    race_.cars[0] = car_.get();
    race_.cars[1] = other_.get();
    // The check places a car at the midpoint between the requested node and the next, so expected
    // positions are computed on this interpolated node.
    half_.Interpolate(path_->nodes[kNode], path_->nodes[kNode + 1], 0.5f);
    int32_t far[3];
    half_.LateralPoint(far, 0.0f);
    // Parked 500 m away along x, in 16.16 fixed point, so that the second car refuses nothing
    // until a test moves it.
    other_->position = {far[0] + (500 << 16), far[1], far[2]};
    if (!world_->currentPath) world_->currentPath = path_;
  }
  void TearDown() override {
    if (car_) car_->pathFollower = nullptr;
    // Uninstalled before the world is destroyed, so the global never points at a freed world.
    BodyWorldInstall(nullptr);
    world_.reset();
    gRunMode = oldMode_;
    cwd_.reset();
  }
  // A request at node kNode with this offset at the point of that offset.
  void Request(uint8_t out[24], float offset) {
    car_->pathNode = kNode;
    car_->lateralOffset = offset;
    int32_t p[3];
    half_.LateralPoint(p, offset);
    car_->position = {p[0], p[1], p[2]};
    // The tests rely on this layout: byte 2 is the surface flag, byte 3 the moved flag, then the
    // node at 4, the lateral offset at 8 and x, y, z at 12, 16 and 20.
    car_->FillResetRequest(out, 1);
  }
  static constexpr int32_t kNode = 5;
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  RunMode oldMode_ = RunMode::kInteractive;
  carfix::KitBodies bodies_;
  TwoCars race_;
  std::unique_ptr<TrackWorld> world_;
  TrackPath* path_ = nullptr;
  std::unique_ptr<PathFollower> follower_;
  std::unique_ptr<Car> car_, other_;
  PathNode half_;
};

TEST_F(ResetCheck, BadNodesAndLengthsAreInvalid) {
  uint8_t r[24];
  Request(r, 0.0f);
  // The node count is the first index past the end, so this is the smallest bad node.
  PutPacketU32(r + 4, static_cast<uint32_t>(path_->nodes.size()));
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetBadNode);
  PutPacketU32(r + 4, 0xFFFFFFFFu);
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetBadNode);
  Request(r, 0.0f);
  EXPECT_EQ(CheckResetRequest(*car_, r, 23, 0), kResetBadNode);
  // NaN compares false against every limit, so range comparisons alone would not catch it.
  PutPacketF32(r + 8, std::nanf(""));
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetBadNode);
}

TEST_F(ResetCheck, OnTheRoadKeptOtherwiseMovedOntoTheRoad) {
  uint8_t r[24], kept[24];
  Request(r, 0.0f);
  std::memcpy(kept, r, 24);
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetAllowed);
  EXPECT_EQ(std::memcmp(r, kept, 24), 0);

  // An offset outside the limits is brought in to the road edge less half the car's width, which
  // keeps the car's whole width on the road.
  const float h = car_->halfWidth;
  const struct {
    float offset;
    int32_t shiftX;  // metres, 16.16 shift of the asked position
    uint8_t surface;
    float expected;
  } cases[] = {{half_.rightLimit + 1.0f, 0, 0, half_.rightEdge - h},
               {half_.leftLimit - 1.0f, 0, 0, half_.leftEdge + h},
               {0.0f, 0, 1, 0.0f},     // a wheel on a kind 4 or 8 surface
               {0.0f, 100, 0, 0.0f},   // far from where its offset says
               {0.0f, 0, 0, 0.0f}};
  for (const auto& c : cases) {
    Request(r, c.offset);
    r[2] = c.surface;
    // Shifts only x and leaves the offset alone, so the two disagree. The sum is unsigned because
    // a negative coordinate must wrap without signed overflow.
    PutPacketU32(r + 12, PacketU32(r + 12) + static_cast<uint32_t>(c.shiftX << 16));
    EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetAllowed);
    // The surface and shift rows count as moved although their offset stays 0; the last row has
    // nothing to correct and must leave the flag at 0.
    const bool moved = c.surface || c.shiftX || c.offset != 0.0f;
    EXPECT_EQ(r[3], moved ? 1 : 0) << c.offset;
    EXPECT_NEAR(PacketF32(r + 8), c.expected, 1e-5f);
    int32_t p[3];
    half_.LateralPoint(p, PacketF32(r + 8));
    EXPECT_EQ(PacketI32(r + 12), p[0]);
    EXPECT_EQ(PacketI32(r + 16), p[1]);
    EXPECT_EQ(PacketI32(r + 20), p[2]);
  }
}

TEST_F(ResetCheck, OtherCarsRefuseTheReset) {
  uint8_t r[24];
  Request(r, 0.0f);
  // Beside another car.
  other_->position = car_->position;
  other_->position.x += 1 << 16;
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetHitsCar);
  // Far off, but a car reset there recently.
  other_->position.x += 60 << 16;
  // The other car is now 61 m away, so this refusal can come only from its remembered reset
  // position.
  other_->race.recentlyReset = 1;
  other_->race.resetPosition[0] = car_->position.x;
  other_->race.resetPosition[1] = car_->position.y;
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetHitsResetCar);
  other_->race.recentlyReset = 0;
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetAllowed);
  // Racing towards it: the approach widens the gap it needs.
  other_->velocity = {-40.0f, 0.0f, 0.0f};
  // The same 61 m gap was allowed just above with the car at rest; only the velocity along -x,
  // towards the request, has changed.
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetHitsCar);
  other_->velocity = {};
  // A fast car a few nodes behind, on a track with a computer-driver path.
  other_->pathNode = kNode - 4;
  // The velocity was zeroed first, so the approach test stays out of the way and speed with
  // pathNode decides the result.
  other_->speed = 1000.0f;
  TrackPath* oldAi = world_->aiPath;
  world_->aiPath = nullptr;
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetAllowed);
  world_->aiPath = &world_->configs[0].path;
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetYellowFlag);
  other_->pathNode = kNode;  // at the requested node, not behind it
  EXPECT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetAllowed);
  world_->aiPath = oldAi;
}

TEST_F(ResetCheck, ApplyPlacesTheCarAtTheCheckedPosition) {
  uint8_t r[24];
  // Starts beyond the limit so that the check rewrites the request; the apply must then use the
  // corrected values, not the asked ones.
  Request(r, half_.rightLimit + 1.0f);
  ASSERT_EQ(CheckResetRequest(*car_, r, 24, 0), kResetAllowed);
  // Moves the car away first, so the comparisons below show that the short request changed nothing
  // and the full one really moved it.
  car_->position = other_->position;
  EXPECT_FALSE(ApplyResetRequest(*car_, r, 23));
  EXPECT_EQ(car_->position.x, other_->position.x);
  follower_->node = kNode;  // already there: not located again
  ASSERT_TRUE(ApplyResetRequest(*car_, r, 24));
  EXPECT_EQ(car_->position.x, PacketI32(r + 12));
  EXPECT_EQ(car_->position.y, PacketI32(r + 16));
  EXPECT_EQ(car_->lateralOffset, PacketF32(r + 8));
  EXPECT_EQ(follower_->node, kNode);
  EXPECT_EQ(car_->pathNode, kNode);
  const float heading = ComputeNodeAngle(half_, PacketF32(r + 8));
  // The orientation's second column is (-sin, cos) of the heading, so this atan2 recovers the
  // angle to compare with the node's.
  EXPECT_NEAR(std::atan2(-car_->orientation.m[0][1], car_->orientation.m[1][1]), heading, 1e-3f);
}

}  // namespace
