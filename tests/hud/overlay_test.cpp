// The in-race overlay drawn on a recorder of its draw calls.
#include "hud/overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textutil.h"
#include "gfx/colour.h"
#include "gfx/frame.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "services/session.h"
#include "ui/font.h"
#include "ui/msglines.h"
#include "ui/screen.h"
#include "net/connections.h"
#include "net/network.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

// Checks the in-race overlay through its draw calls instead of its pixels. The fixture puts the
// global race, HUD and network state into a plain five-lap race, installs a recorder as the
// canvas, and each test then changes a few globals, calls a draw function and looks up texts,
// colours and positions in the recorder. The state is shared by the whole program: what SetUp does
// not reset, a test has to put back itself. The recorder keeps adding until its lists are cleared,
// so repeated draws need a clear in between.
struct Drawn {
  HudTextKind kind;
  std::string text;
  float x, y, w, h;
  uint32_t colour;
  int32_t page;
};

// Keeps texts in full but just the number of rectangles and the colours of circles, which is all
// the start-light test needs. Find and FindText return the first match in draw order, or null.
// Their pointers lead into the vector, so they are dead after the next draw or clear.
class Recorder : public HudCanvas {
 public:
  std::vector<Drawn> texts;
  int32_t rects = 0;
  std::vector<uint32_t> circles;
  float Measure(const char* text, float width, int32_t) override {
    // Every character is as wide as the next, so a test can work out a text's width as its length
    // times w, as the long-name check in the position list does.
    return static_cast<float>(std::strlen(text)) * width;
  }
  void Text(HudTextKind kind, const char* text, float x, float y, float w, float h, uint32_t argb,
            int32_t page) override {
    // The text is copied into a std::string, so the caller may reuse its buffer straight away.
    texts.push_back({kind, text, x, y, w, h, argb, page});
  }
  void Rect(float, float, float, float, uint32_t) override { ++rects; }
  void Circle(int32_t, float, float, float, uint32_t argb) override { circles.push_back(argb); }
  void Begin() override {}
  void End() override {}
  const Drawn* Find(HudTextKind kind) const {
    for (const Drawn& d : texts)
      if (d.kind == kind) return &d;
    return nullptr;
  }
  const Drawn* FindText(const std::string& t) const {
    // The whole text has to match. Texts in raised digit glyphs don't match their readable form;
    // those go through Plain first.
    for (const Drawn& d : texts)
      if (d.text == t) return &d;
    return nullptr;
  }
};

// Undoes the digit glyphs' raise of 112.
std::string Plain(const std::string& s) {
  std::string out = s;
  // The unsigned step matters for raised digits: '0' arrives as 160, which a signed char holds as
  // a negative number, and leaves as 48.
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) - 112);
  return out;
}

// The network's answer the overlay reads: a passed game vote.
class FakeNetwork : public NullNetwork {
 public:
  // The countdown is in hundredths of a second and the overlay shows countdown / 100 + 1: 99 gives
  // 1, 100 gives 2 and 250 gives 3. Kind 1 ends the race, 2 restarts or starts it, 3 goes to
  // qualifying. With both at zero no vote is shown.
  int32_t voteKind = 0, voteCountdown = 0;
  int32_t GameVoteCountdown(int32_t* kind) override {
    *kind = voteKind;
    // The kind goes out through the pointer and the countdown as the result, so both come from the
    // same call.
    return voteCountdown;
  }
};
// A global, because the table rows below use lambdas without captures, which can reach globals and
// their own argument but no locals.
FakeNetwork gFakeNetwork;

// Owns the recorder, the session and the car that the globals point to while a test runs. The
// members are public because the row lambdas reach them through a plain OverlayTest reference,
// which protected access would not allow from a derived test class.
class OverlayTest : public ::testing::Test {
 public:
  Recorder rec;
  GameSession session;
  Car car;
  // Also called in the middle of tests to start again from the plain race, so it has to stay
  // repeatable. It resets globals only: the members rec, session and car keep what the test did to
  // them.
  void SetUp() override {
    ResetTexts();
    SetHudCanvas(&rec);
    gGameSession = &session;
    // The whole state is replaced first; the fields after it are the differences from the default
    // that the overlay needs for a running race.
    gRaceState = RaceState();
    gRaceState.created = 1;
    // Zero here would bring up "car error" ahead of most messages, as the row of that name shows.
    gRaceState.carsPending = 1;
    gRaceState.aiSkill = 0;
    gRaceState.raceLength = 5;
    gRaceState.slotCount = 1;
    gRaceState.slots[0].car = &car;
    std::strcpy(gRaceState.slots[0].info.name, "Alice");
    gConfig.showFps = 0;
    gConfig.splitText = 0x00FFFFFFu;
    gConfig.editorOptions = 0;
    gConfig.screenFlags = 0;
    gConfig.startLights = 1;
    gExitState = ExitState::kRunning;
    gPaused = 0;
    gSessionPhase = SessionPhase::kRace;
    gOptionsPage = OptionsPage::kNone;
    gLessonStage = LessonStage::kNone;
    gShowResults = ResultsDisplay::kAuto;
    gMessageTop = -1.0f;
    gHudActive = 0;
    // Late enough for the opening session line to be gone; the row that wants this line sets 1000
    // instead.
    gGameClock.gameTimeMs = 10000;
    // Drops the vote a previous test or table row left in the fake, which would otherwise outrank
    // nearly every other message.
    gFakeNetwork = FakeNetwork();
    Provider<NetworkProvider>::Install(&gFakeNetwork);
    // An undefined start point means no autocross layout; tests for the autocross rules set
    // defined to 1.
    gLayoutStart = LayoutStartPoint();
    gTrackWorld = nullptr;
    gCtrlDown = gShiftDown = 0;
    gMultiplayerOn = 0;
    ProgramHud().ResetHud();
    // Set after ResetHud, so the top line starts with no time left and no text whatever the reset
    // leaves there.
    gHud.messageTimer = 0;
    gHud.messageLine[0] = gHud.pendingLine[0] = 0;
  }
  void TearDown() override {
    // The car is a member of the fixture and dies with it, so the global slots must let go of it
    // here.
    gRaceState.slots[0].car = nullptr;
    gRaceState = RaceState();
    gGameSession = nullptr;
    gTrackWorld = nullptr;
    gLayoutStart = LayoutStartPoint();
    gCtrlDown = gShiftDown = 0;
    gMultiplayerOn = 0;
    Provider<NetworkProvider>::Install(nullptr);
    // The recorder goes away with the fixture too; the canvas is taken off last, after the state
    // has been cleared.
    SetHudCanvas(nullptr);
  }
  // Draws the centre message afresh, without a child screen, and returns the main line. An empty
  // string means that no main line was drawn.
  std::string CentreText() {
    rec.texts.clear();
    DrawCentreMessage(&car, false);
    const Drawn* d = rec.Find(HudTextKind::kCentred);
    return d ? d->text : std::string();
  }
};

