// The in-race panels drawn on a recorder: the small map, the pit and
// live-settings pages with their keys and packets, the wheel panels, the live
// diagrams, and the overlay's decisions about them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/texts.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "hud/livediagrams.h"
#include "hud/overlay.h"
#include "hud/pitpages.h"
#include "hud/smallmap.h"
#include "hud/wheelpanels.h"
#include "input/profile.h"
#include "net/transport.h"
#include "race/gamesession.h"
#include "race/racerules.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "services/session.h"
#include "support/queued_packets.h"
#include "ui/look.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

// Checks the panels by what they ask the canvas to draw and by the values their keys change, with
// no picture involved. PanelsTest installs a Recorder as the HUD canvas and resets the global
// race, view and config state around each test; the fixtures built on it add a kit car in slot 0.
// A test sets globals, calls a draw or key function and then reads the recorded lists or the
// changed values. The lists only grow, so a test that draws twice calls Clear before the second
// drawing if it must tell the two apart.
struct Shape {
  std::vector<HudVertex> corners;  // four for a quad
  int32_t glyph;
};
struct Glyph {
  float x, y, angle;
  uint32_t colour;
};
struct Written {
  HudTextKind kind;
  std::string text;
  float x, y, w;
  uint32_t colour;
};
struct Bar {
  float x0, y0, x1, y1;
  uint32_t colour;
};

class Recorder : public HudCanvas {
 public:
  std::vector<Shape> quads;
  std::vector<Glyph> glyphs;
  std::vector<Written> texts;
  std::vector<Bar> rects, boxes;
  int32_t circles = 0;
  // Each character counts as one full width, so three characters at 0.02 measure 0.06 and no
  // layout here depends on a font.
  float Measure(const char* text, float width, int32_t) override { return static_cast<float>(std::strlen(text)) * width; }
  void Text(HudTextKind kind, const char* text, float x, float y, float w, float, uint32_t argb, int32_t) override {
    // The characters are copied into a string, so the caller may format its next text in the same
    // buffer.
    texts.push_back({kind, text, x, y, w, argb});
  }
  void Rect(float x0, float y0, float x1, float y1, uint32_t argb) override { rects.push_back({x0, y0, x1, y1, argb}); }
  void Circle(int32_t, float, float, float, uint32_t) override { ++circles; }
  void Begin() override {}
  void End() override {}
  // The four corners are copied out, because the array need only live for the length of the call.
  void Quad(const HudVertex c[4], int32_t glyph) override { quads.push_back({{c[0], c[1], c[2], c[3]}, glyph}); }
  void TurnedGlyph(int32_t, float cx, float cy, float, float angle, uint32_t argb) override {
    glyphs.push_back({cx, cy, angle, argb});
  }
  void Box(float x0, float y0, float x1, float y1, uint32_t argb) override { boxes.push_back({x0, y0, x1, y1, argb}); }
  // Matches the whole text and returns the first hit, or null. The pointer leads into texts, so it
  // is good only until the next Text or Clear.
  const Written* Find(const std::string& t) const {
    for (const Written& d : texts)
      if (d.text == t) return &d;
    return nullptr;
  }
  // rfind with position 0 can match only at the start, which makes this a prefix test for lines
  // that end in changing numbers.
  bool Has(const std::string& prefix) const {
    for (const Written& d : texts)
      if (d.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Replaces the contents and not the object, so the canvas pointer installed in SetUp stays
  // valid.
  void Clear() { *this = Recorder(); }
};

class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTexts();
    // The canvas is a member of the fixture, so TearDown has to uninstall it before the fixture is
    // destroyed.
    SetHudCanvas(&rec);
    saved_ = gConfig;
    // The map's projection depends on the screen's shape; 600 / 800 gives the 0.75 that the
    // projected point test works with.
    gScreenWidth = 800;
    gScreenHeight = 600;
    gRaceState = RaceState();
    gInfoPanelPage = 0;
    gInfoPanelMode = InfoPanel::kOff;
    gCtrlDown = gShiftDown = 0;
  }
  void TearDown() override {
    // Cars that were locals of a test are already destroyed here, so their pointers are cleared
    // and not followed.
    for (RaceSlot& s : gRaceState.slots) s.car = nullptr;
    gRaceState = RaceState();
    // The pit and display settings live in the same global block, so restoring the whole of it
    // undoes whatever a test changed there.
    gConfig = saved_;
    gGameSession = nullptr;
    gTrackWorld = nullptr;
    gInfoPanelMode = InfoPanel::kOff;
    gGameMode = GameMode::kFrontEnd;
    gMprPlaying = 0;
    gViewMode = ViewMode::kFollow;
    gOptionsPage = OptionsPage::kNone;
    gCtrlDown = gShiftDown = 0;
    SetHudCanvas(nullptr);
  }
  Recorder rec;
  ConfigBlock saved_ = {};
};

// ---------------------------------------------------------------------------
// The small map

// A closed ring of n nodes, radius 100 m about the origin.
TrackPath Ring(int32_t n) {
  TrackPath path;
  // The 0x4 bit is needed: the map refuses the same ring when the flags are 0x1 alone.
  path.flags = 0x5;
  path.nodes.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    PathNode& node = path.nodes[static_cast<size_t>(i)];
    // Fixed point, 65536 to the metre. The nodes run counter-clockwise from the east, so in a ring
    // of 8, node 0 lies at (100, 0) and node 2 at (0, 100).
    node.x = static_cast<int32_t>(std::cos(a) * 100.0f * 65536.0f);
    node.y = static_cast<int32_t>(std::sin(a) * 100.0f * 65536.0f);
    // The unit tangent in the running direction; at node 0 it is (0, 1), which is north.
    node.dir[0] = -std::sin(a);
    node.dir[1] = std::cos(a);
    node.leftEdge = -5.0f;
    node.rightEdge = 5.0f;
  }
  path.radius = 100 * 65536;
  path.checkpointNodes[0] = 0;
  // Integer division: a ring of 401 nodes has its split at node 200.
  path.checkpointNodes[1] = n / 2;
  return path;
}
// Gives a north-up map.
const float kUp[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};

