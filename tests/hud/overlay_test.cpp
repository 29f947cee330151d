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
#include "race/gamesession.h"
#include "race/racestate.h"
#include "services/session.h"
#include "ui/font.h"
#include "ui/msglines.h"
#include "ui/screen.h"
#include "services/network.h"
#include "vehicle/car.h"
#include "world/trackworld.h"

namespace {

struct Drawn {
  HudTextKind kind;
  std::string text;
  float x, y, w, h;
  uint32_t colour;
  int32_t page;
};

class Recorder : public HudCanvas {
 public:
  std::vector<Drawn> texts;
  int32_t rects = 0;
  std::vector<uint32_t> circles;
  float Measure(const char* text, float width, int32_t) override {
    return static_cast<float>(std::strlen(text)) * width;
  }
  void Text(HudTextKind kind, const char* text, float x, float y, float w, float h, uint32_t argb,
            int32_t page) override {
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
    for (const Drawn& d : texts)
      if (d.text == t) return &d;
    return nullptr;
  }
};

// Undoes the digit glyphs' raise of 112.
std::string Plain(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) - 112);
  return out;
}

class OverlayTest : public ::testing::Test {
 public:
  Recorder rec;
  GameSession session;
  Car car;
  void SetUp() override {
    ResetTexts();
    SetHudCanvas(&rec);
    gGameSession = &session;
    gRaceState = RaceState();
    gRaceState.created = 1;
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
    gExitState = 0;
    gPaused = 0;
    gSessionPhase = 1;
    gOptionsPage = 0;
    gLessonStage = 0;
    gShowResults = 1;
    gMessageTop = -1.0f;
    gHudActive = 0;
    gGameClock.gameTimeMs = 10000;
    ProgramHud().ResetHud();
    gHud.messageTimer = 0;
    gHud.messageLine[0] = gHud.pendingLine[0] = 0;
  }
  void TearDown() override {
    gRaceState.slots[0].car = nullptr;
    gRaceState = RaceState();
    gGameSession = nullptr;
    SetHudCanvas(nullptr);
  }
  std::string CentreText() {
    rec.texts.clear();
    DrawCentreMessage(&car, false);
    const Drawn* d = rec.Find(HudTextKind::kCentred);
    return d ? d->text : std::string();
  }
};