// Walks the priority list of the centre message, one row per rule. Several rows also set the state
// of a lower rule to show that it loses: the exit row has a vote running, the first vote row a
// pending action, the pit row a host message.
TEST_F(OverlayTest, CentreMessageRulesInOrder) {
  // Each row sets the state that makes its rule win over the ones after it
  // (colour 0: the central text colour).
  struct Row {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture; they get the fixture as
    // their argument.
    void (*set)(OverlayTest& t);
    const char* text;
    // Null means that no lower line may be drawn; the loop compares with an empty string then.
    const char* lower;
    uint32_t colour = 0;
  };
  // Static storage lets the lambdas use it without a capture. It is never deleted, so gTrackWorld
  // can't be left pointing to a destroyed world.
  static TrackWorld& world = *new TrackWorld();  // one for every row
  // A row's place in the table has no effect on the drawing; the order just follows the rules from
  // strongest to weakest for the reader.
  const Row rows[] = {
      {"exit", [](OverlayTest&) { gExitState = ExitState::kRequested; gFakeNetwork.voteKind = 1; gFakeNetwork.voteCountdown = 10; },
       "exiting...", nullptr},
      {"vote to end", [](OverlayTest&) { gFakeNetwork.voteKind = 1; gFakeNetwork.voteCountdown = 250;
         // 250 / 100 + 1 = 3. The pending action would show a text of its own, but the vote comes
         // first.
         gHud.pendingAction = 1; }, "Race ENDS : 3", nullptr},
      {"vote to restart a race", [](OverlayTest&) { gFakeNetwork.voteKind = 2; gFakeNetwork.voteCountdown = 99; },
       "Race RESTARTS : 1", nullptr},
      {"vote to start from practice",
       [](OverlayTest&) { gRaceState.raceLength = 0; gFakeNetwork.voteKind = 2; gFakeNetwork.voteCountdown = 100; },
       "Race STARTS : 2", nullptr},
      {"vote to qualify again",
       [](OverlayTest&) { gSessionPhase = SessionPhase::kQualifying; gFakeNetwork.voteKind = 3; gFakeNetwork.voteCountdown = 450; },
       "Qualifying RESTARTS : 5", nullptr},
      {"vote to qualify", [](OverlayTest&) { gFakeNetwork.voteKind = 3; gFakeNetwork.voteCountdown = 1; },
       "Qualifying STARTS : 1", nullptr},
      {"pending action", [](OverlayTest&) { gHud.pendingAction = 4; }, "restart", nullptr},
      {"unknown action", [](OverlayTest&) { gHud.pendingAction = 9; }, "OK", nullptr},
      {"replay out of sync", [](OverlayTest&) { gHud.replayOutOfSync = 1; gGameClock.gameTimeMs = 0x400; },
       "replay OOS error", nullptr},
      {"paused", [](OverlayTest&) { gPaused = 1; gGameClock.gameTimeMs = 0x400; }, "paused", nullptr},
      {"car error", [](OverlayTest&) { gRaceState.carsPending = 0; }, "car error", nullptr},
      {"wrong-way warning",
       [](OverlayTest& t) {
         // Differs from the next row in the third byte alone: 0 gives the bare warning, 2 adds " -
         // BAN". With just the first byte set, a later row gets no warning and falls through to
         // "RETIRED". The retired mark set here shows that the warning wins over it.
         const uint8_t notice[4] = {68, 7, 0, 2};
         std::memcpy(t.car.race.wrongWayDisplay, notice, 4);
         t.car.race.retired = 1;
       },
       "WARNING : WRONG WAY", nullptr, RgbToArgb(255, 0, 0)},
      {"wrong-way warning with its action",
       [](OverlayTest& t) {
         const uint8_t notice[4] = {68, 7, 2, 2};
         std::memcpy(t.car.race.wrongWayDisplay, notice, 4);
       },
       "WARNING : WRONG WAY - BAN", nullptr, RgbToArgb(255, 0, 0)},
      {"no notice for the car yet", [](OverlayTest& t) { t.car.race.wrongWayDisplay[0] = 68; t.car.race.retired = 1; },
       "RETIRED", nullptr},
      {"centre message", [](OverlayTest&) { ProgramHud().SetCentreMessage("Brake now"); }, "Brake now", nullptr},
      {"yellow flag", [](OverlayTest&) { SetFlagHold(kYellowHold, 100); }, "YELLOW FLAG", nullptr,
       RgbToArgb(255, 255, 120)},
      {"blue flag held", [](OverlayTest&) { SetFlagHold(kBlueHold, 5); }, "BLUE FLAG", nullptr, RgbToArgb(80, 80, 255)},
      {"blue-flag mark", [](OverlayTest& t) { t.car.race.flagMask = kRaceFlagBlue; }, "BLUE FLAG", nullptr},
      {"pit work",
       [](OverlayTest& t) {
         // The time counts from restStartStep in hundredths and is cut, not rounded: (1599 - 300)
         // / 100 = 12. The phase picks the lower line, here the left front tyre. The host message
         // is set as well and must lose.
         t.car.race.pitPhase = 5;
         t.car.race.pitLaneState = 2;
         t.car.stepCounter = 1599;
         t.car.race.restStartStep = 300;
         t.car.displayMessage[0] = 'x';
       },
       "PIT STOP : 12", "LEFT FRONT TYRE CHANGE"},
      {"pit body repair",
       [](OverlayTest& t) { t.car.race.pitPhase = 15; t.car.race.pitLaneState = 2; }, "PIT STOP : 0",
       "MAJOR DAMAGE"},
      {"pit refuelling", [](OverlayTest& t) { t.car.race.pitPhase = 17; t.car.race.pitLaneState = 2; },
       "PIT STOP : 0", "REFUELLING"},
      {"drive-through served",
       [](OverlayTest& t) {
         // No rest start is set, so the time counts from step 0: 2500 / 100 = 25. With penalty 2
         // the stop is marked as one without work.
         t.car.race.pitPhase = 1;
         t.car.race.pitLaneState = 4;
         t.car.race.penalty = 2;
         t.car.stepCounter = 2500;
       },
       "PIT STOP [no work] : 25", nullptr},
      {"stop-go served early",
       [](OverlayTest& t) {
         // One step short of ten seconds: 999 / 100 = 9, so the penalty is still being served. The
         // next row adds that step and turns to "finished".
         t.car.race.pitPhase = 1;
         t.car.race.pitLaneState = 4;
         t.car.race.penalty = 4;
         t.car.stepCounter = 999;
       },
       "PIT STOP [penalty] : 9", nullptr},
      {"stop-go served in full",
       [](OverlayTest& t) {
         // 1000 steps are exactly 10 s, the first count at which the stop-go is done.
         t.car.race.pitPhase = 1;
         t.car.race.pitLaneState = 4;
         t.car.race.penalty = 4;
         t.car.stepCounter = 1000;
       },
       "PIT STOP [finished] : 10", nullptr},
      {"a remote car's stop", [](OverlayTest& t) { t.car.remote = 1; t.car.race.pitMark = 1; t.car.race.pitPhase = 3; },
       "PIT STOP", nullptr},
      {"a remote car without its mark",
       [](OverlayTest& t) {
         // For a remote car the pit phase alone is not enough; without pitMark the rule is passed
         // over and the host's message shows.
         t.car.remote = 1;
         t.car.race.pitPhase = 3;
         std::strcpy(t.car.displayMessage, "Slow down");
       },
       "Slow down", nullptr},
      {"wrong way", [](OverlayTest& t) { t.car.race.wrongWaySteps = 201; }, "WRONG WAY", nullptr},
      {"drive-through", [](OverlayTest& t) { t.car.race.penalty = 1; t.car.race.penaltyReason = 3; },
       "DRIVE-THROUGH PENALTY", "FALSE START"},
      {"stop-go", [](OverlayTest& t) { t.car.race.penalty = 4; t.car.race.penaltyReason = 4; }, "STOP-GO PENALTY",
       "SPEEDING IN THE PIT LANE"},
      {"45 s", [](OverlayTest& t) { t.car.race.penalty = 6; }, "45 SECOND TIME PENALTY", nullptr},
      {"checkpoint text",
       [](OverlayTest& t) {
         // This flag switches the text on. The time is in hundredths: 8345 is 83.45 s, so 1:23.45.
         gConfig.screenFlags = 0x8000;
         t.car.race.lapTimeHold = 50;
         t.car.race.lapDone = 1;
         t.car.race.lastTime = 8345;
       },
       "lap time 1:23.45", nullptr},
      {"session line", [](OverlayTest&) { gGameClock.gameTimeMs = 1000; }, " : 5 laps (NEWBIE)", nullptr},
      {"nothing after the start", [](OverlayTest&) {}, "", nullptr},
      // Autocross: 3000 ms of session line, then the count to the car's start.
      {"autocross session line",
       [](OverlayTest&) { gLayoutStart.defined = 1; world.worldClock = 2999; world.startLightState = 1;
         // The last millisecond of the session line. The lights are already at state 1, but the
         // line still wins; the next row is one millisecond later and shows the lights.
         gTrackWorld = &world; }, "unknown : 5 laps (NEWBIE)", nullptr},
      {"autocross lights",
       [](OverlayTest&) { gLayoutStart.defined = 1; world.worldClock = 3000; world.startLightState = 1;
         // 3000 is the first clock value at which the lights replace the session line.
         gTrackWorld = &world; }, "Ready : 3", nullptr},
      {"autocross own start",
       [](OverlayTest& t) {
         // With the lights at state 4 the car's own start step counts. 250 steps are left, and 250
         // / 100 + 1 = 3, the same form as the vote countdown.
         gLayoutStart.defined = 1; world.worldClock = 9000; world.startLightState = 4; gTrackWorld = &world;
         t.car.stepCounter = 1000;
         t.car.race.raceStartStep = 1250;
       }, "Ready : 3", nullptr},
      {"autocross go",
       [](OverlayTest& t) {
         gLayoutStart.defined = 1; world.worldClock = 9000; world.startLightState = 4; gTrackWorld = &world;
         // 199 steps after the car's start at 1250, the last step on which "GO" shows.
         t.car.stepCounter = 1449;
         t.car.race.raceStartStep = 1250;
       }, "GO", nullptr, RgbToArgb(0, 240, 0)},
      {"autocross after go",
       [](OverlayTest& t) {
         gLayoutStart.defined = 1; world.worldClock = 9000; world.startLightState = 4; gTrackWorld = &world;
         // 200 steps after the start: the message is gone and nothing takes its place.
         t.car.stepCounter = 1450;
         t.car.race.raceStartStep = 1250;
       }, "", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Brings the globals back to the plain race, so a row sees nothing of the one before it.
    SetUp();
    row.set(*this);
    rec.texts.clear();
    DrawCentreMessage(&car, false);
    const Drawn* d = rec.Find(HudTextKind::kCentred);
    // No text and an empty expectation count as equal, so the rows with "" pass when nothing is
    // drawn.
    EXPECT_EQ(d ? d->text : std::string(), row.text);
    const Drawn* lower = rec.Find(HudTextKind::kCentredLower);
    EXPECT_EQ(lower ? lower->text : std::string(), row.lower ? row.lower : "");
    if (d) {
      // The main line has one letter size whichever rule wins.
      EXPECT_FLOAT_EQ(d->w, 0.0625f);
      EXPECT_FLOAT_EQ(d->h, 0.125f);
      if (row.colour) {
        EXPECT_EQ(d->colour, row.colour);
      }
    }
    // SetUp leaves the car alone, so the fields the rows touch are cleared here. A leftover
    // penalty or host message would win in later rows.
    car.race = CarRaceState();
    car.remote = 0;
    car.stepCounter = 0;
    car.displayMessage[0] = 0;
    gTrackWorld = nullptr;
  }
}

TEST_F(OverlayTest, HostMessageIsReadUpToItsFieldAndDrawnInCodePageZero) {
  std::memset(car.displayMessage, 'm', sizeof car.displayMessage);  // no zero in the 64 bytes
  // A page other than 0, so the check below can tell the fixed page from the current one.
  gCodePageIndex = 3;
  rec.texts.clear();
  DrawCentreMessage(&car, false);
  const Drawn* d = rec.Find(HudTextKind::kCentred);
  ASSERT_NE(d, nullptr);
  // 63 of the 64 bytes are drawn; the last place is kept for the terminator even when the field
  // has none.
  EXPECT_EQ(d->text, std::string(63, 'm'));
  EXPECT_EQ(d->page, 0);
  car.displayMessage[0] = 0;
  gCodePageIndex = 0;
}

// A slow car counts when it is 1 to 30 nodes ahead of the viewed car and the viewed car is above
// its flag speed. Distances wrap at the path's 100 nodes.
TEST_F(OverlayTest, YellowFlagFromASlowCarOneToThirtyNodesAhead) {
  TrackPath path;
  path.nodes.resize(100);
  // The lower of this value and the car's top speed estimate goes into the flag speed, so 40 is
  // what counts against 60.
  for (PathNode& n : path.nodes) n.step = 40;
  TrackWorld world;
  world.aiPath = &path;
  world.worldClock = 10000;  // past the start phase
  gTrackWorld = &world;
  Car slow;
  gRaceState.slotCount = 2;
  gRaceState.slots[1].car = &slow;
  slow.race.flagMask = kRaceFlagSlow;
  car.topSpeedEstimate = 60.0f;  // flag speed min(60, 40) / 2 = 20 m/s
  car.speed = 25.0f;
  // Near the end of the path, so that the rows reach over the wrap: node 20 is 20 + 100 - 90 = 30
  // ahead, node 21 is 31.
  car.pathNode = 90;
  struct Row {
    int32_t slowNode;
    float speed;
    bool flag;
  };
  const Row rows[] = {
      {91, 25.0f, true},   // 1 ahead
      {20, 25.0f, true},   // 30 ahead across the wrap
      {90, 25.0f, false},  // the same node
      {21, 25.0f, false},  // 31 ahead
      {85, 25.0f, false},  // behind
      {95, 20.0f, false},  // the viewed car not above its flag speed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slowNode);
    // A row that raises the flag leaves a hold of 100, which would show the flag in the next row
    // whatever its positions are.
    SetFlagHold(kYellowHold, 0);
    slow.pathNode = row.slowNode;
    car.speed = row.speed;
    // The draw itself tests the condition and sets the hold, so this must come before the hold is
    // read.
    EXPECT_EQ(CentreText(), row.flag ? "YELLOW FLAG" : "");
    EXPECT_EQ(FlagHold(kYellowHold), row.flag ? 100 : 0);
  }
  // The hold outlives the condition and runs out with the physics frames.
  slow.pathNode = 91;
  car.speed = 25.0f;
  CentreText();
  // With the condition gone the following draws can't refill the hold, so what they show is its
  // remainder.
  slow.race.flagMask = 0;
  // The hold drops by one a frame: 100 - 99 = 1 still shows the flag, and one more frame ends it.
  for (int32_t i = 0; i < 99; ++i) session.EndPhysicsFrame();
  EXPECT_EQ(CentreText(), "YELLOW FLAG");
  session.EndPhysicsFrame();
  EXPECT_EQ(CentreText(), "");
  // The second car, the path and the world are locals, gone before TearDown runs, so the pointers
  // to them are cleared here.
  gRaceState.slots[1].car = nullptr;
  world.aiPath = nullptr;
  gTrackWorld = nullptr;
}

TEST_F(OverlayTest, CentreMessageColoursAndHiding) {
  // A hold of 1 is enough to show the flag, without a slow car.
  SetFlagHold(kYellowHold, 1);
  rec.texts.clear();
  DrawCentreMessage(&car, false);
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts[0].colour, RgbToArgb(255, 255, 120));
  // A child screen keeps the main line but drops the lower one.
  SetUp();
  // This penalty with a reason normally draws two lines, so a missing lower line below is due to
  // the child screen.
  car.race.penalty = 3;
  car.race.penaltyReason = 1;
  rec.texts.clear();
  DrawCentreMessage(&car, true);
  EXPECT_NE(rec.Find(HudTextKind::kCentred), nullptr);
  EXPECT_EQ(rec.Find(HudTextKind::kCentredLower), nullptr);
  // An open options page or the hidden 2-D display draws nothing.
  gOptionsPage = OptionsPage::kView;
  EXPECT_EQ(CentreText(), "");
  gOptionsPage = OptionsPage::kNone;
  // The session is a member that SetUp does not touch, so this stays 0 to the end of the test.
  session.interfaceShown = 0;
  EXPECT_EQ(CentreText(), "");
  gConfig.editorOptions = 0x8000;  // flags and messages still shown
  EXPECT_EQ(CentreText(), "STOP-GO PENALTY");
  // Without a viewed car.
  rec.texts.clear();
  // The display is still hidden and the flag set above still lets messages through, so this line
  // depends on both.
  DrawCentreMessage(nullptr, false);
  ASSERT_NE(rec.Find(HudTextKind::kCentred), nullptr);
  EXPECT_EQ(rec.Find(HudTextKind::kCentred)->text, "no cars in race");
}