using SmallMap = PanelsTest;

// Each row breaks one condition of a ring that would otherwise be drawn, so an empty recorder can
// have only that one cause.
TEST_F(SmallMap, RefusedPathsAndDirectionsDrawNothing) {
  const float zero[9] = {};
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas in the rows capture nothing.
    void (*spoil)(TrackPath&);
    const float* direction;
  };
  const Row rows[] = {
      {"zero direction", [](TrackPath&) {}, zero},
      {"not a map path", [](TrackPath& p) { p.flags = 0x1; }, kUp},
      {"one node", [](TrackPath& p) { p.nodes.resize(1); }, kUp},
      {"no radius", [](TrackPath& p) { p.radius = 0; }, kUp},
  };
  for (const Row& row : rows) {
    // A new ring for each row keeps one row's damage out of the next.
    TrackPath path = Ring(8);
    row.spoil(path);
    rec.Clear();
    SmallMapDraw(&path, row.direction, -1.0f, -1.0f, 0.22f, 0xFFFFFFFFu, 1, nullptr, -1);
    EXPECT_TRUE(rec.quads.empty()) << row.name;
  }
}

TEST_F(SmallMap, StepFourOnFourHundredAndOneNodesJoinsNode400ToNode0) {
  TrackPath path = Ring(401);
  // 401 is 4 * 100 + 1, so step 4 lands exactly on the last node. The 101 visited nodes give 100
  // bands, the one at index 99 running from node 396 to 400, and index 100 closes the ring.
  SmallMapDraw(&path, kUp, -1.0f, -1.0f, 0.22f, 0xFFFFFFFFu, 4, nullptr, -1);
  ASSERT_EQ(rec.quads.size(), 101u);  // nodes 0, 4, .., 400 and the join back
  const Shape& first = rec.quads.front();
  const Shape& last = rec.quads.back();
  // The last quad starts where the one before it ended (node 400) and ends
  // where the first started (node 0).
  EXPECT_FLOAT_EQ(last.corners[0].x, rec.quads[99].corners[3].x);
  // Corner 0 lies at the start of a band and corner 3 at its end on the same edge, so equal values
  // here mean there is no gap.
  EXPECT_FLOAT_EQ(last.corners[3].x, first.corners[0].x);
  EXPECT_FLOAT_EQ(last.corners[3].y, first.corners[0].y);
  EXPECT_EQ(first.glyph, 0x91);
  // Every band colour is the tint: the markers show at node step 1 only.
  for (const Shape& q : rec.quads) EXPECT_EQ(q.corners[0].argb, 0xFFFFFFFFu);
  rec.Clear();
  SmallMapDraw(&path, kUp, -1.0f, -1.0f, 0.22f, 0xFFFFFFFFu, 1, nullptr, -1);
  EXPECT_EQ(rec.quads[0].corners[0].argb, RgbToArgb(255, 255, 128));    // the lap line
  // At step 1 band i starts at node i, so the band at index 200 starts on the split.
  EXPECT_EQ(rec.quads[200].corners[0].argb, RgbToArgb(224, 224, 224));  // the split at 200
  // The marker colour belongs to the node where the band starts; the far corner already has the
  // plain tint.
  EXPECT_EQ(rec.quads[200].corners[2].argb, 0xFFFFFFFFu);
}

TEST_F(SmallMap, OneProjectedPoint) {
  TrackPath path = Ring(8);
  const float a = 600.0f / 800.0f;
  // 50 m east of the centre with north up: half the size right of the map's
  // middle; 50 m north with east up: half the size left of it.
  SmallMapPoint p = SmallMapProject(path, 0.0f, 1.0f, -1.0f, -1.0f, 0.22f, 50 * 65536, 0);
  EXPECT_NEAR(p.x, -1.0f + 0.22f + 0.11f, 1e-6f);
  EXPECT_NEAR(p.y, -1.0f + a * 0.22f, 1e-6f);
  // With east at the top, north points to the left, so the same 0.11 is taken away and x becomes
  // -0.89.
  p = SmallMapProject(path, 1.0f, 0.0f, -1.0f, -1.0f, 0.22f, 0, 50 * 65536);
  EXPECT_NEAR(p.x, -1.0f + 0.22f - 0.11f, 1e-6f);
  EXPECT_NEAR(p.y, -1.0f + a * 0.22f, 1e-6f);
}

// A lap counts as a whole one only when the distance bears it out. Lap 4 at node 50 against lap 3
// at node 100 is 50 nodes short of a full lap, so it stays "car ahead"; at node 150 it is 50 nodes
// more and becomes "lap ahead". The same holds in reverse for cars behind, and a difference of two
// laps needs no such check.
TEST_F(SmallMap, ArrowColourIndex) {
  struct Row {
    const char* name;
    // On the same lap this flag decides and the distance does not: the "computer ahead" row has
    // distance 10 against 100 and is still ahead. A lapping computer car gets the lap colour, not
    // the computer one.
    bool computer, ahead;
    int32_t laps, distance;
    int32_t expected;
  };
  // The viewed car: lap 3, 100 nodes past the line.
  const Row rows[] = {
      {"ahead on the same lap", false, true, 3, 150, kArrowCarAhead},
      {"a lap ahead but behind on track is Car Ahead", false, true, 4, 50, kArrowCarAhead},
      {"a lap ahead and further along", false, true, 4, 150, kArrowLapAhead},
      {"two laps ahead", true, true, 5, 10, kArrowLapAhead},
      {"computer ahead", true, true, 3, 10, kArrowAiAhead},
      {"behind", false, false, 3, 50, kArrowCarBehind},
      {"a lap behind but further along", true, false, 2, 150, kArrowAiBehind},
      {"a lap behind and less far", false, false, 2, 50, kArrowLapBehind},
      {"two laps behind", false, false, 1, 300, kArrowLapBehind},
  };
  for (const Row& r : rows)
    EXPECT_EQ(SmallMapArrowIndex(r.computer, r.ahead, r.laps, r.distance, 3, 100), r.expected) << r.name;
}

