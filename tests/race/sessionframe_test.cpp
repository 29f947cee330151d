// The in-game session's frame and physics frame with their parts replaced by
// recorders: the frames due from the session clock and their arguments, the
// paused frames, a session that stops in its steps, the blocking flags, the
// order of one physics frame, the look spring, the steering force's filter
// and the near-car list.
#include <gtest/gtest.h>

#include "base/frame.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "race/gamesession.h"
#include "race/ingamekeys.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"
#include "services/world.h"
#include "support/installed.h"
#include "ui/screen.h"
#include "vehicle/car.h"

namespace {

struct Recorder {
  std::vector<std::string> calls;
  std::vector<std::pair<int32_t, int32_t>> frames;  // lastFlag, remaining
  int32_t stopAtFrame = -1;                          // the physics frame that stops the session
  std::vector<float> forces;
};
Recorder* gRec = nullptr;

void RecPhysicsFrame(GameSession& s, int32_t lastFlag, int32_t remaining) {
  gRec->calls.push_back("physics frame");
  gRec->frames.push_back({lastFlag, remaining});
  if (static_cast<int32_t>(gRec->frames.size()) == gRec->stopAtFrame) s.Stop();
}
void RecUpdateLook(GameSession&) { gRec->calls.push_back("look"); }
void RecDraw(GameSession&, const FrameTimes&) { gRec->calls.push_back("draw"); }
void RecHeader() { gRec->calls.push_back("header"); }
void RecExit(GameSession&) { gRec->calls.push_back("exit"); }
int32_t RecForce(float f) {
  gRec->forces.push_back(f);
  return 0;
}
void RecAi(Car*) { gRec->calls.push_back("ai"); }
void RecControls(GameSession&, int32_t) { gRec->calls.push_back("controls"); }
void RecWorld() { gRec->calls.push_back("world"); }
void RecReplay(GameSession&) { gRec->calls.push_back("replay"); }
void RecParticles() { gRec->calls.push_back("particles"); }
void RecPhysics(GameSession&, int32_t) { gRec->calls.push_back("physics"); }
void RecFreeCamera(GameSession&) { gRec->calls.push_back("free camera"); }
void RecEnd(GameSession& s) {
  gRec->calls.push_back("end");
  s.EndPhysicsFrame();
}

class SessionFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    gRec = &rec_;
    saved_ = gSessionFrameParts;
    SessionFrameParts& p = gSessionFrameParts;
    p.physicsFrame = RecPhysicsFrame;
    p.updateLook = RecUpdateLook;
    p.draw = RecDraw;
    p.overlayHeader = RecHeader;
    p.exitSequence = RecExit;
    p.setSteerForce = RecForce;
    p.updateAi = RecAi;
    p.driverControls = RecControls;
    p.worldStep = RecWorld;
    p.replayStep = RecReplay;
    p.particles = RecParticles;
    p.physicsStep = RecPhysics;
    p.freeCamera = RecFreeCamera;
    p.endFrame = RecEnd;
    SetConfigDefaults();
    gRunMode = RunMode::kInteractive;
    gExitState = ExitState::kRunning;
    gGameMode = GameMode::kLive;
    gMultiplayerOn = 0;
    gDedicatedHost = 0;
    gPaused = 0;
    gNetHoldWord = 0;
    gNetHoldFlag = 0;
    gFramesDone = 0;
    gSessionFrame = 0;
    gFlushedFrame = 0;
    gRaceStartFrame = 0;
    gFrameDelay = 0;
    gSessionStartMs = 1000;
    gRaceState = RaceState{};
    gRaceState.created = 1;
    session_.running = 1;
  }
  void TearDown() override {
    gSessionFrameParts = saved_;
    gRaceState = RaceState{};
    gMultiplayerOn = 0;
    gNetHoldFlag = 0;
    gPaused = 0;
    gRec = nullptr;
  }
  static FrameTimes At(uint32_t gameTimeMs, int32_t realMs = 16) {
    FrameTimes t;
    t.nowMs = gameTimeMs;
    t.realMs = realMs;
    t.gameMs = realMs;
    t.gameTimeMs = gameTimeMs;
    return t;
  }
  Recorder rec_;
  SessionFrameParts saved_{};
  GameSession session_;
};

