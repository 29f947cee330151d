// A race of computer drivers on the kit's first sample site without
// graphics, for the tests and the benchmark: the site loaded in the working
// folder (which holds the kit's sample data), one computer slot per driver
// added as the session's processor adds it (RaceState::FillAiPlayerInfo,
// RaceState::SetPlayerInfo, the slot's car choice), StartGameSession, and
// once per Frame() the offline session's step: the transport's flush and
// multiplayer step (single play: a session of one connection through its
// own ring, the program's packet processors applying what comes back), then
// GameSession::PhysicsFrame. Drivers beyond the race's 32
// slots drive cars of their own that stand behind the grid; the harness runs
// their drivers in the same part of the frame as the slots' drivers, and
// their cars are part of the drivers' field.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/checksum.h"
#include "base/fixedmath.h"
#include "base/frame.h"
#include "base/grip.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "base/smallfiles.h"
#include "race/aidriver.h"
#include "race/aitraffic.h"
#include "net/transport.h"
#include "race/gamesession.h"
#include "race/racerules.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "race/sessionpackets.h"
#include "services/computerdrivers.h"
#include "net/network.h"
#include "services/session.h"
#include "support/test_support.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/catalogue.h"
#include "vehicle/physicsworld.h"
#include "world/follower.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/resetcheck.h"
#include "world/worldobject.h"
#include "world/worldphysics.h"
#include "world/worldprovider.h"

namespace headless {

// The catalogue indices of the five kinds of kit car: hatch, rally car,
// grand tourer, kart, formula car.
inline constexpr int kKitArchetypes[5] = {0, 1, 6, 7, 10};


// The random word every race starts from.
inline constexpr uint32_t kRandomSeed = 0x2A5Du;

// The number of places the race's grid gets (the slots' limit).
inline constexpr int32_t kGridPlaces = 32;

class HeadlessRace {
 public:
  // Opens the first sample site in the working folder (or configuration
  // `config` of site `site`, in the direction `reversed`), without
  // graphics, and installs the program's race rules, race session, computer
  // drivers, transport and packet processors. The race's grid is the
  // harness's own unless `worldGrid` keeps the world's (which may then be
  // one without a race path: an open area's start places).
  explicit HeadlessRace(int site = 0, int32_t config = 1, int32_t reversed = 0, bool worldGrid = false) {
    InitTrigTables();
    InitFixedConstants();
    BuildGripCurveTables();
    InitGripTable();
    SetDefaultDriverNames();
    oldRunMode_ = gRunMode;
    gRunMode = RunMode::kInteractive;
    Provider<RaceRuleProvider>::Install(&ProgramRaceRules());
    Provider<SessionProvider>::Install(&ProgramRaceSession());
    Provider<ComputerDriverProvider>::Install(&ProgramComputerDrivers());
    Provider<CarStepProvider>::Install(&CarOwnSteps());
    Provider<WorldProvider>::Install(&ProgramWorld());
    Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
    world_ = std::make_unique<TrackWorld>();
    bool ok = world_->Open(gTrackSites[site].name, gTrackSites[site].shortCode, 0, 0, config, reversed, 0);
    for (int calls = 0; ok && !world_->LoadStep() && calls < 200; ++calls) {
    }
    ready_ = ok && !world_->loadFailed && (worldGrid || (world_->aiPath && world_->startGrid));
    if (!ready_) {
      error = "the sample site did not load: " + world_->errorLine;
      return;
    }
    gTrackWorld = world_.get();
    BodyWorldInstall(world_.get());
    if (!worldGrid) LayTheGrid();
    parts_ = gSessionFrameParts;
    gSessionFrameParts.updateAi = &UpdateAllDrivers;
    gHarness = this;
  }

  ~HeadlessRace() {
    if (gGameSession) {
      gGameSession->Stop();
      gGameSession->RunExitSequence();
    }
    SetAiFieldExtraCars(nullptr, 0);
    for (Extra& e : extras_) {
      ComputerDrivers().FreeDriver(e.driver);
      e.car->pathFollower = nullptr;
    }
    extras_.clear();
    DestroyRaceState();
    FreeCarDataBlobs();
    if (gHarness == this) {
      gSessionFrameParts = parts_;
      gHarness = nullptr;
    }
    gTrackWorld = nullptr;
    BodyWorldInstall(nullptr);
    world_.reset();
    gGameMode = GameMode::kFrontEnd;
    gSessionPhase = SessionPhase::kOutsideRace;
    gRunMode = oldRunMode_;
    Provider<CarStepProvider>::Install(nullptr);
    Provider<WorldProvider>::Install(nullptr);
    Provider<NetworkProvider>::Install(nullptr);
    Provider<PacketProcessorProvider>::Install(nullptr);
    ResetMultiplayerSession(1, 0);
    Provider<ComputerDriverProvider>::Install(nullptr);
    Provider<SessionProvider>::Install(nullptr);
    Provider<RaceRuleProvider>::Install(nullptr);
  }
  HeadlessRace(const HeadlessRace&) = delete;
  HeadlessRace& operator=(const HeadlessRace&) = delete;