// A plain test without the fixture: nothing is drawn, and the globals it changes are put back at
// its end.
TEST(HudText, CutsWithoutSplittingAColourMark) {
  char out[8];
  // Room for seven characters and the terminator. The first seven are "abcdef^", and a caret cut
  // off from its digit would be left at the end, so it is dropped as well and six remain.
  CopyHudText(out, sizeof out, "abcdef^3xyz");  // the caret would be the last character kept
  EXPECT_STREQ(out, "abcdef");
  // Here the seven characters end in a complete "^^", so nothing more has to be dropped.
  CopyHudText(out, sizeof out, "abcde^^z");  // an escaped caret pair is whole
  EXPECT_STREQ(out, "abcde^^");
  CopyHudText(out, sizeof out, "short");
  EXPECT_STREQ(out, "short");
  // A null source gives an empty string instead of being read.
  CopyHudText(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
  // The fields hold 79 and 63 characters.
  gHudActive = 1;
  const std::string longText(200, 'x');
  ProgramHud().SetMessageLine(longText.c_str(), 0);
  EXPECT_EQ(std::strlen(gHud.messageLine), 79u);
  ProgramHud().SetCentreMessage(longText.c_str());
  EXPECT_EQ(std::strlen(gHud.centreMessage), 63u);
  // An empty message clears the one before it.
  ProgramHud().SetCentreMessage("");
  EXPECT_EQ(gHud.centreMessage[0], 0);
  gHudActive = 0;
}

// Follows the top line's timer by hand: frameTimes[0] is the length of the frame in milliseconds
// and is taken off once per draw.
TEST_F(OverlayTest, MessageLineLivesOnTheTopLine) {
  gHudActive = 1;
  ProgramHud().SetMessageLine("first", 0);
  EXPECT_EQ(gHud.messageTimer, 4000);
  session.frameTimes[0] = 3000;
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  // 4000 - 3000 = 1000 ms are left after the draw.
  EXPECT_EQ(gHud.messageTimer, 1000);
  ASSERT_NE(rec.FindText("first"), nullptr);
  EXPECT_FLOAT_EQ(rec.FindText("first")->x, -0.98f);
  // The line moves the start of the messages below it down by 0.08, from -1.0 to -0.92.
  EXPECT_FLOAT_EQ(gMessageTop, -0.92f);
  // A second line restarts the 4000 ms.
  ProgramHud().SetMessageLine("second", 0);
  EXPECT_EQ(gHud.messageTimer, 4000);
  EXPECT_STREQ(gHud.messageLine, "second");
  // A pending line follows once it expires.
  std::strcpy(gHud.pendingLine, "later");
  // 4000 - 3999 leaves 1 ms, which already counts as expired: the pending line takes over in the
  // same draw with a fresh 4000 ms.
  session.frameTimes[0] = 3999;
  // The draw before moved this down, so it is put back as for a new frame.
  gMessageTop = -1.0f;
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  EXPECT_STREQ(gHud.messageLine, "later");
  EXPECT_EQ(gHud.messageTimer, 4000);
  gHudActive = 0;
}

TEST_F(OverlayTest, TopLineWithoutFpsOrLineDrawsNothing) {
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  EXPECT_FLOAT_EQ(gMessageTop, -1.0f);
  // The draw turned this on by itself; SetUp had set it to 0.
  EXPECT_EQ(gHudActive, 1);  // the line takes messages from now on
  // -0.99 is the height of the top line, so no text may be there.
  for (const Drawn& d : rec.texts) EXPECT_NE(d.y, -0.99f) << d.text;
  gHudActive = 0;
}

TEST_F(OverlayTest, GraphicsPageShowsTheFrameRateAtTheRightForOneFrame) {
  gConfig.showFps = 1;
  gOptionsPage = OptionsPage::kGraphics;
  session.frameRate = 59.5f;
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  bool found = false;
  for (const Drawn& d : rec.texts) {
    // The rate is drawn in raised digits, so it is compared after Plain, and its height tells it
    // from other texts.
    if (d.y == -0.99f && Plain(d.text) == "59.5") {
      found = true;
      EXPECT_FLOAT_EQ(d.x, 0.98f);
      EXPECT_EQ(d.page, kDigitGlyphTable);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(gConfig.showFps, 1);
  gHudActive = 0;
}

// The two validity fields are 0 for nothing to say, 1 for a good lap and another value after
// InvalidateHotLap. The line is the first text of the panel, so the test reads texts[0].
TEST_F(OverlayTest, HotLapLineThroughALapSpoiltByAWall) {
  gRaceState.hotLapActive = 1;
  gRaceState.StartHotLap(1);
  // Set after StartHotLap, so the panel reads these values and not what the start left.
  gRaceState.lapValidity = 1;
  gRaceState.nextLapValidity = 0;
  DrawTimingPanel(&car);
  ASSERT_NE(rec.Find(HudTextKind::kRight), nullptr);
  EXPECT_EQ(rec.texts[0].text, "HLVC : Lap-OK");
  gRaceState.nextLapValidity = 1;
  // Both the lap and the next one were good, and the one call spoils both.
  gRaceState.InvalidateHotLap(1);  // a wall
  rec.texts.clear();
  DrawTimingPanel(&car);
  EXPECT_EQ(rec.texts[0].text, "HLVC : Lap-invalid Next-invalid");
  EXPECT_EQ(rec.texts[0].colour, RgbToArgb(255, 255, 120));
  gRaceState.lapValidity = gRaceState.nextLapValidity = 0;
  // Mode 2 adds "[modified]"; with both validities at 0 the text is that of the start lap.
  gRaceState.hotLapActive = 2;
  rec.texts.clear();
  DrawTimingPanel(&car);
  EXPECT_EQ(rec.texts[0].text, "HLVC : start lap [modified]");
}

TEST_F(OverlayTest, TimingPanelRowsLapCounterAndPlace) {
  car.race.beforeFirstCrossing = 0;
  car.race.nextCheckpoint = 2;
  car.race.lapsDone = 2;
  car.race.bestLap = 8000;
  car.race.lastTime = 8500;
  car.race.lapDone = 1;
  car.race.lapTimeHold = 10;
  // The running time is the difference to lapStartStep: 30000 - 29000 = 1000 hundredths, shown as
  // 0:10.00. The best lap of 8000 is 80 s, so 1:20.00, and the last one of 8500 is 1:25.00.
  car.stepCounter = 30000;
  car.race.lapStartStep = 29000;
  // Counted from 0, so 1 is shown as "2nd".
  gHud.viewedIndex = 1;
  const float bottom = DrawTimingPanel(&car);
  // Values (digit glyphs) right-aligned at 0.98, then their labels.
  std::vector<std::string> values, labels;
  for (const Drawn& d : rec.texts) {
    // The glyph page tells the two apart: numbers use the digit table, labels a normal page.
    if (d.page == kDigitGlyphTable) values.push_back(Plain(d.text));
    else labels.push_back(d.text);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"0:10.00", "1:20.00", "1:25.00"}));
  ASSERT_GE(labels.size(), 5u);
  EXPECT_EQ(labels[0], "time");
  EXPECT_EQ(labels[1], "best");
  EXPECT_EQ(labels[2], "lap");
  // Two laps are done, so the car is on lap 3 of 5.
  EXPECT_EQ(labels[3], "3/5");
  EXPECT_EQ(labels[4], "2nd");
  // The slower last lap is shown in its own colour.
  EXPECT_EQ(rec.texts[2].colour, RgbToArgb(250, 140, 120));
  // The returned bottom is at least 0.15 below the panel's top at -0.98; the small allowance
  // covers float rounding.
  EXPECT_GE(bottom, -0.98f + 0.15f - 1e-6f);
  // Outside the car limit the place is unclassified.
  gMaxRaceCars = 1;
  rec.texts.clear();
  DrawTimingPanel(&car);
  EXPECT_NE(rec.FindText("unclassified"), nullptr);
  // Neither SetUp nor TearDown resets the limit, so it is restored for the tests after this one.
  gMaxRaceCars = 32;
}

TEST_F(OverlayTest, HotLapSplitRowsAndTheBestOnlyView) {
  gRaceState.raceLength = 0;  // practice: not a race by laps
  gRaceState.hotLapActive = 1;
  car.race.beforeFirstCrossing = 0;
  car.race.lapsDone = 1;
  car.race.bestLap = 9000;
  car.race.lastTime = 3000;
  // Split times run from the start of the lap, and the marks show the parts between them: 3000 is
  // 0:30.00, and 6500 - 3000 = 3500 is 0:35.00.
  car.race.splitTimes[0] = 3000;
  car.race.splitTimes[1] = 6500;
  car.race.splitTimes[2] = 9200;
  car.stepCounter = 20000;
  car.race.lapStartStep = 19000;
  // Draws the panel again and returns just its numbers, in draw order, so a check can list the
  // rows.
  auto rows = [&]() {
    rec.texts.clear();
    DrawTimingPanel(&car);
    std::vector<std::string> out;
    for (const Drawn& d : rec.texts)
      if (d.page == kDigitGlyphTable) out.push_back(Plain(d.text));
    return out;
  };
  // Two splits passed (progress 4): the first two marks, then the split.
  car.race.nextCheckpoint = 4;
  // Running time, the two marks, then the split row, which takes lastTime. The third split of 9200
  // is not reached yet and does not appear.
  EXPECT_EQ(rows(), (std::vector<std::string>{"0:10.00", "0:30.00", "0:35.00", "0:30.00"}));
  EXPECT_NE(rec.FindText("+"), nullptr);
  // Progress 3 leaves the marks out (the split row says it).
  car.race.nextCheckpoint = 3;
  EXPECT_EQ(rows(), (std::vector<std::string>{"0:10.00", "0:30.00"}));
  // Ctrl and Shift held: the best lap alone.
  gCtrlDown = gShiftDown = 1;
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:30.00", "0:30.00"}));
  EXPECT_NE(rec.FindText("best"), nullptr);
  EXPECT_EQ(rec.FindText("time"), nullptr);
  // Not in a race by laps.
  gRaceState.raceLength = 5;
  // The keys are still held, but in a race by laps the running time stays and the best lap is
  // added: 10.00 s, 90.00 s and the split.
  EXPECT_EQ(rows(), (std::vector<std::string>{"0:10.00", "1:30.00", "0:30.00"}));
}

TEST_F(OverlayTest, LetterboxedPanelAndBoxesUseThreeQuarters) {
  car.race.beforeFirstCrossing = 0;
  car.race.nextCheckpoint = 2;
  car.race.lapsDone = 1;
  // In this mode the picture ends at 0.75 instead of 1.0 above and below the centre, so positions
  // are measured from there.
  gViewportMode = 1;
  DrawTimingPanel(&car);
  ASSERT_FALSE(rec.texts.empty());
  // The top edge plus the margin: -0.75 + 0.02 = -0.73.
  EXPECT_FLOAT_EQ(rec.texts[0].y, 0.02f - 0.75f);
  car.wheelCount = 4;
  gInfoPanelMode = InfoPanel::kF9;
  rec.texts.clear();
  DrawInCarBoxes(&car);
  ASSERT_NE(rec.FindText("CT"), nullptr);
  EXPECT_FLOAT_EQ(rec.FindText("CT")->y, 0.75f - 0.09f - 0.02f);
  // Not while pit work is under way.
  car.race.pitPhase = 2;
  rec.texts.clear();
  DrawInCarBoxes(&car);
  EXPECT_TRUE(rec.texts.empty());
  // The fixture does not reset the page or the viewport mode, and left on they would move or hide
  // what later tests draw.
  gInfoPanelMode = InfoPanel::kOff;
  gViewportMode = 0;
}

TEST_F(OverlayTest, StartLightsLitByTheTrackState) {
  TrackWorld world;
  gTrackWorld = &world;
  // Before the start frame of 600, otherwise no lights would be drawn.
  gRaceState.raceFrame = 100;
  gRaceStartFrame = 600;
  const uint32_t red = RgbToArgb(240, 0, 0), darkRed = RgbToArgb(60, 0, 0);
  const uint32_t green = RgbToArgb(0, 240, 0), darkGreen = RgbToArgb(0, 60, 0);
  struct Row {
    int32_t state;
    std::vector<uint32_t> column;
  };
  // The state is the number of red lights lit from the top, up to 3; at 4 the reds go dark and the
  // green one lights.
  const Row rows[] = {
      {0, {darkRed, darkRed, darkRed, darkGreen}},
      {2, {red, red, darkRed, darkGreen}},
      {3, {red, red, red, darkGreen}},
      {4, {darkRed, darkRed, darkRed, green}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    world.startLightState = row.state;
    rec.circles.clear();
    rec.rects = 0;
    DrawStartLights(0.0f);
    ASSERT_EQ(rec.circles.size(), 12u);  // three columns of four lights (none on the track: all four)
    EXPECT_EQ(rec.rects, 3);
    // A column's four lights are drawn one after another, so the first four circles are the first
    // column.
    EXPECT_EQ(std::vector<uint32_t>(rec.circles.begin(), rec.circles.begin() + 4), row.column);
  }
  // Not once the start frame has passed, nor when switched off, nor in practice.
  gRaceState.raceFrame = 600;
  rec.circles.clear();
  DrawStartLights(0.0f);
  EXPECT_TRUE(rec.circles.empty());
  gRaceState.raceFrame = 100;
  gConfig.startLights = 0;
  DrawStartLights(0.0f);
  EXPECT_TRUE(rec.circles.empty());
  gConfig.startLights = 1;
  gRaceState.raceLength = 0;
  DrawStartLights(0.0f);
  EXPECT_TRUE(rec.circles.empty());
  gTrackWorld = nullptr;
}

// Fills n finishers in order: 1.50 s apart on the total time, 0.01 s on the best lap, and the last
// car two laps short. It also sets the session phase, so a test that wants another phase has to
// change it after the call.
void FillResults(int32_t n, bool qualifying) {
  // The count is a single byte, so n has to stay below 256.
  gRaceState.resultCount = static_cast<uint8_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    ResultRecord& r = gRaceState.results[i];
    // Clears flags, ids and user names from an earlier fill, so tests set just the fields they
    // need.
    r = {};
    std::snprintf(r.name, sizeof r.name, "Driver%d", static_cast<int>(i + 1));
    std::memcpy(r.carCode, "XRT", 3);
    // 5 laps for all but the last row, which gets 3 and so the "+2 laps" text.
    r.laps = static_cast<uint16_t>(i < n - 1 ? 5 : 3);
    r.resultFlags = 3;
    // In hundredths: 50000 is 500 s, shown as 8:20.00.
    r.raceTime = static_cast<uint32_t>(50000 + i * 150);
    r.bestLap = static_cast<uint32_t>(9000 + i);
  }
  gSessionPhase = qualifying ? SessionPhase::kQualifying : SessionPhase::kRace;
}

TEST_F(OverlayTest, ResultsTableRowsAndMarks) {
  FillResults(5, false);
  // Marks are set after FillResults, which gives each row the flags 3.
  gRaceState.results[1].resultFlags = 3 | 16;
  gRaceState.results[2].resultFlags = 3 | 64;
  gRaceState.results[3].resultFlags = 1;  // still to be announced
  DrawResultsTable(&car, -0.8f);
  EXPECT_NE(rec.FindText("5 LAPS"), nullptr);
  EXPECT_NE(rec.FindText("PTY"), nullptr);
  EXPECT_NE(rec.FindText("[30]"), nullptr);
  EXPECT_NE(rec.FindText("[PIT]"), nullptr);
  EXPECT_NE(rec.FindText("DISQUALIFIED"), nullptr);
  EXPECT_NE(rec.FindText("\x95"), nullptr);
  EXPECT_NE(rec.FindText("?"), nullptr);
  EXPECT_NE(rec.FindText("+2 laps"), nullptr);
  // 50150 - 50000 = 150 hundredths behind the leader.
  EXPECT_NE(rec.FindText("+0:01.50"), nullptr);  // the gap of the second row
  const Drawn* first = rec.FindText("8:20.00");
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->x, 1.0f - 0.2f);
}