TEST_F(SessionFrame, OfflineFramesDueFromTheSessionStart) {
  struct Case {
    uint32_t gameTime;
    std::vector<std::pair<int32_t, int32_t>> frames;
  } cases[] = {
      {990, {}},                        // before the start
      {1000, {}},                       // not past it
      {1009, {}},                       // less than a whole frame
      {1010, {{2, 1}}},                 // the only frame of this rendered frame
      {1045, {{0, 3}, {0, 2}, {1, 1}}},  // three more: the last of several says 1
  };
  for (const Case& c : cases) {
    rec_.frames.clear();
    session_.Tick(At(c.gameTime));
    EXPECT_EQ(rec_.frames, c.frames) << c.gameTime;
  }
  EXPECT_EQ(gFramesDone, 4u);
  EXPECT_EQ(gSessionFrame, 4u);
  // The same clock again: nothing more is due.
  rec_.frames.clear();
  session_.Tick(At(1045));
  EXPECT_TRUE(rec_.frames.empty());
}

TEST_F(SessionFrame, PausedFramesStepTheMultiplayerAndOnlyTheLook) {
  gPaused = 1;
  session_.Tick(At(1030));
  EXPECT_EQ(gFramesDone, 3u);
  EXPECT_EQ(gSessionFrame, 3u);
  EXPECT_TRUE(rec_.frames.empty());
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"look", "look", "look", "draw"}));
}

// Records the sway sphere's frame steps and the calls around them.
struct SwayWorld : testsupport::Installed<WorldProvider, NullWorld> {
  void StepSwaySphere(int32_t gameMs) override {
    steps.push_back(gameMs);
    if (gRec) gRec->calls.push_back("sway");
  }
  std::vector<int32_t> steps;
};

TEST_F(SessionFrame, TheSwaySphereStepsOnceADrawnFrameWithGraphicsUnpausedAndTreesOn) {
  struct Case {
    const char* what;
    RunMode mode;
    int32_t paused, noTrees;
    bool steps;
  } cases[] = {
      {"running", RunMode::kInteractive, 0, 0, true},
      {"trees off in the mirror only", RunMode::kInteractive, 0, 1, true},
      {"no trees", RunMode::kInteractive, 0, 2, false},
      {"paused", RunMode::kInteractive, 1, 0, false},
      {"dedicated host", RunMode::kDedicated, 0, 0, false},
      {"no window", RunMode::kInvisible, 0, 0, false},
  };
  uint32_t now = 1000;
  for (const Case& c : cases) {
    SwayWorld world;
    gRunMode = c.mode;
    gPaused = c.paused;
    gConfig.noTrees = c.noTrees;
    rec_.calls.clear();
    now += 30;
    session_.Tick(At(now, 30));
    EXPECT_EQ(world.steps, c.steps ? std::vector<int32_t>{30} : std::vector<int32_t>{}) << c.what;
    if (c.steps) {
      ASSERT_GE(rec_.calls.size(), 2u) << c.what;
      EXPECT_EQ(rec_.calls[rec_.calls.size() - 2], "sway") << c.what;  // just before the draw
    }
  }
}

TEST_F(SessionFrame, ASessionThatStopsInItsStepsDrawsNothingAndExitsNextFrame) {
  rec_.stopAtFrame = 1;
  session_.Tick(At(1030));
  // The remaining due frames still run (a stopped session counts frames).
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"physics frame", "physics frame", "physics frame"}));
  rec_.calls.clear();
  session_.Tick(At(1040));
  EXPECT_EQ(rec_.calls, std::vector<std::string>{"exit"});
}

TEST_F(SessionFrame, AnExitRequestEndsAnOfflineRace) {
  Provider<SessionProvider>::Install(&ProgramRaceSession());
  gGameSession = &session_;
  gExitState = ExitState::kRequested;
  session_.Tick(At(1000));
  gGameSession = nullptr;
  Provider<SessionProvider>::Install(nullptr);
  EXPECT_EQ(gExitState, ExitState::kRequestedWhileHosting);
  EXPECT_EQ(session_.running, 0u);
  // Stopped before the steps: the exit sequence at once, nothing drawn.
  EXPECT_EQ(rec_.calls, std::vector<std::string>{"exit"});
  gExitState = ExitState::kRunning;
}

TEST_F(SessionFrame, AWaitingRaceActionRunsFirstAndAChildDrawsOverTheRace) {
  Provider<SessionProvider>::Install(&ProgramRaceSession());
  gGameSession = &session_;
  // A menu over the race runs after the drawing.
  ScreenBase screen{}, child{};
  child.active = 1;
  child.frame = [](ScreenBase* c) -> ScreenBase* {
    gRec->calls.push_back("child");
    return c;
  };
  screen.child = &child;
  session_.screen = &screen;
  RaceActionRequest(6, 1);
  gGuestConnecting = 1;
  session_.Tick(At(1000));
  EXPECT_EQ(session_.running, 1u);
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"draw", "child"}));
  gGuestConnecting = 0;
  session_.Tick(At(1000));
  gGameSession = nullptr;
  Provider<SessionProvider>::Install(nullptr);
  EXPECT_EQ(gDeferredRaceAction, 0);
  // Offline the end of the race stops the session before its steps.
  EXPECT_EQ(session_.running, 0u);
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"draw", "child", "exit"}));
}