TEST_F(OverlayTest, CentreMessageRulesInOrder) {
  // Each row sets the state that makes its rule win over the ones after it.
  struct Row {
    const char* name;
    void (*set)(OverlayTest& t);
    const char* text;
    const char* lower;
  };
  const Row rows[] = {
      {"exit", [](OverlayTest&) { gExitState = 1; }, "exiting...", nullptr},
      {"pending action", [](OverlayTest&) { gHud.pendingAction = 4; }, "restart", nullptr},
      {"unknown action", [](OverlayTest&) { gHud.pendingAction = 9; }, "OK", nullptr},
      {"replay out of sync", [](OverlayTest&) { gHud.replayOutOfSync = 1; gGameClock.gameTimeMs = 0x400; },
       "replay OOS error", nullptr},
      {"paused", [](OverlayTest&) { gPaused = 1; gGameClock.gameTimeMs = 0x400; }, "paused", nullptr},
      {"car error", [](OverlayTest&) { gRaceState.carsPending = 0; }, "car error", nullptr},
      {"centre message", [](OverlayTest&) { ProgramHud().SetCentreMessage("Brake now"); }, "Brake now", nullptr},
      {"yellow flag", [](OverlayTest&) { gHud.yellowHold = 100; }, "YELLOW FLAG", nullptr},
      {"blue flag", [](OverlayTest&) { gHud.blueHold = 5; }, "BLUE FLAG", nullptr},
      {"wrong way", [](OverlayTest& t) { t.car.race.wrongWaySteps = 201; }, "WRONG WAY", nullptr},
      {"drive-through", [](OverlayTest& t) { t.car.race.penalty = 1; t.car.race.penaltyReason = 3; },
       "DRIVE-THROUGH PENALTY", "FALSE START"},
      {"stop-go", [](OverlayTest& t) { t.car.race.penalty = 4; t.car.race.penaltyReason = 4; }, "STOP-GO PENALTY",
       "SPEEDING IN THE PIT LANE"},
      {"45 s", [](OverlayTest& t) { t.car.race.penalty = 6; }, "45 SECOND TIME PENALTY", nullptr},
      {"checkpoint text",
       [](OverlayTest& t) {
         gConfig.screenFlags = 0x8000;
         t.car.race.lapTimeHold = 50;
         t.car.race.lapDone = 1;
         t.car.race.lastTime = 8345;
       },
       "lap time 1:23.45", nullptr},
      {"session line", [](OverlayTest&) { gGameClock.gameTimeMs = 1000; }, " : 5 laps (NEWBIE)", nullptr},
      {"nothing after the start", [](OverlayTest&) {}, "", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    row.set(*this);
    rec.texts.clear();
    DrawCentreMessage(&car, false);
    const Drawn* d = rec.Find(HudTextKind::kCentred);
    EXPECT_EQ(d ? d->text : std::string(), row.text);
    const Drawn* lower = rec.Find(HudTextKind::kCentredLower);
    EXPECT_EQ(lower ? lower->text : std::string(), row.lower ? row.lower : "");
    if (d) {
      EXPECT_FLOAT_EQ(d->w, 0.0625f);
      EXPECT_FLOAT_EQ(d->h, 0.125f);
    }
    car.race = CarRaceState();
  }
}

TEST_F(OverlayTest, CentreMessageColoursAndHiding) {
  gHud.yellowHold = 1;
  rec.texts.clear();
  DrawCentreMessage(&car, false);
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts[0].colour, RgbToArgb(255, 255, 120));
  // A child screen keeps the main line but drops the lower one.
  SetUp();
  car.race.penalty = 3;
  car.race.penaltyReason = 1;
  rec.texts.clear();
  DrawCentreMessage(&car, true);
  EXPECT_NE(rec.Find(HudTextKind::kCentred), nullptr);
  EXPECT_EQ(rec.Find(HudTextKind::kCentredLower), nullptr);
  // An open options page or the hidden 2-D display draws nothing.
  gOptionsPage = 3;
  EXPECT_EQ(CentreText(), "");
  gOptionsPage = 0;
  session.interfaceShown = 0;
  EXPECT_EQ(CentreText(), "");
  gConfig.editorOptions = 0x8000;  // flags and messages still shown
  EXPECT_EQ(CentreText(), "STOP-GO PENALTY");
  // Without a viewed car.
  rec.texts.clear();
  DrawCentreMessage(nullptr, false);
  ASSERT_NE(rec.Find(HudTextKind::kCentred), nullptr);
  EXPECT_EQ(rec.Find(HudTextKind::kCentred)->text, "no cars in race");
}