// The stop count is not in the result record: the table finds the car through the player id, so it
// can be shown just while that player holds a slot.
TEST_F(OverlayTest, ResultsTablePitStopsAndUserNames) {
  FillResults(3, false);
  Car other;
  gRaceState.slotCount = 2;
  gRaceState.slots[1].car = &other;
  gRaceState.slots[1].info.playerId = 9;
  other.race.pitStops = 2;
  // Matches slot 1, so this row shows the other car's 2 stops.
  gRaceState.results[1].playerId = 9;
  gRaceState.results[2].playerId = 4;  // gone from the race: no count
  std::strcpy(gRaceState.results[1].userName, "user9");
  DrawResultsTable(&car, -0.8f);
  std::vector<std::string> counts;  // the pit column below its heading
  for (const Drawn& d : rec.texts)
    if (d.x == 1.0f - 0.1f && d.text != "PIT") counts.push_back(d.text);
  EXPECT_EQ(counts, std::vector<std::string>{"2"});
  EXPECT_EQ(rec.FindText("user9"), nullptr);
  // Ctrl and Shift in a multiplayer session: the user names.
  gCtrlDown = gShiftDown = 1;
  rec.texts.clear();
  DrawResultsTable(&car, -0.8f);
  EXPECT_EQ(rec.FindText("user9"), nullptr);
  gMultiplayerOn = 1;
  rec.texts.clear();
  DrawResultsTable(&car, -0.8f);
  EXPECT_NE(rec.FindText("user9"), nullptr);
  EXPECT_EQ(rec.FindText("Driver2"), nullptr);
  gRaceState.slots[1].car = nullptr;
}