TEST_F(SmallMap, ArrowsFromLastToFirstThenTheViewedCarWithBadNodesHarmless) {
  // The red value serves as a tag: 1, 2, 3 or 5 in a recorded glyph tells which kind of car the
  // arrow was coloured for.
  gInterfaceColours.ownCar = {1, 0, 0, 0};
  gInterfaceColours.carAhead = {2, 0, 0, 0};
  gInterfaceColours.carBehind = {3, 0, 0, 0};
  gInterfaceColours.aiBehind = {5, 0, 0, 0};
  TrackPath path = Ring(40);
  Car cars[4];
  gRaceState.created = 1;
  gRaceState.slotCount = 4;
  gRaceState.orderCount = 4;
  for (int32_t i = 0; i < 4; ++i) {
    gRaceState.slots[i].car = &cars[i];
    gRaceState.order[i] = static_cast<uint8_t>(i);
    // With equal laps no arrow can take a lap colour, so only place and driver kind matter.
    cars[i].race.lapsDone = 2;
    cars[i].pathNode = 30 - 5 * i;
    cars[i].orientation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  }
  gRaceState.slots[3].info.kind = 2;  // a computer driver
  cars[2].pathNode = 999;             // off the path
  // The viewed car is second in the order, so the arrows come out as places 4, 3 and 1 and then
  // the viewed car. Drawn last, it is not covered by the others.
  SmallMapDraw(&path, kUp, -1.0f, -1.0f, 0.22f, 0xFFFFFFFFu, 4, &cars[1], 1);
  ASSERT_EQ(rec.glyphs.size(), 4u);
  EXPECT_EQ(rec.glyphs[0].colour, RgbToArgb(5, 0, 0));  // last place, a computer behind
  // The car with node 999 still gets its arrow, coloured by its place in the order.
  EXPECT_EQ(rec.glyphs[1].colour, RgbToArgb(3, 0, 0));
  EXPECT_EQ(rec.glyphs[2].colour, RgbToArgb(2, 0, 0));  // the leader
  EXPECT_EQ(rec.glyphs[3].colour, RgbToArgb(1, 0, 0));  // the viewed car last
  EXPECT_FLOAT_EQ(rec.glyphs[3].angle, 0.0f);            // heading north on a north-up map
  // Lap-line and split nodes that lie off the path fall back to the plain
  // colours.
  path.checkpointNodes[0] = -1;
  path.checkpointNodes[1] = 77;
  rec.Clear();
  // Step 1, because the markers show only there; with a coarser step the bad checkpoint nodes
  // would not be put to the test.
  SmallMapDraw(&path, kUp, -1.0f, -1.0f, 0.22f, 0xFFFFFFFFu, 1, &cars[1], 1);
  EXPECT_EQ(rec.glyphs.size(), 4u);
}

// ---------------------------------------------------------------------------
// Pit instructions and live settings

class PitPages : public PanelsTest {
 protected:
  void SetUp() override {
    // Has to come first: it resets the race state and saves the config, and would wipe the slot
    // filled in below.
    PanelsTest::SetUp();
    car_ = carfix::LoadKitCar(12);  // the formula car: wings, double wishbones
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs with a
    // null car.
    ASSERT_TRUE(car_);
    car_->definitionFlags |= kDefLiveBrakeBalance | kDefLiveAntiRoll;
    car_->SetupPhysics(0);
    gRaceState.created = 1;
    gRaceState.slotCount = 1;
    gRaceState.slots[0].car = car_.get();
    gRaceState.slots[0].info.playerId = 1;
    gConfig.pit = {50, 30, 30, 1};
    // The slot starts with the same plan as the config, so a difference can only come from a key
    // press.
    std::memcpy(gRaceState.slots[0].info.strategy, &gConfig.pit, 4);
    gPlayerProfile.pressureDisplay = 0;
  }
  // Declared before car_ so that the car is destroyed first.
  carfix::KitBodies bodies_;
  std::unique_ptr<Car> car_;
};