TEST(HudText, CutsWithoutSplittingAColourMark) {
  char out[8];
  CopyHudText(out, sizeof out, "abcdef^3xyz");  // the caret would be the last character kept
  EXPECT_STREQ(out, "abcdef");
  CopyHudText(out, sizeof out, "abcde^^z");  // an escaped caret pair is whole
  EXPECT_STREQ(out, "abcde^^");
  CopyHudText(out, sizeof out, "short");
  EXPECT_STREQ(out, "short");
  CopyHudText(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
  // The fields hold 79 and 63 characters.
  gHudActive = 1;
  const std::string longText(200, 'x');
  ProgramHud().SetMessageLine(longText.c_str(), 0);
  EXPECT_EQ(std::strlen(gHud.messageLine), 79u);
  ProgramHud().SetCentreMessage(longText.c_str());
  EXPECT_EQ(std::strlen(gHud.centreMessage), 63u);
  ProgramHud().SetCentreMessage("");
  EXPECT_EQ(gHud.centreMessage[0], 0);
  gHudActive = 0;
}

TEST_F(OverlayTest, MessageLineLivesOnTheTopLine) {
  gHudActive = 1;
  ProgramHud().SetMessageLine("first", 0);
  EXPECT_EQ(gHud.messageTimer, 4000);
  session.frameTimes[0] = 3000;
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(gHud.messageTimer, 1000);
  ASSERT_NE(rec.FindText("first"), nullptr);
  EXPECT_FLOAT_EQ(rec.FindText("first")->x, -0.98f);
  EXPECT_FLOAT_EQ(gMessageTop, -0.92f);
  // A second line restarts the 4000 ms.
  ProgramHud().SetMessageLine("second", 0);
  EXPECT_EQ(gHud.messageTimer, 4000);
  EXPECT_STREQ(gHud.messageLine, "second");
  // A pending line follows once it expires.
  std::strcpy(gHud.pendingLine, "later");
  session.frameTimes[0] = 3999;
  gMessageTop = -1.0f;
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  EXPECT_STREQ(gHud.messageLine, "later");
  EXPECT_EQ(gHud.messageTimer, 4000);
  gHudActive = 0;
}

TEST_F(OverlayTest, TopLineWithoutFpsOrLineDrawsNothing) {
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  EXPECT_FLOAT_EQ(gMessageTop, -1.0f);
  EXPECT_EQ(gHudActive, 1);  // the line takes messages from now on
  for (const Drawn& d : rec.texts) EXPECT_NE(d.y, -0.99f) << d.text;
  gHudActive = 0;
}

TEST_F(OverlayTest, GraphicsPageShowsTheFrameRateAtTheRightForOneFrame) {
  gConfig.showFps = 1;
  gOptionsPage = 2;
  session.frameRate = 59.5f;
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  bool found = false;
  for (const Drawn& d : rec.texts) {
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

TEST_F(OverlayTest, HotLapLineThroughALapSpoiltByAWall) {
  gRaceState.hotLapActive = 1;
  gRaceState.StartHotLap(1);
  gRaceState.lapValidity = 1;
  gRaceState.nextLapValidity = 0;
  DrawTimingPanel(&car);
  ASSERT_NE(rec.Find(HudTextKind::kRight), nullptr);
  EXPECT_EQ(rec.texts[0].text, "HLVC : Lap-OK");
  gRaceState.nextLapValidity = 1;
  gRaceState.InvalidateHotLap(1);  // a wall
  rec.texts.clear();
  DrawTimingPanel(&car);
  EXPECT_EQ(rec.texts[0].text, "HLVC : Lap-invalid Next-invalid");
  EXPECT_EQ(rec.texts[0].colour, RgbToArgb(255, 255, 120));
  gRaceState.lapValidity = gRaceState.nextLapValidity = 0;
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
  car.stepCounter = 30000;
  car.race.lapStartStep = 29000;
  gHud.viewedIndex = 1;
  const float bottom = DrawTimingPanel(&car);
  // Values (digit glyphs) right-aligned at 0.98, then their labels.
  std::vector<std::string> values, labels;
  for (const Drawn& d : rec.texts) {
    if (d.page == kDigitGlyphTable) values.push_back(Plain(d.text));
    else labels.push_back(d.text);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"0:10.00", "1:20.00", "1:25.00"}));
  ASSERT_GE(labels.size(), 5u);
  EXPECT_EQ(labels[0], "time");
  EXPECT_EQ(labels[1], "best");
  EXPECT_EQ(labels[2], "lap");
  EXPECT_EQ(labels[3], "3/5");
  EXPECT_EQ(labels[4], "2nd");
  // The slower last lap is shown in its own colour.
  EXPECT_EQ(rec.texts[2].colour, RgbToArgb(250, 140, 120));
  EXPECT_GE(bottom, -0.98f + 0.15f - 1e-6f);
  // Outside the car limit the place is unclassified.
  gMaxRaceCars = 1;
  rec.texts.clear();
  DrawTimingPanel(&car);
  EXPECT_NE(rec.FindText("unclassified"), nullptr);
  gMaxRaceCars = 32;
}

TEST_F(OverlayTest, StartLightsLitByTheTrackState) {
  TrackWorld world;
  gTrackWorld = &world;
  gRaceState.raceFrame = 100;
  gRaceStartFrame = 600;
  const uint32_t red = RgbToArgb(240, 0, 0), darkRed = RgbToArgb(60, 0, 0);
  const uint32_t green = RgbToArgb(0, 240, 0), darkGreen = RgbToArgb(0, 60, 0);
  struct Row {
    int32_t state;
    std::vector<uint32_t> column;
  };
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

void FillResults(int32_t n, bool qualifying) {
  gRaceState.resultCount = static_cast<uint8_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    ResultRecord& r = gRaceState.results[i];
    r = {};
    std::snprintf(r.name, sizeof r.name, "Driver%d", static_cast<int>(i + 1));
    std::memcpy(r.carCode, "XRT", 3);
    r.laps = static_cast<uint16_t>(i < n - 1 ? 5 : 3);
    r.resultFlags = 3;
    r.raceTime = static_cast<uint32_t>(50000 + i * 150);
    r.bestLap = static_cast<uint32_t>(9000 + i);
  }
  gSessionPhase = qualifying ? 2 : 1;
}

TEST_F(OverlayTest, ResultsTableRowsAndMarks) {
  FillResults(5, false);
  gRaceState.results[1].resultFlags = 3 | 16;
  gRaceState.results[2].resultFlags = 3 | 64;
  gRaceState.results[3].resultFlags = 1;  // not yet announced
  DrawResultsTable(&car, -0.8f);
  EXPECT_NE(rec.FindText("5 LAPS"), nullptr);
  EXPECT_NE(rec.FindText("PTY"), nullptr);
  EXPECT_NE(rec.FindText("[30]"), nullptr);
  EXPECT_NE(rec.FindText("[PIT]"), nullptr);
  EXPECT_NE(rec.FindText("DISQUALIFIED"), nullptr);
  EXPECT_NE(rec.FindText("\x95"), nullptr);
  EXPECT_NE(rec.FindText("?"), nullptr);
  EXPECT_NE(rec.FindText("+2 laps"), nullptr);
  EXPECT_NE(rec.FindText("+0:01.50"), nullptr);  // the gap of the second row
  const Drawn* first = rec.FindText("8:20.00");
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->x, 1.0f - 0.2f);
}