// A defined start point turns the table into its autocross form: a window of rows, totals instead
// of gaps, and no pit or penalty column.
TEST_F(OverlayTest, AutocrossTableShowsTwelveRowsFromItsFirstRow) {
  FillResults(20, false);
  gLayoutStart.defined = 1;
  // Counted from 0, so Driver16 is the first row and the five remaining results fit the window.
  gRaceState.resultsFirstRow = 15;
  DrawResultsTable(&car, -0.8f);
  EXPECT_EQ(rec.FindText("Driver15"), nullptr);
  EXPECT_NE(rec.FindText("Driver16"), nullptr);
  EXPECT_NE(rec.FindText("Driver20"), nullptr);
  const Drawn* header = rec.FindText("DRIVER");
  ASSERT_NE(header, nullptr);
  EXPECT_FLOAT_EQ(header->x, 1.1f - 0.55f);  // R = 1 + 0.1 s, s = 1
  EXPECT_EQ(rec.FindText("PIT"), nullptr);
  EXPECT_EQ(rec.FindText("PTY"), nullptr);
  // Totals instead of gaps.
  for (const Drawn& d : rec.texts) EXPECT_EQ(d.text.find("+0:"), std::string::npos) << d.text;
  // 12 rows at most.
  rec.texts.clear();
  // Starts at Driver3, so twelve rows end at Driver14.
  gRaceState.resultsFirstRow = 2;
  DrawResultsTable(&car, -0.8f);
  EXPECT_NE(rec.FindText("Driver14"), nullptr);
  EXPECT_EQ(rec.FindText("Driver15"), nullptr);
}

