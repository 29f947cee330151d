// One view's pass over the race slots: which cars cast shadows, the name
// labels (distance limits, texts, fade, mirror), the visible node range,
// the level-of-detail scale of the pass, the shadow error and the network
// hold, with a world and a network whose answers the tests set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "gfx/display.h"
#include "gfx/shadows.h"
#include "gfx/view.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "race/scenedraw.h"
#include "scene/carlook.h"
#include "net/network.h"
#include "services/session.h"
#include "services/world.h"
#include "support/installed.h"
#include "support/recording_reports.h"
#include "vehicle/car.h"
#include "scene/cardraw.h"

namespace {

struct FakeWorld : testsupport::Installed<WorldProvider, NullWorld> {
  bool shadowLights = false;
  float lodSeen = -1.0f;  // gLodScale while the pass asks for shadow lights
  int32_t nodes = 0;
  float direction[3] = {0, 1, 0};
  int draws = 0;
  TrackDrawRequest last;
  bool HasShadowLights() override {
    lodSeen = gLodScale;
    return shadowLights;
  }
  int32_t PathNodeCount() override { return nodes; }
  bool PathNodeDirection(int32_t node, float dir[3]) override {
    if (node < 0 || node >= nodes) return false;
    for (int i = 0; i < 3; ++i) dir[i] = direction[i];
    return true;
  }
  void DrawTrackWorld(const TrackDrawRequest& r) override {
    ++draws;
    last = r;
    switches = {gConfig.noTrees, gConfig.noFlags, gConfig.noRubber, gConfig.lowResWheels};
  }
  std::vector<int32_t> switches;  // the four mirror-doubled settings as the track draw saw them
};

struct FakeNetwork : testsupport::Installed<NetworkProvider, NullNetwork> {
  bool netLog = false;
  bool NetLogOn() override { return netLog; }
};

class SceneDrawTest : public ::testing::Test {
 protected:
  static constexpr int kCars = 10;

  void SetUp() override {
    SetConfigDefaults();
    ResetTexts();
    InitTrigTables();
    InitFixedConstants();
    gDisplayWidth = 640, gDisplayHeight = 480;
    gFovFactor = 2.0f;
    gOrthoSize = 0;
    ConstructMainView();
    // The eye at the origin looking along +y.
    gMainView.position = {0, 0, 0};
    gMainView.backDir = {0, -65536, 0};
    UpdateViewMatrix();
    gRaceState = {};
    gRaceState.slotCount = kCars;
    gRaceState.selectedSlot = 0;
    for (int i = 0; i < kCars; ++i) {
      RaceSlot& s = gRaceState.slots[i];
      std::snprintf(s.info.name, sizeof s.info.name, "Driver%d", i);
      s.info.connectionIndex = 255;
      s.car = &cars_[i];
      PlaceAhead(i, 5.0f + static_cast<float>(i));
    }
    session_.viewedCar = &cars_[0];
    session_.localCar = &cars_[0];
    gGameSession = &session_;
    gViewMode = ViewMode::kFollow;
    gNetHoldWord = gNetHoldFlag = 0;
    gMultiplayerOn = 0;
    gCtrlDown = gShiftDown = 0;
    gDynamicShadowsOff = 0;
    gLodScale = 1.0f;
  }
  void TearDown() override {
    gGameSession = nullptr;
    gRaceState = {};
    gDynamicShadowsOff = 0;
  }
  // Car i `metres` ahead of the eye, its label point (1.5 m above the
  // smoothed position) at eye height.
  void PlaceAhead(int i, float metres) {
    Car& c = cars_[i];
    c.position = {0, FloatToFixed(metres), 0};
    c.smoothedPosition[0].Reset(0, 0);
    c.smoothedPosition[1].Reset(metres, 0);
    c.smoothedPosition[2].Reset(-1.5f, 0);
  }
  std::string Label(int i, int mirror = 0) {
    LookOf(cars_[i]).labelText[0] = 'x';
    DrawCarLabel(&gRaceState.slots[i], mirror);
    return LookOf(cars_[i]).labelText;
  }