TEST_F(OverlayTest, ResultsTableShrinksAndQualifyingMovesRight) {
  FillResults(30, false);
  DrawResultsTable(&car, -0.8f);
  const Drawn* header = rec.FindText("DRIVER");
  ASSERT_NE(header, nullptr);
  const float s = 24.0f / 30.0f;
  EXPECT_FLOAT_EQ(header->x, 1.0f - 0.55f * s);
  EXPECT_FLOAT_EQ(header->h, 0.035f * s);
  rec.texts.clear();
  FillResults(4, true);
  DrawResultsTable(&car, -0.8f);
  header = rec.FindText("DRIVER");
  ASSERT_NE(header, nullptr);
  EXPECT_FLOAT_EQ(header->x, 1.2f - 0.55f);
  EXPECT_EQ(rec.FindText("PIT"), nullptr);
  EXPECT_EQ(rec.FindText("TOTAL"), nullptr);
}

TEST_F(OverlayTest, OverlayPutsBackItsSwitchesAndFindsTheViewedPlace) {
  Car other;
  gRaceState.slots[1].car = &other;
  gRaceState.slotCount = 2;
  gRaceState.orderCount = 2;
  gRaceState.order[0] = 1;
  gRaceState.order[1] = 0;
  gHud.panel = 1;
  ProgramHud().DrawDashboardOverlay(&car, &car, 0, nullptr);
  EXPECT_EQ(gHud.viewedIndex, 1);
  EXPECT_EQ(session.interfaceShown, 1);  // the panel hid it for that frame only
  gRaceState.slots[1].car = nullptr;
  gHudActive = 0;
}

}  // namespace