// Checks who gets to see the table. The fixture's car is passed as the own car throughout, while
// the first argument is the car being viewed.
TEST_F(OverlayTest, ResultsTableDecision) {
  Car other;
  FillResults(2, false);
  struct Row {
    const char* name;
    void (*set)(Car& c);
    // Null stands for no viewed car, which shows the table.
    Car* viewed;
    bool shows;
  };
  // The two time limits work in opposite ways: a standing car shows the table from 600 steps on, a
  // recorded result shows it for less than 600. The rows on both sides of each limit hold it in
  // place.
  const Row rows[] = {
      {"racing", [](Car&) {}, &car, false},
      {"display yes", [](Car&) { gShowResults = ResultsDisplay::kYes; }, &car, true},
      {"display no", [](Car& c) { gShowResults = ResultsDisplay::kNo; c.race.finishedFlag = 1; }, &car, false},
      {"another car viewed", [](Car&) {}, &other, true},
      {"no car viewed", [](Car&) {}, nullptr, true},
      {"finished", [](Car& c) { c.race.finishedFlag = 1; }, &car, true},
      {"qualifying over", [](Car& c) { c.race.resultWord = 0; }, &car, true},
      {"standing 600 frames", [](Car& c) { c.race.stopped = 1; c.stepCounter = 1600; c.race.stopStep = 1000; }, &car, true},
      {"standing 599 frames", [](Car& c) { c.race.stopped = 1; c.stepCounter = 1599; c.race.stopStep = 1000; }, &car, false},
      {"result recorded 599 frames ago",
       [](Car& c) { c.race.resultRecorded = 1; c.stepCounter = 5599; c.race.recordedRaceTime = 5000; }, &car, true},
      {"result recorded 600 frames ago",
       [](Car& c) { c.race.resultRecorded = 1; c.stepCounter = 5600; c.race.recordedRaceTime = 5000; }, &car, false},
      {"a panel open", [](Car&) { gShowResults = ResultsDisplay::kYes; gHud.panel = InRacePanel::kSuspension; }, &car, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // SetUp is not called between rows, so all that a row can change is reset here before its own
    // set runs.
    car.race = CarRaceState();
    car.stepCounter = 0;
    gShowResults = ResultsDisplay::kAuto;
    gHud.panel = InRacePanel::kNone;
    row.set(car);
    EXPECT_EQ(ResultsTableShows(row.viewed, &car), row.shows);
  }
  gHud.panel = InRacePanel::kNone;
}

TEST_F(OverlayTest, ResultsTableShrinksAndQualifyingMovesRight) {
  FillResults(30, false);
  DrawResultsTable(&car, -0.8f);
  const Drawn* header = rec.FindText("DRIVER");
  ASSERT_NE(header, nullptr);
  // Above 24 rows the table shrinks to keep its height: 24 / 30 = 0.8, so a row of 0.04 becomes
  // 0.032 and the columns move in towards the right edge.
  const float s = 24.0f / 30.0f;
  EXPECT_FLOAT_EQ(header->x, 1.0f - 0.55f * s);
  // The texts fill their row, as wide as the interface's labels.
  EXPECT_FLOAT_EQ(header->h, 0.04f * s);
  EXPECT_FLOAT_EQ(header->w, 0.02f * s);
  const Drawn* code = rec.FindText("XRT");
  ASSERT_NE(code, nullptr);
  EXPECT_FLOAT_EQ(code->h, 0.04f * s);
  // At the normal width three letters would take 3 * 0.016 = 0.048, more than the 0.04 of the
  // column, so they have to be narrower.
  EXPECT_LE(3 * code->w, 0.05f * s);  // shrunk into the CAR column
  // The header and code pointers are dead from here, so header is looked up again after the next
  // draw.
  rec.texts.clear();
  FillResults(4, true);
  DrawResultsTable(&car, -0.8f);
  header = rec.FindText("DRIVER");
  ASSERT_NE(header, nullptr);
  // In qualifying the right edge is at 1.2 instead of 1.0, and four rows need no shrinking.
  EXPECT_FLOAT_EQ(header->x, 1.2f - 0.55f);
  EXPECT_EQ(rec.FindText("PIT"), nullptr);
  EXPECT_EQ(rec.FindText("TOTAL"), nullptr);
}

TEST_F(OverlayTest, OverlayPutsBackItsSwitchesAndFindsTheViewedPlace) {
  Car other;
  gRaceState.slots[1].car = &other;
  gRaceState.slotCount = 2;
  gRaceState.orderCount = 2;
  // The other car in slot 1 leads and the fixture's car in slot 0 is second, so the viewed index,
  // counted from 0, has to be 1.
  gRaceState.order[0] = 1;
  gRaceState.order[1] = 0;
  // An open panel hides the interface while the frame is drawn, which is what makes the put-back
  // visible.
  gHud.panel = InRacePanel::kSuspension;
  ProgramHud().DrawDashboardOverlay(&car, &car, 0, nullptr);
  EXPECT_EQ(gHud.viewedIndex, 1);
  EXPECT_EQ(session.interfaceShown, 1);  // the panel hid it for that frame only
  gRaceState.slots[1].car = nullptr;
  gHudActive = 0;
}

}  // namespace