  bool Ready() const { return ready_; }
  TrackWorld& World() { return *world_; }

  // A race of `laps` laps (0 practice) with one computer driver of skill
  // 0..4 per entry of `cars` (catalogue indices); with `qualifying` a
  // qualifying session instead (the drivers start from the pit boxes).
  // With `localDriver` the first entry is the local human driver's car
  // instead, driven by the session's driver controls. False when a slot or
  // a car could not be made.
  bool Start(const std::vector<int>& cars, int32_t skill, int32_t laps, bool qualifying = false,
             bool localDriver = false) {
    if (!ready_) return false;
    ResetMultiplayerSession(1, 0);
    CreateRaceState();
    // The drivers draw their reaction times and pit delays, the start lights
    // their extra delay.
    gRandom = gWorldRandom = kRandomSeed;
    gRaceState.raceLength = static_cast<uint8_t>(laps);
    gRaceState.aiSkill = static_cast<uint8_t>(skill);
    gRaceState.wind = 0;
    gGameMode = GameMode::kLive;
    gSessionPhase = qualifying ? SessionPhase::kQualifying : laps > 0 ? SessionPhase::kRace : SessionPhase::kOutsideRace;
    const int32_t inSlots = std::min<int32_t>(static_cast<int32_t>(cars.size()), kGridPlaces);
    for (int32_t i = 0; i < inSlots; ++i) {
      const DriverNameRecord& name = gAiDrivers[i % kAiDriverCount];
      char pathName[64];
      std::snprintf(pathName, sizeof pathName, "%s", name.name);
      PlayerInfo info;
      gRaceState.FillAiPlayerInfo(&info, name, pathName);
      std::snprintf(info.name, sizeof info.name, "AI %d", i + 1);
      if (localDriver && i == 0) {
        info.kind = 0;
        info.flags = 0;
        std::snprintf(info.name, sizeof info.name, "Driver");
      }
      info.playerId = static_cast<uint8_t>(i + 1);
      info.strategy[0] = 50;  // fuel at the start, per cent
      const int32_t before = gRaceState.slotCount;
      gRaceState.SetPlayerInfo(info);
      if (gRaceState.slotCount != before + 1) {
        error = "slot " + std::to_string(i) + " refused";
        return false;
      }
      RaceSlot& slot = gRaceState.slots[before];
      slot.aiNameIndex = i % kAiDriverCount;
      slot.ChooseCar(slot.aiNameIndex, gCarNames[cars[static_cast<size_t>(i)]]);
    }
    session_ = StartGameSession(nullptr, 0, 0);
    for (int32_t i = 0; i < inSlots; ++i) {
      if (!gRaceState.slots[i].car || (!gRaceState.slots[i].ai && gRaceState.slots[i].info.kind != 0)) {
        error = "slot " + std::to_string(i) + " has no car or no driver";
        return false;
      }
    }
    // Each computer slot's fuel report before the start (the race setup's
    // check does it in a session).
    for (int32_t i = 0; i < inSlots; ++i)
      if (gRaceState.slots[i].ai) gRaceState.slots[i].ai->ReportFuelStrategy(gRaceState.slots[i], 0);
    for (size_t i = static_cast<size_t>(inSlots); i < cars.size(); ++i)
      if (!AddExtra(cars[i], skill, static_cast<int32_t>(i))) return false;
    // The extra cars are part of the field the drivers' traffic reads.
    std::vector<Car*> extraCars;
    for (Extra& e : extras_) extraCars.push_back(e.car.get());
    SetAiFieldExtraCars(extraCars.data(), static_cast<int32_t>(extraCars.size()));
    lapSteps.assign(cars.size(), {});
    for (std::vector<int32_t>& laps : lapSteps) laps.reserve(256);  // nothing allocated while racing
    lapsSeen.assign(cars.size(), 0);
    return true;
  }

  int32_t Count() const { return gRaceState.slotCount + static_cast<int32_t>(extras_.size()); }
  Car* CarOf(int32_t i) {
    return i < gRaceState.slotCount ? gRaceState.slots[i].car : extras_[static_cast<size_t>(i - gRaceState.slotCount)].car.get();
  }
  AiDriver* DriverOf(int32_t i) {
    return i < gRaceState.slotCount ? gRaceState.slots[i].ai : extras_[static_cast<size_t>(i - gRaceState.slotCount)].driver;
  }

  // One physics frame of the session; the laps each car completed are
  // noted with the car's step count.
  void Frame() {
    ++gSessionFrame;
    if (gFlushedFrame < gSessionFrame) FlushGamePackets(1);
    MultiplayerStep();
    session_->PhysicsFrame(1, 1);
    for (int32_t i = 0; i < Count(); ++i) {
      const Car* car = CarOf(i);
      if (car->race.lapsDone != lapsSeen[static_cast<size_t>(i)]) {
        lapsSeen[static_cast<size_t>(i)] = car->race.lapsDone;
        lapSteps[static_cast<size_t>(i)].push_back(car->stepCounter);
      }
    }
  }