TEST_F(SessionFrame, ThePointerHidesOverTheRaceButNotUnderAMenu) {
  ScreenBase screen{}, child{};
  child.active = 1;
  child.frame = [](ScreenBase* c) -> ScreenBase* { return c; };
  session_.screen = &screen;
  gMouseInClient = 0;
  session_.Tick(At(1000));
  EXPECT_EQ(gMouseCursorShown, 1);
  gMouseInClient = 1;
  session_.Tick(At(1000));
  EXPECT_EQ(gMouseCursorShown, 0);
  EXPECT_EQ(session_.cursorHidden, 1);
  screen.child = &child;
  session_.Tick(At(1000));
  EXPECT_EQ(gMouseCursorShown, 1);
  screen.child = nullptr;
  gConfig.showNames = 1;  // the names list wants the pointer
  session_.Tick(At(1000));
  EXPECT_EQ(gMouseCursorShown, 1);
  gMouseInClient = 0;
}

TEST_F(SessionFrame, OnlineBlockingFlagRunsNoRaceFrameAndDrawsOnlyTheHeader) {
  gMultiplayerOn = 1;
  // The network's frame reads the session clock from the game clock: 5.
  const uint32_t oldTime = gGameClock.gameTimeMs;
  gGameClock.gameTimeMs = 1100;
  gSessionStartMs = 1050;
  gSessionFrame = 5;
  gNetHoldFlag = 1;
  session_.Tick(At(1100));
  EXPECT_EQ(gFramesDone, 5u);  // the multiplayer steps still catch up
  EXPECT_EQ(rec_.calls, std::vector<std::string>{"header"});
  // Without the flag the race frames catch up to the race target.
  gNetHoldFlag = 0;
  rec_.calls.clear();
  gRaceStartFrame = 2;
  gSessionFrameParts.physicsFrame = [](GameSession& s, int32_t lastFlag, int32_t remaining) {
    gRec->frames.push_back({lastFlag, remaining});
    s.EndPhysicsFrame();
  };
  session_.Tick(At(1100));
  EXPECT_EQ(rec_.frames, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {0, 2}, {1, 1}}));
  EXPECT_EQ(gRaceState.raceFrame, 3u);
  gGameClock.gameTimeMs = oldTime;
  gSessionStartMs = 0;
}

TEST_F(SessionFrame, PhysicsFrameOrder) {
  auto car = std::make_unique<Car>();
  session_.localCar = car.get();
  struct Case {
    const char* what;
    int32_t gameMode, running, replayFreeze, freeView;
    std::vector<std::string> calls;
    uint32_t raceFrames;  // race frames counted
  } cases[] = {
      {"live", 2, 1, 0, 0, {"ai", "controls", "world", "replay", "particles", "physics", "look", "end"}, 1},
      {"free view", 2, 1, 0, 1,
       {"ai", "controls", "world", "replay", "particles", "physics", "free camera", "look", "end"}, 1},
      {"race stopped", 1, 1, 0, 0, {}, 0},
      {"session stopped", 2, 0, 0, 0, {"ai", "controls", "world", "replay"}, 1},
      {"replay playing", 3, 1, 0, 0, {"controls", "world", "replay", "particles", "physics", "look", "end"}, 1},
      {"replay frozen", 3, 1, 1, 0, {"controls"}, 0},
  };
  for (const Case& c : cases) {
    rec_.calls.clear();
    gRaceState.raceFrame = 10;
    gGameMode = static_cast<GameMode>(c.gameMode);
    session_.running = static_cast<uint32_t>(c.running);
    session_.replayFreeze = static_cast<uint8_t>(c.replayFreeze);
    session_.freeView = static_cast<uint8_t>(c.freeView);
    session_.PhysicsFrame(2, 1);
    EXPECT_EQ(rec_.calls, c.calls) << c.what;
    EXPECT_EQ(gRaceState.raceFrame, 10u + c.raceFrames) << c.what;
  }
  session_.localCar = nullptr;
}

TEST_F(SessionFrame, EndOfFrameCountsAndCountsDown) {
  session_.displayCountdowns[0] = 2;
  session_.displayCountdowns[1] = 0;
  gRaceState.raceFrame = 127;
  session_.EndPhysicsFrame();
  session_.EndPhysicsFrame();
  session_.EndPhysicsFrame();
  EXPECT_EQ(gRaceState.raceFrame, 130u);
  EXPECT_EQ(session_.sessionFrame, 3u);
  EXPECT_EQ(session_.displayCountdowns[0], 0);
  EXPECT_EQ(session_.displayCountdowns[1], 0);
}