namespace {

// Thirty cars in slot order, so that slot i holds place i + 1. One long test, because the gaps,
// the vote letters and the user names need the same list.
TEST_F(OverlayTest, PositionListShrinksAndShowsGapsAtTheLine) {
  // Owns the cars of slots 1 to 29; slot i is others[i - 1]. Slot 0 keeps the fixture's car.
  std::vector<std::unique_ptr<Car>> others;
  const int32_t n = 30;
  gRaceState.slotCount = n;
  gRaceState.orderCount = n;
  for (int32_t i = 0; i < n; ++i) {
    gRaceState.order[i] = static_cast<uint8_t>(i);
    std::snprintf(gRaceState.slots[i].info.name, 24, "P%d", static_cast<int>(i + 1));
    // 23 characters and the terminator fill the 24 bytes exactly.
    if (i == 9) std::snprintf(gRaceState.slots[i].info.name, 24, "A rather long name here");
    if (i == 0) continue;
    others.push_back(std::make_unique<Car>());
    gRaceState.slots[i].car = others.back().get();
  }
  // The viewed car leads; the second crossed the line 1.25 s later, the
  // third is a lap down.
  for (Car* c : {&car, others[0].get(), others[1].get()}) {
    c->race.beforeFirstCrossing = 0;
    c->race.lapsDone = 2;
    c->race.nextCheckpoint = 2;
  }
  // The gaps show while the viewed car's lap time is held after the line.
  car.race.lapTimeHold = 20;
  car.race.raceTimeAtCrossing = 10000;
  // 10125 - 10000 = 125 hundredths, so +0:01.25.
  others[0]->race.raceTimeAtCrossing = 10125;
  others[1]->race.lapsDone = 1;
  // This flag switches the list on; nothing would be drawn without it.
  gConfig.screenFlags = 0x1000;
  DrawPositionList(&car);
  const float s = 24.0f / n;
  const Drawn* leader = rec.FindText("P1");
  const Drawn* last = rec.FindText("P30");
  ASSERT_NE(leader, nullptr);
  ASSERT_NE(last, nullptr);
  // The list stands on the bottom edge and grows upwards: with a row of 0.032 the last name is at
  // 0.968 and the first at 1 - 30 * 0.032 = 0.04.
  EXPECT_FLOAT_EQ(last->y, 1.0f - 0.04f * s);
  // The names fill their row, as wide as the interface's labels; a long
  // one shrinks into its column.
  EXPECT_FLOAT_EQ(leader->h, 0.04f * s);
  EXPECT_FLOAT_EQ(leader->w, 0.02f * s);
  const Drawn* longName = rec.FindText("A rather long name here");
  ASSERT_NE(longName, nullptr);
  // The 23 characters have 0.15 * 0.8 = 0.12 to fit into, far less than they need at the normal
  // 0.016 each.
  EXPECT_LE(23 * longName->w, 0.15f * s + 1e-6f);
  EXPECT_NEAR(leader->y, 1.0f - 0.04f * s * n, 1e-5f);
  EXPECT_EQ(leader->colour, RgbToArgb(255, 255, 255));
  EXPECT_EQ(rec.FindText("P2")->colour, RgbToArgb(200, 200, 200));
  const Drawn* gap = rec.FindText("+0:01.25");
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->colour, RgbToArgb(160, 160, 255));
  int32_t gaps = 0;
  // Times are the texts with a colon here, since none of the names has one.
  for (const Drawn& d : rec.texts) gaps += d.text.find(':') != std::string::npos;
  EXPECT_EQ(gaps, 1);  // not for the car a lap down
  // Vote letters: the viewed car's own in its column, another's in light
  // green where no gap shows; a participant without a connection is left out.
  const int32_t connections = gConnectionCount;
  gConnectionCount = 3;
  // The slots not changed below keep index 0, so connection 0 has to exist or their names would be
  // left out too.
  for (int32_t i = 0; i < 3; ++i) gConnections[i].id = static_cast<uint8_t>(i);
  // Vote 2 is drawn as "R" and vote 1 as "X".
  gConnections[1].vote = 2;
  gConnections[2].vote = 1;
  gRaceState.slots[0].info.connectionIndex = 1;  // the viewed car
  gRaceState.slots[2].info.connectionIndex = 2;  // P3, a lap down
  // Three connections have the ids 0 to 2, so 5 finds none and the row is dropped.
  gRaceState.slots[3].info.connectionIndex = 5;  // P4, no such connection
  rec.texts.clear();
  DrawPositionList(&car);
  const Drawn* own = rec.FindText("R");
  ASSERT_NE(own, nullptr);
  EXPECT_FLOAT_EQ(own->x, 1.0f - 0.175f * s);
  EXPECT_EQ(rec.FindText("\x9B"), nullptr);
  const Drawn* theirs = rec.FindText("X");
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(theirs->colour, RgbToArgb(160, 255, 160));
  EXPECT_EQ(rec.FindText("P4"), nullptr);
  // Ctrl and Shift in a multiplayer session: the connections' user names.
  std::strcpy(gConnectionNames[2], "guest2");
  gMultiplayerOn = 1;
  gCtrlDown = gShiftDown = 1;
  rec.texts.clear();
  DrawPositionList(&car);
  EXPECT_NE(rec.FindText("guest2"), nullptr);
  EXPECT_EQ(rec.FindText("P3"), nullptr);
  gConnectionNames[2][0] = 0;
  gConnectionCount = connections;
  for (GameConnection& c : gConnections) c = GameConnection{};
  for (int32_t i : {0, 2, 3}) gRaceState.slots[i].info.connectionIndex = 0;
  // Off without the setting or with an in-car page.
  rec.texts.clear();
  // The setting is still on; the open page alone empties the list.
  gInfoPanelMode = InfoPanel::kF9;
  DrawPositionList(&car);
  EXPECT_TRUE(rec.texts.empty());
  gInfoPanelMode = InfoPanel::kOff;
  // The cars die with the vector at the end of this body, before TearDown, so their slots are
  // cleared first. Slot 0 is left to TearDown.
  for (int32_t i = 1; i < n; ++i) gRaceState.slots[i].car = nullptr;
}

}  // namespace