  Car cars_[kCars];
  GameSession session_;
};

TEST(SceneDrawRules, NearestEightCastersWithTheLaterOfEqualDistancesFirst) {
  struct Case {
    std::vector<float> distance;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{9, 4, 1}, {2, 1, 0}},
      // Ten cars: the two farthest (slots 0 and 5) are left out.
      {{100, 1, 2, 3, 4, 90, 5, 6, 7, 8}, {1, 2, 3, 4, 6, 7, 8, 9}},
      // Equal distances: the later slot goes before the earlier.
      {{4, 4, 1, 4}, {2, 3, 1, 0}},
      // Nine at one distance: the last eight slots, latest first.
      {{2, 2, 2, 2, 2, 2, 2, 2, 2}, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    int32_t out[kMaxShadowCasters];
    const int32_t n = ChooseNearestCasters(c.distance.data(), static_cast<int32_t>(c.distance.size()), out);
    EXPECT_EQ(std::vector<int32_t>(out, out + n), c.want);
  }
}

TEST(SceneDrawRules, LabelFadesOverTheLastFifthOfItsDistance) {
  EXPECT_EQ(LabelAlpha(10.0f, 60.0f), 255u);
  EXPECT_EQ(LabelAlpha(48.0f, 60.0f), 255u);
  EXPECT_EQ(LabelAlpha(54.0f, 60.0f), 127u);
  EXPECT_EQ(LabelAlpha(59.99f, 60.0f), 0u);
}

TEST(SceneDrawRules, VisibleNodeRangeAroundTheCar) {
  struct Case {
    int32_t n, count, range;
    float d, s;
    int32_t first, last;
  };
  const Case cases[] = {
      {50, 200, 36, 0.0f, 1.0f, 14, 87},      // outside views: both ways
      {50, 200, 36, 0.9f, 0.7f, 50, 87},      // looking along the path: ahead only
      {50, 200, 36, -0.9f, 0.7f, 14, 51},     // looking straight back: ends one node ahead
      {5, 200, 36, 0.0f, 1.0f, 169, 42},      // wraps below 0
      {190, 200, 18, 0.0f, 0.7f, 172, 9},     // wraps past the end
      {1, 10, 36, 0.0f, 1.0f, 5, 8},          // a range longer than the path
  };
  for (const Case& c : cases) {
    int32_t first = -1, last = -1;
    VisibleNodeRange(c.n, c.count, c.range, c.d, c.s, &first, &last);
    EXPECT_EQ(first, c.first) << c.n << " " << c.d;
    EXPECT_EQ(last, c.last) << c.n << " " << c.d;
  }
}

TEST_F(SceneDrawTest, LabelDistanceLimitsOfTheMainViewAndTheMirror) {
  PlaceAhead(1, 59.9f);
  EXPECT_EQ(Label(1), "Driver1");
  PlaceAhead(1, 60.0f);
  EXPECT_EQ(Label(1), "");
  PlaceAhead(1, 11.9f);
  EXPECT_EQ(Label(1, 1), "Driver1");
  PlaceAhead(1, 12.0f);
  EXPECT_EQ(Label(1, 1), "");
  PlaceAhead(1, 0.25f);  // at the near limit
  EXPECT_EQ(Label(1), "");
  PlaceAhead(1, -5.0f);  // behind the eye
  EXPECT_EQ(Label(1), "");
}

TEST_F(SceneDrawTest, LabelTextsColourAndPlace) {
  Car& c = cars_[1];
  PlaceAhead(1, 54.0f);
  EXPECT_EQ(Label(1), "Driver1");
  EXPECT_EQ(LookOf(c).labelColour, 0x7FA0F050u);  // alpha 127 at 0.9 of 60 m
  EXPECT_EQ(LookOf(c).labelMirrored, 0);
  EXPECT_NEAR(LookOf(c).labelPosition[2], 54.0f, 1e-3f);
  const float mainX = LookOf(c).labelPosition[0];
  EXPECT_LT(mainX, 0.0f);  // starts half the text's width to the left
  PlaceAhead(1, 6.0f);
  Label(1, 1);
  EXPECT_EQ(LookOf(c).labelColour, 0xFFA0F050u);
  EXPECT_EQ(LookOf(c).labelMirrored, 1);
  EXPECT_NEAR(LookOf(c).labelPosition[0], -mainX, 1e-3f);  // the mirror is drawn reversed

  c.networkLag = 0.256f;
  gMultiplayerOn = 1;
  FakeNetwork net;
  net.netLog = true;
  EXPECT_EQ(Label(1), "Driver1^8 (0.26)");
  std::snprintf(c.statusText, sizeof c.statusText, "FINISHED");
  EXPECT_EQ(Label(1), "Driver1^8 (FINISHED)");
  LookOf(c).labelKind = 1;
  EXPECT_EQ(Label(1), "LAG (0.26)");
  // A translation whose conversions differ from the English text's is not
  // used as the format.
  const char** slot = gTranslations[TX_3a_lagvalue].slot;
  const char* kept = *slot;
  *slot = "LAG %s %n";
  EXPECT_EQ(Label(1), "LAG (0.26)");
  *slot = "Retard %.2f";
  EXPECT_EQ(Label(1), "Retard 0.26");
  *slot = kept;
}

TEST_F(SceneDrawTest, CtrlShiftShowsTheConnectionsUserNameForAValidIndexOnly) {
  gConnectionCount = 2;
  std::snprintf(gConnectionNames[1], sizeof gConnectionNames[1], "guest_one");
  gCtrlDown = gShiftDown = 1;
  gRaceState.slots[1].info.connectionIndex = 1;
  EXPECT_EQ(Label(1), "guest_one");
  gRaceState.slots[1].info.connectionIndex = 2;  // not in use
  EXPECT_EQ(Label(1), "Driver1");
  gCtrlDown = gShiftDown = 0;
  gConnectionCount = 0;
  gConnectionNames[1][0] = 0;
}

TEST_F(SceneDrawTest, OnlyTheEightNearestCastShadowsAndNotTheOwnCarInTheMirror) {
  for (int i = 0; i < kCars; ++i) {
    LookOf(cars_[i]).sunShadow = 1;
    LookOf(cars_[i]).sunShadowLight = {0, FloatToFixed(5.0f + static_cast<float>(i)), 100 * 65536};
    LookOf(cars_[i]).shadowReceiverMask = 0xFFFFFFFFu;  // last pass's
  }
  int32_t count = -1;
  DrawShadowCasters(&session_, &count, nullptr);
  ASSERT_EQ(count, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(LookOf(cars_[i]).shadowReceiverMask, 1u << i) << i;
    EXPECT_FLOAT_EQ(gShadowTextures[i].lightPosition[1], 5.0f + static_cast<float>(i));
  }
  EXPECT_EQ(LookOf(cars_[8]).shadowReceiverMask, 0u);
  EXPECT_EQ(LookOf(cars_[9]).shadowReceiverMask, 0u);

  NamedTexture* mirror = nullptr;
  DrawShadowCasters(&session_, &count, &mirror);
  ASSERT_EQ(count, 8);
  EXPECT_EQ(LookOf(cars_[0]).shadowReceiverMask, 0u);  // the viewed car
  EXPECT_EQ(LookOf(cars_[8]).shadowReceiverMask, 1u << 7);
  EXPECT_FLOAT_EQ(gShadowTextures[0].lightPosition[1], 6.0f);
}

TEST_F(SceneDrawTest, PassScalesTheDetailAtMostToTenAndRestoresIt) {
  FakeWorld world;
  world.shadowLights = false;
  gConfig.shadowMode = 1;
  struct Case {
    float scale, divisor, want;
  };
  for (const Case& c : {Case{1.0f, 1.0f, 1.0f}, Case{1.0f, 0.5f, 2.0f}, Case{4.0f, 0.2f, 10.0f}}) {
    gLodScale = c.scale;
    session_.lodDivisor = c.divisor;
    DrawCarsAndObjects(&session_, nullptr, 0);
    EXPECT_FLOAT_EQ(world.lodSeen, c.want);
    EXPECT_FLOAT_EQ(gLodScale, c.scale);
  }
}

TEST_F(SceneDrawTest, ShadowErrorIsReportedOnceAndShadowsStayOff) {
  FakeWorld world;
  world.shadowLights = true;
  testsupport::RecordingReports reports;
  gConfig.shadowMode = 2;
  gDynamicShadowsOff = 1;
  DrawCarsAndObjects(&session_, nullptr, 0);
  DrawCarsAndObjects(&session_, nullptr, 0);
  ASSERT_EQ(reports.messages.size(), 1u);
  EXPECT_EQ(reports.messages[0], "Warning : shadow error");
  EXPECT_EQ(gDynamicShadowsOff, 2);
  EXPECT_EQ(world.last.shadowCount, kNoShadowPass);
}

TEST_F(SceneDrawTest, NetworkHoldDrawsNothing) {
  FakeWorld world;
  gNetHoldFlag = 1;
  DrawCarsAndObjects(&session_, nullptr, 0);
  EXPECT_EQ(world.draws, 0);
  gNetHoldFlag = 0;
  DrawCarsAndObjects(&session_, nullptr, 0);
  EXPECT_EQ(world.draws, 1);
}

TEST_F(SceneDrawTest, TrackDrawGetsTheNodeRangeOfTheViewAndTheMirrorTargetComesBack) {
  FakeWorld world;
  world.nodes = 200;
  cars_[0].pathNode = 50;
  // The cockpit looking back along the path: d = -1 <= -sin(45 deg).
  world.direction[1] = -1.0f;
  gViewMode = ViewMode::kDriver;
  DrawCarsAndObjects(&session_, nullptr, 0);
  EXPECT_EQ(world.last.firstNode, 14);
  EXPECT_EQ(world.last.lastNode, 51);
  EXPECT_EQ(world.last.visibility, TrackVisibility::kPathInside);
  // The mirror pass: 18 nodes; the mirror's target is null during the pass
  // and given back after it.
  // The own car is not drawn in it.
  NamedTexture* target = reinterpret_cast<NamedTexture*>(&world);
  NamedTexture* slot = target;
  cars_[0].drawn = cars_[1].drawn = 0;
  DrawCarsAndObjects(&session_, &slot, 0);
  EXPECT_EQ(world.last.firstNode, 32);
  EXPECT_EQ(world.last.lastNode, 51);
  EXPECT_EQ(slot, target);
  EXPECT_EQ(cars_[0].drawn, 0);
  EXPECT_EQ(cars_[1].drawn, 1);
  // The free camera: the free view's list, no shadows and no range.
  DrawCarsAndObjects(&session_, nullptr, 1);
  EXPECT_EQ(world.last.visibility, TrackVisibility::kFreeView);
  EXPECT_EQ(world.last.firstNode, 0);
  EXPECT_EQ(world.last.lastNode, 0);
  EXPECT_EQ(world.last.shadowCount, kNoShadowPass);
}

// A session whose knowledge files the test answers for.
struct KnowledgeSession : testsupport::Installed<SessionProvider, NullSession> {
  int32_t answer = 0;
  std::vector<std::string> loads;
  int clears = 0;
  void ClearKnowledge() override { ++clears; }
  int32_t LoadKnowledge(const char* path, float) override {
    loads.emplace_back(path);
    return answer;
  }
};

TEST_F(SceneDrawTest, KnowledgeDisplayLoadsOncePerCarAndSwitchesOffOnFailure) {
  FakeWorld world;
  KnowledgeSession knowledge;
  testsupport::RecordingReports reports;
  std::snprintf(cars_[0].code, sizeof cars_[0].code, "FXR");
  session_.knowledgeDisplay = 1;
  knowledge.answer = 1;
  DrawCarsAndObjects(&session_, nullptr, 0);
  DrawCarsAndObjects(&session_, nullptr, 0);
  ASSERT_EQ(knowledge.loads.size(), 1u);  // the same car is not loaded again
  EXPECT_EQ(knowledge.loads[0], "data\\knw\\_FXR.knw");  // no track code without a world
  EXPECT_EQ(session_.knowledgeDisplay, 1);

  // A file that cannot be opened: the message pair, the display off.
  std::snprintf(cars_[0].code, sizeof cars_[0].code, "ARH");
  knowledge.answer = 0;
  DrawCarsAndObjects(&session_, nullptr, 0);
  EXPECT_EQ(session_.knowledgeDisplay, 0);
  ASSERT_EQ(reports.messages.size(), 1u);
  EXPECT_EQ(reports.messages[0], "Could not open file : data\\knw\\_ARH.knw");

  // A fit that fails switches off without a message; a code outside the
  // catalogue (a remote car's) is never made into a file name.
  session_.knowledgeDisplay = 1;
  knowledge.answer = -1;
  std::snprintf(cars_[0].code, sizeof cars_[0].code, "BRC");
  DrawCarsAndObjects(&session_, nullptr, 0);
  EXPECT_EQ(session_.knowledgeDisplay, 0);
  session_.knowledgeDisplay = 1;
  std::snprintf(cars_[0].code, sizeof cars_[0].code, "../");
  DrawCarsAndObjects(&session_, nullptr, 0);
  EXPECT_EQ(session_.knowledgeDisplay, 0);
  EXPECT_EQ(knowledge.loads.size(), 3u);
  EXPECT_EQ(reports.messages.size(), 1u);
}

TEST_F(SceneDrawTest, TheMirrorPassSeesItsSwitchesDoubledSoOneIsOffThereOnly) {
  FakeWorld world;
  NamedTexture* slot = reinterpret_cast<NamedTexture*>(&world);
  for (int32_t value : {0, 1, 2}) {
    SCOPED_TRACE(value);
    gConfig.noTrees = gConfig.noFlags = gConfig.noRubber = gConfig.lowResWheels = value;
    DrawCarsAndObjects(&session_, nullptr, 0);
    EXPECT_EQ(world.switches, std::vector<int32_t>(4, value));
    {
      const MirrorPassSettings mirror;
      DrawCarsAndObjects(&session_, &slot, 0);
    }
    EXPECT_EQ(world.switches, std::vector<int32_t>(4, 2 * value));
    // The drawing's test (bit 1 or 2): 1 is off in the mirror only.
    EXPECT_EQ((world.switches[0] & 6) != 0, value >= 1);
    EXPECT_EQ(gConfig.noTrees, value);
    EXPECT_EQ(gConfig.lowResWheels, value);
  }
}

}  // namespace