// Every press on the fuel, tyre and repair rows restarts the pit countdown at 100, even Enter,
// which changes no value. The symmetry row belongs to the pit setup, so it leaves both the config
// and this countdown alone.
TEST_F(PitPages, KeysAgainstRowsSettingsAndCountdowns) {
  struct Row {
    const char* name;
    int32_t row, key;
    int32_t fuelPit, tyreLimit, strategy;
    int32_t pitCountdown;
  };
  const Row rows[] = {
      {"fuel up", 0, kKeyRight, 31, 30, 1, 100},
      {"fuel down", 0, kKeyLeft, 29, 30, 1, 100},
      {"fuel Enter restarts only the countdown", 0, 13, 30, 30, 1, 100},
      {"tyre limit by five", 1, kKeyRight, 30, 35, 1, 100},
      {"repairs off", 2, kKeyLeft, 30, 30, 0, 100},
      {"symmetry is the pit setup's", 3, kKeyRight, 30, 30, 1, 0},
  };
  for (const Row& r : rows) {
    gConfig.pit = {50, 30, 30, 1};
    // Cleared for each row, so that 100 afterwards can only come from this row's key.
    car_->delayedPacketCountdowns[1] = 0;
    gInfoPanelPage = r.row;
    PitInstructionsKey(car_.get(), r.key);
    EXPECT_EQ(gConfig.pit.fuelPit, r.fuelPit) << r.name;
    EXPECT_EQ(gConfig.pit.tyreLimit, r.tyreLimit) << r.name;
    EXPECT_EQ(gConfig.pit.strategy, r.strategy) << r.name;
    EXPECT_EQ(car_->delayedPacketCountdowns[1], r.pitCountdown) << r.name;
  }
  // Repairs cannot be switched while a setup change is planned.
  gInfoPanelPage = 4;  // the front tyre
  PitInstructionsKey(car_.get(), kKeyLeft);
  PitInstructionsKey(car_.get(), kKeyRight);
  gInfoPanelPage = 9;  // the front wing
  PitInstructionsKey(car_.get(), kKeyRight);
  // Makes sure a change really is planned; without one the repairs check below would prove
  // nothing.
  ASSERT_TRUE(CarSetup::Differs(&car_->pitSetup, &car_->Setup()));
  EXPECT_EQ(car_->pitSetupChosen, 1);  // the next stop fits it
  gInfoPanelPage = 2;
  PitInstructionsKey(car_.get(), kKeyRight);
  // Strategy is still 1 from the last row of the loop.
  EXPECT_EQ(gConfig.pit.strategy, 1);
}

TEST_F(PitPages, LimitsOfEveryValue) {
  gConfig.pit.fuelPit = 100;
  gConfig.pit.tyreLimit = 90;
  gInfoPanelPage = 0;
  PitInstructionsKey(car_.get(), kKeyRight);
  gInfoPanelPage = 1;
  PitInstructionsKey(car_.get(), kKeyRight);
  EXPECT_EQ(gConfig.pit.fuelPit, 100);
  EXPECT_EQ(gConfig.pit.tyreLimit, 90);
  // Twenty presses of 5 would take off 100, more than the 90 there is. The value reaches 0 after
  // 18 and has to stay there.
  for (int32_t i = 0; i < 20; ++i) PitInstructionsKey(car_.get(), kKeyLeft);
  EXPECT_EQ(gConfig.pit.tyreLimit, 0);
  rec.Clear();
  PitInstructionsDraw(car_.get());
  EXPECT_NE(rec.Find("Tyre change : always"), nullptr);

  // Camber 0..90 and the brake balance 5..95, the bars 0..their limit.
  gInfoPanelPage = 5;
  // A hundred presses are more than the 90 steps of the whole range, so the value the car was
  // loaded with does not matter.
  for (int32_t i = 0; i < 100; ++i) PitInstructionsKey(car_.get(), kKeyRight);
  EXPECT_EQ(car_->pitSetup.axles[1].camberLeft, 90);
  car_->liveBrakeBalance = 94;
  gInfoPanelPage = kLiveBrakeBalance;
  LiveSettingKey(car_.get(), kKeyRight);
  // The first press goes from 94 to 95 and the second has to change nothing.
  LiveSettingKey(car_.get(), kKeyRight);
  EXPECT_EQ(car_->liveBrakeBalance, 95);
  car_->liveBrakeBalance = 6;
  LiveSettingKey(car_.get(), kKeyLeft);
  LiveSettingKey(car_.get(), kKeyLeft);
  EXPECT_EQ(car_->liveBrakeBalance, 5);
  car_->liveAntiRoll[0] = 500.0f;
  gInfoPanelPage = kLiveRearBar;
  // One step is larger than the 500 that is left, so the value has to stop at 0 and not go
  // negative.
  LiveSettingKey(car_.get(), kKeyLeft);
  EXPECT_EQ(car_->liveAntiRoll[0], 0.0f);
  float a, b, c, d, maximum;
  // The upper limit depends on the car, so it is asked for here and not written as a number.
  car_->GetWeightScaledLimits(&a, &b, &c, &d, &maximum);
  car_->liveAntiRoll[0] = maximum - 1.0f;
  LiveSettingKey(car_.get(), kKeyRight);
  EXPECT_EQ(car_->liveAntiRoll[0], maximum);
  // Countdown 0 belongs to the live settings and countdown 1 to the pit instructions.
  EXPECT_EQ(car_->delayedPacketCountdowns[0], kSettingSendFrames);
  // Any value part of the way down will do, to show that Enter starts it again from the top.
  car_->delayedPacketCountdowns[0] = 3;
  LiveSettingKey(car_.get(), 13);  // Enter restarts the countdown
  EXPECT_EQ(car_->delayedPacketCountdowns[0], kSettingSendFrames);
}

TEST_F(PitPages, RowsSkipWhatTheCarLacksAndWrap) {
  // Taking away the brake balance and ruling out the front bar leaves a single row, which the
  // arrow key has to find.
  car_->definitionFlags = (car_->definitionFlags & ~kDefLiveBrakeBalance) | kDefNoFrontAntiRoll;
  gInfoPanelPage = 2;
  LiveSettingKey(car_.get(), kKeyDown);  // only the rear bar is left
  EXPECT_EQ(gInfoPanelPage, kLiveRearBar);
  EXPECT_FALSE(LiveSettingAvailable(car_.get(), kLiveFrontBar));
  // Symmetric wheels hide the right rows; the kit formula car's wings are
  // adjustable.
  BeginPitSetup(*car_);
  car_->pitSetup.flags |= SETUP_SYMMETRIC;
  // 7, 14 and 16 are rows of the right side, which have no use while the right copies the left.
  EXPECT_FALSE(PitRowAvailable(car_.get(), 7));
  EXPECT_FALSE(PitRowAvailable(car_.get(), 14));
  EXPECT_FALSE(PitRowAvailable(car_.get(), 16));
  gInfoPanelPage = 6;
  PitInstructionsKey(car_.get(), kKeyDown);
  // Down from row 6 passes over the hidden rows 7 and 8. Row 9 is the front wing, so the answer
  // depends on whether this car's wing can be adjusted.
  EXPECT_EQ(gInfoPanelPage, PitRowAvailable(car_.get(), 9) ? 9 : 10);
  gInfoPanelPage = 0;
  PitInstructionsKey(car_.get(), kKeyUp);
  // Up from row 0 wraps to the last row on offer. Row 16 is hidden, so that is 15, or 12 when the
  // car does not offer 15.
  EXPECT_EQ(gInfoPanelPage, PitRowAvailable(car_.get(), 15) ? 15 : 12);
  gInfoPanelPage = 40;  // a row out of range is row 0
  PitInstructionsKey(car_.get(), kKeyRight);
  EXPECT_EQ(gInfoPanelPage, 0);
}