TEST_F(SessionFrame, LookSpringAndInstantLook) {
  auto car = std::make_unique<Car>();
  session_.viewedCar = car.get();
  gViewMode = ViewMode::kDriver;
  gConfig.steerLook = 1;
  gConfig.steerLookAmount = 0.5f;
  gConfig.buttonLook = 90.0f;
  car->steerAngle = 0.4f;
  // One spring step toward 0.2: v = (0.2 x 500) x 0.01 = 1, angle = 0.01.
  session_.UpdateLook();
  EXPECT_FLOAT_EQ(session_.lookVelocity, 1.0f);
  EXPECT_FLOAT_EQ(session_.lookAngle, 0.01f);
  // Instant look while steered with lookMode 0 keeps the spring ...
  gConfig.instantLook = 1;
  session_.UpdateLook();
  EXPECT_NE(session_.lookVelocity, 0.0f);
  EXPECT_LT(session_.lookAngle, 0.2f);
  // ... until a look key is held: the angle jumps, and once more after it.
  session_.lookMode = 2;
  session_.UpdateLook();
  EXPECT_FLOAT_EQ(session_.lookAngle, 3.14159265f / 2.0f);
  EXPECT_EQ(session_.lookVelocity, 0.0f);
  session_.lookMode = 0;
  session_.UpdateLook();
  EXPECT_FLOAT_EQ(session_.lookAngle, 0.2f);
  // Both look keys: a quarter turn keeping the side of the last target.
  session_.lookMode = 3;
  session_.UpdateLook();
  session_.lookMode = 1;
  session_.UpdateLook();
  EXPECT_FLOAT_EQ(session_.lookAngle, -3.14159265f / 2.0f);
  session_.viewedCar = nullptr;
}

TEST(SteeringForce, SmallChangesWaitLargeOnesGoAtOnce) {
  struct Case {
    float force;
    int32_t framesUntilSent;
  } cases[] = {{0.02f, 16}, {0.05f, 8}, {0.10f, 4}, {0.20f, 2}, {0.30f, 1}};
  for (const Case& c : cases) {
    SteeringForceFilter f;
    float send = 0.0f;
    int32_t frames = 0;
    bool sent = false;
    while (!sent && frames < 40) {
      ++frames;
      sent = f.Step(c.force, 10.0f, 100, &send);  // fast: the filter takes the force whole
    }
    EXPECT_EQ(frames, c.framesUntilSent) << c.force;
    EXPECT_FLOAT_EQ(send, c.force) << c.force;
  }
}

TEST(SteeringForce, FilterBadValuesAndNoSteps) {
  SteeringForceFilter f;
  float send = 1.0f;
  // Slow: one fifth of the force a frame (200 steps of 1000 go at once).
  EXPECT_TRUE(f.Step(1.0f, 0.5f, 1000, &send));
  EXPECT_FLOAT_EQ(f.filtered, 0.2f);
  EXPECT_FLOAT_EQ(send, 0.2f);
  // A non-finite force sends 0 and starts again.
  EXPECT_TRUE(f.Step(std::numeric_limits<float>::quiet_NaN(), 10.0f, 100, &send));
  EXPECT_EQ(send, 0.0f);
  EXPECT_EQ(f.filtered, 0.0f);
  EXPECT_EQ(f.lastStep, 0);
  f.filtered = std::numeric_limits<float>::infinity();
  send = 1.0f;
  EXPECT_TRUE(f.Step(0.5f, 10.0f, 100, &send));
  EXPECT_EQ(send, 0.0f);
  // No steps configured: nothing is ever sent.
  SteeringForceFilter g;
  EXPECT_FALSE(g.Step(1.0f, 10.0f, 0, &send));
}

TEST(NearCars, NearestFirstAndAFifthPushesTheFarthestOut) {
  Car* c[6];
  for (int i = 0; i < 6; ++i) c[i] = reinterpret_cast<Car*>(static_cast<uintptr_t>(0x1000 + 16 * i));
  NearCarList list;
  list.Insert(c[0], 9.0f);
  list.Insert(c[1], 1.0f);
  list.Insert(c[2], 4.0f);
  list.Insert(c[3], 4.0f);  // enters before the first one that is not nearer
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.cars[0], c[1]);
  EXPECT_EQ(list.cars[1], c[3]);
  EXPECT_EQ(list.cars[2], c[2]);
  EXPECT_EQ(list.cars[3], c[0]);
  list.Insert(c[4], 2.0f);
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.cars[1], c[4]);
  EXPECT_FALSE(list.Contains(c[0]));
  list.Insert(c[5], 100.0f);  // farther than all four: not listed
  EXPECT_FALSE(list.Contains(c[5]));
  EXPECT_TRUE(list.Contains(c[2]));
}

}  // namespace