  // The positions of every car and the four state sums of each.
  uint32_t Checksum() const {
    uint32_t reg = gRaceState.PositionChecksum();
    for (int32_t i = 0; i < gRaceState.slotCount; ++i)
      if (const Car* car = gRaceState.slots[i].car) Sum(*car, &reg);
    for (const Extra& e : extras_) Sum(*e.car, &reg);
    return reg;
  }

  GameSession* Session() { return session_; }
  // The race that runs now (null: none).
  static HeadlessRace* Current() { return gHarness; }

  // Per car, the step counts at which its laps were completed.
  std::vector<std::vector<int32_t>> lapSteps;
  std::string error;

  // The drivers' part of the physics frame: the race state's drivers, then
  // the extra drivers.
  static void UpdateAllDrivers(Car* viewedCar) {
    gRaceState.UpdateAi(viewedCar);
    if (!gHarness) return;
    for (Extra& e : gHarness->extras_) ComputerDrivers().UpdateDriver(e.driver, 0.01f, e.car.get() == viewedCar);
  }

 private:
  struct Extra {
    std::unique_ptr<Car> car;
    std::unique_ptr<PathFollower> follower;
    AiDriver* driver = nullptr;
  };

  static void Sum(const Car& car, uint32_t* reg) {
    uint32_t sums[4] = {};
    car.StateChecksum(sums);
    for (uint32_t s : sums) *reg = CrcAddU32(*reg, s);
  }

  // The grid along the straight that ends at the first path node, three
  // places abreast and six metres from row to row, its front row 8 m before
  // the node: room for every place of the race and for the extra cars
  // behind them.
  void LayTheGrid() {
    const std::vector<PathNode>& nodes = world_->aiPath->nodes;
    const PathNode& end = nodes[0];
    const PathNode& start = nodes[nodes.size() - 1];
    const float dx = static_cast<float>(end.x - start.x) / 65536.0f;
    const float dy = static_cast<float>(end.y - start.y) / 65536.0f;
    const float len = std::sqrt(dx * dx + dy * dy);
    StartGridObject& grid = *world_->startGrid;
    grid.x = end.x - RoundToInt(dx / len * 8.0f * 65536.0f);
    grid.y = end.y - RoundToInt(dy / len * 8.0f * 65536.0f);
    grid.heading = sim::Atan2(-dx, dy);
    grid.columns = 3;
    grid.rows = 11;
    grid.width = 8.0f;
    grid.rowSpacing = 6.0f;
    grid.stagger = 0.0f;
    grid.flags = 0;
    grid.Prepare();
  }

  // A car of the catalogue with a driver, not in a race slot: it takes
  // grid place `place` (behind the race's places).
  bool AddExtra(int carIndex, int32_t skill, int32_t place) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    GetCarDataBlob(carIndex, &data, &size);
    Extra e;
    if (data) e.car.reset(CreateCarFromImage(data, size, gCarCodes[carIndex], 0, nullptr, 0, nullptr));
    if (!e.car) {
      error = "extra car " + std::to_string(place) + " not made";
      return false;
    }
    e.follower = std::make_unique<PathFollower>();
    Car& car = *e.car;
    car.pathFollower = e.follower.get();
    int32_t at[3] = {0, 0, 0};
    world_->startGrid->GetPlace(place, at, &grid_heading_);
    e.follower->Locate(at[0], at[1], 1);
    car.position = {at[0], at[1], at[2]};
    car.ResetState(grid_heading_, 1, 1);
    car.engine.ResetIdle();
    car.pathNode = e.follower->node;
    car.ResetRaceState();
    car.SetFuelPercent(50);
    car.ResetMassState();
    e.driver = ComputerDrivers().MakeDriver(&car, skill);
    if (!e.driver) return false;
    ComputerDrivers().ResetDriver(e.driver, ComputerDriverStartMode());
    if (!AddPhysicsObject(&session_->physicsObjects, &car)) {
      error = "extra car " + std::to_string(place) + " not listed";
      return false;
    }
    extras_.push_back(std::move(e));
    return true;
  }

  static inline HeadlessRace* gHarness = nullptr;
  carfix::KitBodies bodies_;
  std::unique_ptr<TrackWorld> world_;
  bool ready_ = false;
  RunMode oldRunMode_ = RunMode::kInteractive;
  GameSession* session_ = nullptr;
  SessionFrameParts parts_{};
  std::vector<Extra> extras_;
  std::vector<uint16_t> lapsSeen;
  float grid_heading_ = 0.0f;
};

// A test that runs a headless race in the sample data folder: the folder is
// the working folder and `race_` is ready for the test to start.
class SampleRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    race_ = std::make_unique<HeadlessRace>();
    ASSERT_TRUE(race_->Ready()) << race_->error;
  }
  void TearDown() override {
    race_.reset();
    cwd_.reset();
  }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<HeadlessRace> race_;
};

}  // namespace headless