// Switching symmetry on writes the left values over the right ones on both axles: camber 30 and 60
// become 30 and 30, pressure 180 and 220 become 180 and 180. The right side's own values are lost.
TEST_F(PitPages, SymmetricToggleCopiesLeftToRight) {
  BeginPitSetup(*car_);
  car_->pitSetup.flags &= static_cast<uint8_t>(~SETUP_SYMMETRIC);
  car_->pitSetup.axles[1].camberLeft = 30;
  car_->pitSetup.axles[1].camberRight = 60;
  car_->pitSetup.axles[0].pressureLeft = 180;
  car_->pitSetup.axles[0].pressureRight = 220;
  car_->pitSetupChosen = 1;
  gInfoPanelPage = 3;
  PitInstructionsKey(car_.get(), kKeyRight);
  EXPECT_TRUE(car_->pitSetup.flags & SETUP_SYMMETRIC);
  EXPECT_EQ(car_->pitSetup.axles[1].camberRight, 30);
  EXPECT_EQ(car_->pitSetup.axles[0].pressureRight, 180);
}

TEST_F(PitPages, KeysOnlyFromTheLocalViewedCar) {
  GameSession session;
  Car other;
  session.localCar = car_.get();
  session.viewedCar = &other;
  // The session is a local of the test, so TearDown's reset of this pointer matters to whatever
  // runs next.
  gGameSession = &session;
  gInfoPanelMode = InfoPanel::kF12;
  gInfoPanelPage = 0;
  PitPagesKey(kKeyRight);
  // The local car is not the one in view, so the press is dropped and the fuel stays at 30.
  EXPECT_EQ(gConfig.pit.fuelPit, 30);
  session.viewedCar = car_.get();
  session.freeView = 1;
  // Now the right car is in view, but the free view is enough to block the keys.
  PitPagesKey(kKeyRight);
  EXPECT_EQ(gConfig.pit.fuelPit, 30);
  session.freeView = 0;
  PitPagesKey(kKeyRight);
  EXPECT_EQ(gConfig.pit.fuelPit, 31);
  gInfoPanelMode = InfoPanel::kF11;
  gInfoPanelPage = kLiveBrakeBalance;
  // Read first, because the balance depends on the loaded car; only the step of 1 is fixed.
  const uint8_t balance = car_->liveBrakeBalance;
  PitPagesKey(kKeyLeft);
  EXPECT_EQ(car_->liveBrakeBalance, balance - 1);
}

TEST_F(PitPages, PageTextsAndTheSlotRule) {
  car_->tyreShapes[1].suspensionType = 3;
  car_->tyreShapes[0].suspensionType = 2;
  BeginPitSetup(*car_);
  car_->pitSetup.flags &= static_cast<uint8_t>(~SETUP_SYMMETRIC);
  car_->pitSetup.axles[0].pressureLeft = 200;
  car_->pitSetupChosen = 1;
  // The bracket on the page shows the planned value less this one, so it is read from the car and
  // not assumed.
  const uint16_t current = car_->Setup().axles[0].pressureLeft;
  PitInstructionsDraw(car_.get());
  EXPECT_TRUE(rec.Has("CAMBER ADJUST "));  // the front: kind 3
  EXPECT_TRUE(rec.Has("CAMBER "));
  EXPECT_NE(rec.Find("LEFT"), nullptr);
  EXPECT_NE(rec.Find("RIGHT"), nullptr);
  char psi[64];
  // Pressures are held in kPa and shown in psi: 200 * 1000 / 6897.113 prints as 29.0. Had the car
  // 180 now, the bracket would read +2.9.
  std::snprintf(psi, sizeof psi, "PRESSURE %.1f psi [%+.1f psi]", 200 * 1000 / 6897.113,
                (200.0 - current) * 1000 / 6897.113);
  EXPECT_TRUE(rec.Has(psi)) << psi;
  EXPECT_NE(rec.Find("Setup changes requested"), nullptr);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_FLOAT_EQ(rec.boxes[0].x0, 0.36f);
  // The session's texts: the race length, and qualifying only when it has it.
  gRaceState.raceLength = 3;
  gRaceState.qualifyingMinutes = 0;
  rec.Clear();
  PitInstructionsDraw(car_.get());
  EXPECT_TRUE(rec.Has("race 3 laps"));
  EXPECT_EQ(rec.Find("no qualify"), nullptr);
  gRaceState.qualifyingMinutes = 5;
  rec.Clear();
  PitInstructionsDraw(car_.get());
  EXPECT_TRUE(rec.Has("qual 5 mins"));
  // Without a race slot nothing is drawn.
  gRaceState.slots[0].car = nullptr;
  rec.Clear();
  PitInstructionsDraw(car_.get());
  EXPECT_TRUE(rec.texts.empty() && rec.boxes.empty());
  // The live settings, with the handicap line.
  rec.Clear();
  CarInfoPageDraw(car_.get());
  EXPECT_NE(rec.Find("Live Settings"), nullptr);
  EXPECT_NE(rec.Find("Handicaps : NONE"), nullptr);
  char line[32];
  LiveSetupText(car_.get(), line, sizeof line);
  EXPECT_EQ(std::string(line).rfind("Brake Bal Fr ", 0), 0u);
}