namespace {

TEST_F(OverlayTest, MultiplayerReplayShowsTheRaceMomentInUtc) {
  gConfig.showFps = 1;
  gConfig.editorOptions = 0x100;  // the time instead of the frame rate
  gMprPlaying = 1;
  gRaceState.recordingTime = 1700000000u;  // Tue Nov 14 22:13:20 2023 UTC
  // 6150 / 100 is cut to 61 s, and 22:13:20 plus 61 s is 22:14:21.
  gRaceState.raceFrame = 6150;             // 61.5 s later: whole seconds
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  // Switched off before the checks, because a failing ASSERT leaves the test at once and would
  // keep replay mode on for later tests.
  gMprPlaying = 0;
  gHudActive = 0;
  const Drawn* line = rec.FindText("Tue Nov 14 22:14:21 2023");
  ASSERT_NE(line, nullptr);
  EXPECT_FLOAT_EQ(line->x, -0.98f);
  EXPECT_EQ(line->page, 0);
}

}  // namespace

namespace {

// The boxes show magnitudes, and the sign goes into the mark beside the number: after it for the
// lateral value, before it for the longitudinal one.
TEST_F(OverlayTest, InCarBoxesShowTheAccelerationsWithTheirArrows) {
  car.wheelCount = 4;
  gInfoPanelMode = InfoPanel::kF9;
  struct Row {
    float lateral, longitudinal;
    const char* first;
    const char* second;
  };
  // The last row has values that round to 0.00; both get the same neutral mark, although their
  // signs differ.
  const Row rows[] = {
      {-0.5f, 0.25f, "0.50 \x8B", "\x8F 0.25"},
      {1.25f, -0.75f, "1.25 \x9B", "\x90 0.75"},
      {0.004f, -0.001f, "0.00 \x95", "\x95 0.00"},
  };
  for (const Row& row : rows) {
    rec.texts.clear();
    car.seatAcceleration[0] = row.lateral;
    car.seatAcceleration[1] = row.longitudinal;
    DrawInCarBoxes(&car);
    // Guards the indexing below: the two accelerations are drawn first, then the "CT" label.
    ASSERT_GE(rec.texts.size(), 3u);
    EXPECT_EQ(rec.texts[0].text, row.first);
    EXPECT_EQ(rec.texts[1].text, row.second);
    EXPECT_EQ(rec.texts[2].text, "CT");
    EXPECT_EQ(rec.texts[0].colour, RgbToArgb(192, 192, 0));
  }
  rec.texts.clear();
  gInfoPanelMode = InfoPanel::kF11;  // another page
  DrawInCarBoxes(&car);
  EXPECT_TRUE(rec.texts.empty());
  gInfoPanelMode = InfoPanel::kOff;
}

}  // namespace