namespace {

TEST_F(OverlayTest, PositionListShrinksAndShowsGapsAtTheLine) {
  std::vector<std::unique_ptr<Car>> others;
  const int32_t n = 30;
  gRaceState.slotCount = n;
  gRaceState.orderCount = n;
  for (int32_t i = 0; i < n; ++i) {
    gRaceState.order[i] = static_cast<uint8_t>(i);
    std::snprintf(gRaceState.slots[i].info.name, 24, "P%d", static_cast<int>(i + 1));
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
  car.race.lapTimeHold = 20;
  car.race.raceTimeAtCrossing = 10000;
  others[0]->race.raceTimeAtCrossing = 10125;
  others[1]->race.lapsDone = 1;
  gConfig.screenFlags = 0x1000;
  DrawPositionList(&car);
  const float s = 24.0f / n;
  const Drawn* leader = rec.FindText("P1");
  const Drawn* last = rec.FindText("P30");
  ASSERT_NE(leader, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_FLOAT_EQ(last->y, 1.0f - 0.04f * s);
  EXPECT_NEAR(leader->y, 1.0f - 0.04f * s * n, 1e-5f);
  EXPECT_EQ(leader->colour, RgbToArgb(255, 255, 255));
  EXPECT_EQ(rec.FindText("P2")->colour, RgbToArgb(200, 200, 200));
  const Drawn* gap = rec.FindText("+0:01.25");
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->colour, RgbToArgb(160, 160, 255));
  int32_t gaps = 0;
  for (const Drawn& d : rec.texts) gaps += d.text.find(':') != std::string::npos;
  EXPECT_EQ(gaps, 1);  // not for the car a lap down
  // Off without the setting or with an in-car page.
  rec.texts.clear();
  gInfoPanelMode = 1;
  DrawPositionList(&car);
  EXPECT_TRUE(rec.texts.empty());
  gInfoPanelMode = 0;
  for (int32_t i = 1; i < n; ++i) gRaceState.slots[i].car = nullptr;
}

}  // namespace

namespace {

TEST_F(OverlayTest, MultiplayerReplayShowsTheRaceMomentInUtc) {
  gConfig.showFps = 1;
  gConfig.editorOptions = 0x100;  // the time instead of the frame rate
  gMprPlaying = 1;
  gRaceState.recordingTime = 1700000000u;  // Tue Nov 14 22:13:20 2023 UTC
  gRaceState.raceFrame = 6150;             // 61.5 s later: whole seconds
  ProgramHud().DrawDashboardOverlay(nullptr, nullptr, 0, nullptr);
  gMprPlaying = 0;
  gHudActive = 0;
  const Drawn* line = rec.FindText("Tue Nov 14 22:14:21 2023");
  ASSERT_NE(line, nullptr);
  EXPECT_FLOAT_EQ(line->x, -0.98f);
  EXPECT_EQ(line->page, 0);
}

}  // namespace

namespace {

TEST_F(OverlayTest, InCarBoxesShowTheAccelerationsWithTheirArrows) {
  car.wheelCount = 4;
  gInfoPanelMode = 1;
  struct Row {
    float lateral, longitudinal;
    const char* first;
    const char* second;
  };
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
    ASSERT_GE(rec.texts.size(), 3u);
    EXPECT_EQ(rec.texts[0].text, row.first);
    EXPECT_EQ(rec.texts[1].text, row.second);
    EXPECT_EQ(rec.texts[2].text, "CT");
    EXPECT_EQ(rec.texts[0].colour, RgbToArgb(192, 192, 0));
  }
  rec.texts.clear();
  gInfoPanelMode = 3;  // F11 is another page
  DrawInCarBoxes(&car);
  EXPECT_TRUE(rec.texts.empty());
  gInfoPanelMode = 0;
}

}  // namespace