TEST_F(PitPages, ThreeFuelChangesInOneSecondSendOnePacket) {
  BodyWorld bodies;
  BodyWorld* savedBodies = gBodyWorld;
  // The world is a local put in place of the global one. The old pointer is kept and goes back at
  // the end, before the local is destroyed.
  gBodyWorld = &bodies;
  RaceSlotSession session;
  Provider<SessionProvider>::Install(&session);
  ResetMultiplayerSession(1, 0);
  testsupport::TransportLog log;
  gInfoPanelPage = 0;
  // Flushes what has been queued and counts the packets of type 56 in the ring. Each packet is a
  // length byte followed by that many bytes, the type first: with length 5 at position 0 the type
  // is at 1 and the next packet at 6. A zero length or a packet running past the block ends the
  // walk.
  auto packets56 = [] {
    FlushGamePackets(1);
    int32_t n = 0;
    std::vector<uint8_t> last;
    for (const std::vector<uint8_t>& b : testsupport::OwnRingBlocks())
      for (size_t at = 0; at < b.size() && b[at] && at + 1 + b[at] <= b.size(); at += 1 + b[at])
        if (b[at + 1] == 56) ++n;
    // Emptied after each count, so a packet is counted only in the frame it was sent.
    testsupport::EmptyOwnRing();
    return n;
  };
  int32_t sent = 0, sentAt = -1;
  for (int32_t frame = 0; frame < 250; ++frame) {
    // The presses are 40 frames apart, less than the countdown of 100, so each one restarts it
    // before it can run out.
    if (frame == 0 || frame == 40 || frame == 80) PitInstructionsKey(car_.get(), kKeyRight);
    // The order follows a frame: the key first, then the countdown, then the delivery of what the
    // countdown released. The press's own frame therefore already counts as one.
    SendDelayedPackets(*car_);
    DeliverStepOutputs(gStepOutputs);
    const int32_t n = packets56();
    if (n && sentAt < 0) sentAt = frame;
    sent += n;
  }
  EXPECT_EQ(sent, 1);
  // With a countdown of 100 this is frame 179. The loop runs on to 249, long enough for a wrong
  // second packet to show up.
  EXPECT_EQ(sentAt, 80 + kSettingSendFrames - 1);  // counted down in the frames after the last change
  EXPECT_EQ(gConfig.pit.fuelPit, 33);
  // The provider and the body world point at locals of this test, so both are put back before
  // those go.
  Provider<SessionProvider>::Install(nullptr);
  gBodyWorld = savedBodies;
}

// ---------------------------------------------------------------------------
// Wheel panels and live diagrams

using Diagrams = PanelsTest;

TEST_F(Diagrams, TemperatureColourScale) {
  struct Row {
    float d;
    uint32_t colour;
  };
  // The colour follows the distance from the ideal temperature: red from 25 above, green at it,
  // blue at 25 below and black from 50 below. Beyond the ends it stays the same, and a NaN gives
  // black.
  const Row rows[] = {
      {25.0f, RgbToArgb(255, 0, 0)}, {40.0f, RgbToArgb(255, 0, 0)},  {-50.0f, RgbToArgb(0, 0, 0)},
      {-60.0f, RgbToArgb(0, 0, 0)},  {-25.0f, RgbToArgb(0, 0, 255)}, {0.0f, RgbToArgb(0, 255, 0)},
      {NAN, RgbToArgb(0, 0, 0)},
  };
  for (const Row& r : rows) EXPECT_EQ(TemperatureColour(350.0f + r.d, 350.0f), r.colour) << r.d;
  // 70 degrees Celsius held in kelvin, 343.15.
  EXPECT_FLOAT_EQ(IdealTemperature(0), 70.0f + 273.15f);
  // Kelvin in, whole degrees Celsius out, held within -99 to 999: 100 K is about -173 and 2000 K
  // about 1727, so both stop at a limit. A NaN is shown as 0.
  EXPECT_EQ(ShownTreadTemperature(100.0f), -99);
  EXPECT_EQ(ShownTreadTemperature(2000.0f), 999);
  EXPECT_EQ(ShownTreadTemperature(NAN), 0);
}

class WheelPanels : public PitPages {};

TEST_F(WheelPanels, PlacementAndLabelSides) {
  CarWheel* right = nullptr;
  CarWheel* left = nullptr;
  for (int32_t i = 0; i < 4; ++i) {
    CarWheel& w = car_->wheels[i];
    // Axle 1 is the front and a positive side is the right. Looking the wheels up this way avoids
    // relying on their order in the array.
    if (w.axle == 1 && w.side > 0) right = &w;
    if (w.axle == 1 && w.side < 0) left = &w;
  }
  ASSERT_TRUE(right && left);
  struct Row {
    int32_t dials;
    bool pedals;
    float x;
  };
  // The panels give way to what else is on the screen: the pedal bars move them in from 0.88 to
  // 0.80, and one dial moves them to 0.48. The left panel is the mirror image, hence the same
  // number negated.
  for (const Row& r : {Row{0, false, 0.88f}, Row{0, true, 0.80f}, Row{1, true, 0.48f}}) {
    const WheelPanelPlace p = WheelPanelCentre(1.0f, *right, r.dials, r.pedals);
    EXPECT_FLOAT_EQ(p.x, r.x);
    EXPECT_FLOAT_EQ(p.y, 1.0f - 0.08f - 0.18f);  // a front wheel
    EXPECT_FLOAT_EQ(WheelPanelCentre(1.0f, *left, r.dials, r.pedals).x, -r.x);
  }
  SuspensionPanel(1.0f, *right, car_->tyreShapes[1], 0, false);
  const Written* toe = rec.Find("TOE");
  ASSERT_NE(toe, nullptr);
  // The label stands outside the panel, at 0.88 + 0.06 + 0.01 = 0.95.
  EXPECT_FLOAT_EQ(toe->x, 0.88f + 0.06f + 0.01f);
  rec.Clear();
  SuspensionPanel(1.0f, *left, car_->tyreShapes[1], 0, false);
  toe = rec.Find("TOE");
  ASSERT_NE(toe, nullptr);
  // On the left the text is anchored by its right end at -0.95, so it grows away from the panel.
  EXPECT_EQ(toe->kind, HudTextKind::kRight);
  EXPECT_FLOAT_EQ(toe->x, -0.88f - 0.06f - 0.01f);
}

// Drawing changes the wheel: the panel shows fresh damage in yellow and moves it on to the
// received state itself. Drawing the same wheel twice in one frame would therefore lose the
// yellow.
TEST_F(WheelPanels, JustDamagedIsYellowInExactlyOneFrame) {
  CarWheel& w = car_->wheels[0];
  w.damage[kDamageToe] = kDamageHere;
  auto yellow = [this] {
    int32_t n = 0;
    // The comparison adds 1 for each yellow rectangle and 0 for the others.
    for (const Bar& b : rec.rects) n += b.colour == RgbToArgb(255, 255, 0);
    return n;
  };
  SuspensionPanel(1.0f, w, car_->tyreShapes[w.axle], 0, false);
  EXPECT_EQ(yellow(), 1);
  EXPECT_EQ(w.damage[kDamageToe], kDamageReceived);
  rec.Clear();
  SuspensionPanel(1.0f, w, car_->tyreShapes[w.axle], 0, false);
  EXPECT_EQ(yellow(), 0);
}

TEST_F(WheelPanels, ColdTreadShowsMinus99AndRemoteCarsNoTemperatures) {
  CarWheel& w = car_->wheels[0];
  // 0 K is about -273 degrees Celsius, well under the -99 at which the shown value stops.
  for (TreadSegment& s : w.tread)
    for (TreadZone& z : s.zones) z.heat = 0.0f;  // 0 K
  TyrePanel(1.0f, w, car_->tyreShapes[w.axle], 0, false, false);
  int32_t cold = 0;
  for (const Written& t : rec.texts) cold += t.text == "-99";
  // One reading for each of the three numbers the panel writes across the tread.
  EXPECT_EQ(cold, 3);
  rec.Clear();
  // The last argument marks a remote car, for which the numbers are left out.
  TyrePanel(1.0f, w, car_->tyreShapes[w.axle], 0, false, true);
  EXPECT_TRUE(rec.texts.empty());
  EXPECT_FALSE(rec.quads.empty());  // the cross-section stays
}

TEST_F(WheelPanels, LiveGeometryTrackLineFloorAndTheLiveWheelUntouched) {
  // A copy taken before drawing, since the page works out wheel positions and must not write them
  // into the car being driven.
  const CarWheel before = car_->wheels[0];
  DrawLiveGeometry(car_.get(), 1, 0.05f, -0.95f, 0.9f, 0.68f);
  EXPECT_TRUE(rec.Has("Track : "));
  EXPECT_TRUE(rec.Has("FRONT : "));
  // Compared byte by byte, so even a change too small to see would fail.
  EXPECT_EQ(std::memcmp(&before.hub, &car_->wheels[0].hub, sizeof before.hub), 0);
  EXPECT_EQ(before.travel, car_->wheels[0].travel);
  // A front fork: one wheel, no track line.
  TyreShape& front = car_->tyreShapes[1];
  // Kept so that the wheel can go back; the checks that follow need the axle whole again.
  CarWheel* right = front.rightWheel;
  front.rightWheel = nullptr;
  rec.Clear();
  DrawLiveGeometry(car_.get(), 1, 0.05f, -0.95f, 0.9f, 0.68f);
  EXPECT_FALSE(rec.Has("Track : "));
  front.rightWheel = right;
  // Below 0.5 m the track is drawn at the scale of 0.5 m.
  auto firstX = [this](float track) {
    car_->tyreShapes[1].trackWidth = track;
    rec.Clear();
    DrawLiveGeometry(car_.get(), 1, 0.05f, -0.95f, 0.9f, 0.68f);
    return rec.quads.empty() ? 0.0f : rec.quads[0].corners[0].x;
  };
  EXPECT_FLOAT_EQ(firstX(0.3f), firstX(0.5f));
  EXPECT_NE(firstX(0.5f), firstX(1.0f));
}

// ---------------------------------------------------------------------------
// The overlay's decisions

TEST_F(WheelPanels, MapSideAndTint) {
  TrackWorld world;
  // A local of this test; TearDown clears the pointer.
  gTrackWorld = &world;
  gInterfaceColours.smallMapLight = {200, 200, 200, 0};
  gInterfaceColours.smallMapDark = {20, 20, 20, 0};
  struct Row {
    const char* name;
    int32_t showMap, startLights;
    bool resultsShow;
    // 0 for no map, 1 for the left and 2 for the right.
    int32_t side;
  };
  gRaceStartFrame = 600;
  // Frame 10 comes before the start at frame 600, so the start lights still claim their side and
  // hide a map placed there.
  gRaceState.raceFrame = 10;
  gRaceState.raceLength = 5;
  gSessionPhase = SessionPhase::kRace;
  const Row rows[] = {
      {"right", 2, 0, false, 2},
      {"right under the results", 2, 0, true, 0},
      {"left under the results", 1, 0, true, 1},
      {"on the start lights' side", 1, 1, false, 0},
      {"beside the start lights", 2, 1, false, 2},
      {"off", 0, 0, false, 0},
  };
  for (const Row& r : rows) {
    gConfig.showMap = r.showMap;
    gConfig.startLights = r.startLights;
    EXPECT_EQ(SmallMapSide(r.resultsShow), r.side) << r.name;
  }
  // The light tint goes with the outside cameras and with the driver's view under a roof; an open
  // roof turns the driver's view dark. A custom view depends on its place: 4 is light and 2 is
  // dark.
  struct Tint {
    ViewMode mode;
    int32_t place;
    uint8_t openRoof;
    bool light;
  };
  const Tint tints[] = {
      {ViewMode::kFollow, 0, 0, false}, {ViewMode::kHeli, 0, 0, true},   {ViewMode::kTrackCamera, 0, 1, true},
      {ViewMode::kDriver, 0, 0, true},  {ViewMode::kDriver, 0, 1, false}, {ViewMode::kCustom, 4, 0, true},
      {ViewMode::kCustom, 2, 0, false},
  };
  for (const Tint& t : tints) {
    gViewMode = t.mode;
    car_->openRoof = t.openRoof;
    EXPECT_EQ(SmallMapTint(*car_, t.place), t.light ? RgbToArgb(200, 200, 200) : RgbToArgb(20, 20, 20))
        << static_cast<int>(t.mode) << " " << t.place;
  }
  // TearDown does not touch these two, so they are put back here or the next test would start
  // inside a race.
  gSessionPhase = SessionPhase::kOutsideRace;
  gRaceStartFrame = 0;
}

TEST_F(WheelPanels, PositionListMovesForTheDialsAndPedals) {
  Car other;
  gRaceState.slots[1].car = &other;
  std::strcpy(gRaceState.slots[1].info.name, "Other");
  std::strcpy(gRaceState.slots[0].info.name, "Own");
  gRaceState.slotCount = 2;
  gRaceState.orderCount = 2;
  gRaceState.order[0] = 0;
  gRaceState.order[1] = 1;
  gConfig.screenFlags = 0x1000 | 0x20000;
  struct Row {
    int32_t dials;
    bool pedals;
    float bottom, right;
  };
  for (const Row& r : {Row{0, false, 1.0f, 1.0f}, Row{1, false, 0.5f, 1.0f}, Row{2, true, 0.8f, 0.92f}}) {
    rec.Clear();
    DrawPositionList(car_.get(), r.dials, r.pedals);
    const Written* own = rec.Find("Own");
    const Written* last = rec.Find("Other");
    ASSERT_TRUE(own && last);
    EXPECT_FLOAT_EQ(last->y, r.bottom - 0.04f) << r.dials;
    EXPECT_FLOAT_EQ(own->x, r.right - 0.15f) << r.dials;
  }
  // The second car is a local, so its slot is emptied as soon as the list has been checked.
  gRaceState.slots[1].car = nullptr;
  // The pedal bars: with the controls page open, else not in an outside view.
  GameSession session;
  gGameSession = &session;
  session.interfaceShown = 1;
  gConfig.screenFlags = 0x80;
  gViewMode = ViewMode::kDriver;
  EXPECT_TRUE(PedalBarsShown());
  gViewMode = ViewMode::kHeli;
  EXPECT_FALSE(PedalBarsShown());
  // The open controls page wins over the view, so the bars come back although the view is still
  // the outside one.
  gOptionsPage = OptionsPage::kControls;
  EXPECT_TRUE(PedalBarsShown());
}

TEST_F(WheelPanels, InCarPagesByKeyAndNotOverASinglePlayerReplay) {
  GameSession session;
  gGameSession = &session;
  gInfoPanelMode = InfoPanel::kF9;
  // Above the 0.15 at which the clutch bar appears in red.
  car_->engine.clutchHeat = 0.5f;
  DrawInCarPage(car_.get(), 0, false);
  EXPECT_EQ(rec.boxes.size(), 4u);  // the four wheel panels
  bool red = false;
  for (const Bar& b : rec.rects) red = red || b.colour == RgbToArgb(255, 0, 0);
  EXPECT_TRUE(red);  // the clutch bar above 0.15
  for (InfoPanel page : {InfoPanel::kF11, InfoPanel::kF12}) {
    gInfoPanelMode = page;
    rec.Clear();
    DrawInCarPage(car_.get(), 0, false);
    EXPECT_FALSE(rec.boxes.empty());
    gGameMode = GameMode::kReplay;
    // The first drawing left boxes behind; without clearing them the replay check could not see
    // that nothing was added.
    rec.Clear();
    DrawInCarPage(car_.get(), 0, false);
    EXPECT_TRUE(rec.boxes.empty() && rec.texts.empty());
    gMprPlaying = 1;  // a multiplayer replay shows them
    // No Clear is needed here, as the recorder has just been shown to be empty.
    DrawInCarPage(car_.get(), 0, false);
    EXPECT_FALSE(rec.boxes.empty());
    // Both values go back so that the second page starts from the same state as the first.
    gMprPlaying = 0;
    gGameMode = GameMode::kFrontEnd;
  }
  // The boxes move in with the HUD dials.
  gInfoPanelMode = InfoPanel::kF10;
  rec.Clear();
  DrawInCarBoxes(car_.get(), 1, false);
  ASSERT_FALSE(rec.rects.empty());
  // One dial puts the panel's centre at 0.48, as in the placement test, and the box ends 0.14 to
  // the left of it, at 0.34.
  EXPECT_FLOAT_EQ(rec.rects[0].x1, 0.48f - 0.14f);
}

}  // namespace
