// The game session's start: the record made from the race state and the
// loaded track world, each participant's car, and the (re)start of the race.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/mixer.h"
#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/frame.h"
#include "net/packettype.h"
#include "base/report.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "input/drivercontrols.h"
#include "race/camera.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "scene/carlook.h"
#include "services/commands.h"
#include "services/computerdrivers.h"
#include "services/hud.h"
#include "services/input_devices.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/session.h"
#include "services/world.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "world/follower.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

namespace {

int32_t UsedSlots() {
  const int32_t n = gRaceState.slotCount;
  return n < 0 ? 0 : (n > kMaxRaceSlots ? kMaxRaceSlots : n);
}

// "race", "qualifying" or "practice session" for the session messages.
const char* SessionNoun() {
  if (gRaceState.qualifyingMinutes != 0 && gSessionPhase == SessionPhase::kQualifying) return Tx(TX_3a_smlqulng);
  if (gRaceState.raceLength == 0) return Tx(TX_3a_smlpract);
  return Tx(TX_3a_sml_race);
}

// A pool entry no car points at.
PathFollower* FreeFollower(GameSession& session) {
  for (PathFollower& f : session.followers) {
    bool used = false;
    for (int32_t i = 0; i < kMaxRaceSlots && !used; ++i)
      used = gRaceState.slots[i].car && gRaceState.slots[i].car->pathFollower == &f;
    if (!used) return &f;
  }
  return nullptr;
}

// The catalogue index of a slot body's car name (full name or code); -1 for
// any other name, which is never made into a path.
int32_t CatalogueIndexOf(const char* carName) {
  char name[sizeof RaceSlot{}.body.carName + 1] = {};
  std::memcpy(name, carName, sizeof RaceSlot{}.body.carName);
  if (!name[0]) return -1;
  const int32_t byName = CarIndexByName(name);
  return byName >= 0 ? byName : CarIndexByCode(name);
}

uint32_t NowMs() { return gGameClock.gameTimeMs; }

}  // namespace

// The session's start: the record, the cars, the race, then the session's music and view.
void QueueRaceConditions() {
  uint8_t packet[12] = {TypeByte(PacketType::kRaceConditions), 0};
  const uint32_t word = StepRandom();
  packet[2] = static_cast<uint8_t>(word);
  packet[3] = static_cast<uint8_t>(word >> 8);
  if (gRaceState.wind != 0 && gTrackWorld) {
    uint32_t speed, direction;
    std::memcpy(&speed, &gTrackWorld->windBaseSpeed, 4);
    std::memcpy(&direction, &gTrackWorld->windBaseDirection, 4);
    for (int b = 0; b < 4; ++b) {
      packet[4 + b] = static_cast<uint8_t>(speed >> (8 * b));
      packet[8 + b] = static_cast<uint8_t>(direction >> (8 * b));
    }
  }
  QueueGamePacket(packet, sizeof packet);
}

GameSession* StartGameSession(ScreenBase* screen, int32_t kind, int32_t joinInProgress) {
  // The session record over the screen's garage background.
  auto* session = new GameSession();
  session->screen = screen;
  session->sessionFrame = 0;
  if (screen) {
    session->savedBackground = screen->backgroundName;
    screen->backgroundName = "garage";
  }
  // The background picture as a stopped race shows it.
  const GameMode mode = gGameMode;
  gGameMode = GameMode::kRaceStopped;
  SetBackgroundPicture(kind == 2 && screen ? screen->backgroundName : nullptr);
  gGameMode = mode;
  // The title logo released.
  if (gTitleLogoMaterial) {
    ReleaseMaterialSlot(&gTitleLogoMaterial);
    session->logoReleased = 1;
  }
  // The session runs: the HUD reset, the environment applied, the track camera.
  session->running = 1;
  gGameSession = session;
  Hud().ResetHud();
  World().ReleaseEnvironmentTexture();
  if (gTrackWorld) gTrackWorld->ApplyEnvironment(false);
  InsertBackgroundMode(2);
  gViewMode = ViewMode::kTrackCamera;
  // A dedicated host's name display set to 1; the music stops; a session
  // of kind 2 keeps the menu background.
  if (gDedicatedHost) gConfig.showNames = 1;
  MusicStop(1);
  if (kind == 2) session->menuBackground = 1;
  // The cars of the slots.
  gRaceState.carsPending = 1;
  int32_t made = 0;
  for (int32_t i = 0; i < UsedSlots(); ++i) {
    if (gRaceState.slots[i].info.flags & 0x0100) continue;
    if (session->CreateSlotCar(i)) ++made;
  }
  // The start time (a quarter second a car) and the race's first frame.
  uint32_t startFrame = 0;
  if (!joinInProgress) {
    gSessionStartMs += 250u * static_cast<uint32_t>(made);
  } else if (gMprPlaying) {
    startFrame = gRaceState.raceFrame;
    gSessionStartMs = NowMs() - 10u * gRaceState.raceFrame + 250u * static_cast<uint32_t>(made);
  } else {
    startFrame = gSessionFrame > gRaceStartFrame ? gSessionFrame - gRaceStartFrame : 0;
  }
  // The race starts.
  session->StartRace(gGameMode == GameMode::kReplay ? 1 : 0, joinInProgress, startFrame);
  // A join into a race in progress: the lamps, each car's laps, damage,
  // impacts and pit state, and a guest tells its host it is in.
  if (joinInProgress) {
    // A race past its start shows the green lamps.
    if (gTrackWorld && gRaceState.raceFrame >= static_cast<uint32_t>(gRaceState.delaySeconds) * 100u)
      gTrackWorld->GreenLight(nullptr);
    const int32_t checkpoints = World().CheckpointCount();
    for (int32_t i = 0; i < UsedSlots(); ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      Car* car = slot.car;
      if (!car) continue;
      car->race.lapsDone = car->race.lapsCompleted = 0;
      car->race.nextCheckpoint = checkpoints + 1;
      bool anyDamage = false;
      for (uint8_t b : slot.joinDamageState) anyDamage = anyDamage || b != 0;
      if (anyDamage) car->ApplyDamageState(slot.joinDamageState, sizeof slot.joinDamageState);
      if (slot.joinImpactsPresent) {
        for (const auto& impact : slot.joinImpacts) {
          if (impact[1] == 0) continue;
          car->RecordImpact(static_cast<uint32_t>(impact[0]) | static_cast<uint32_t>(impact[1]) << 8 |
                            static_cast<uint32_t>(impact[2]) << 16 | static_cast<uint32_t>(impact[3]) << 24);
          car->pendingImpact = 1;
        }
      }
      car->ApplyPitState(slot.joinPitState, sizeof slot.joinPitState);
      if (car->race.resultRecorded) car->MarkFinished();
    }
    gRaceState.waitingForFinishers = 0;
    if (gMultiplayerOn && !gIsHost && !gMprPlaying) {
      const uint8_t entered[4] = {TypeByte(PacketType::kGuestInGame), 0, 0, 0};
      SendToHost(entered, sizeof entered);
    }
  }
  // The dashboards' gauges, the in-race music, the head tracker and the
  // cars' reflection texture.
  Hud().InitDashboardDials();
  SetMusicContext(1);
  StartHeadTracker();
  World().CreateEnvironmentTexture();
  // The name display set to 1 becomes 2; screen flag 0x20 cleared.
  if (gConfig.showNames == 1) gConfig.showNames = 2;
  gConfig.screenFlags &= ~0x20;
  return session;
}

Car* GameSession::CreateSlotCar(int32_t slotIndex) {
  if (slotIndex < 0 || slotIndex >= UsedSlots()) return nullptr;
  RaceSlot& slot = gRaceState.slots[slotIndex];
  if (!slot.body.carName[0]) return nullptr;
  if (slot.car) return slot.car;  // made already
  Car* car = nullptr;
  const int32_t index = CatalogueIndexOf(slot.body.carName);
  if (index >= 0) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    GetCarDataBlob(index, &data, &size);
    if (data)
      car = CreateCarFromImage(data, size, gCarCodes[index], -1, &slot.body.setup, -1, &slot.body.colours);
  }
  if (!car) {
    char name[sizeof slot.info.name + 1] = {};
    std::memcpy(name, slot.info.name, sizeof slot.info.name);
    char line[128];
    FormatTranslated(line, sizeof line, Tx(TX_3a_noldxcar), {name});
    Reports().ShowMessage(line, 0xFFFFFFFFu);
    if (gGameSession) gRaceState.carsPending = 0;
    return nullptr;
  }
  car->remote = gMprPlaying || slot.info.kind == 1 || slot.info.kind == 3 ? 1 : 0;
  car->ApplyPlayerFlags(slot.info.flags);
  std::memcpy(car->plateText, slot.info.plate, sizeof car->plateText);
  RebuildCarGraphics(*car, 0);
  car->pathFollower = FreeFollower(*this);
  slot.car = car;
  if (!car->remote && gGameMode != GameMode::kReplay && slot.info.kind == 0) {
    controls.car = car;
    Commands().RunScript(gCarCodes[index], LineOrigin::kOwn);
  }
  if (!car->remote && gGameMode != GameMode::kReplay && slot.info.kind == 2) {
    // A lesson's drivers get easier down the grid.
    const int32_t skill = gScriptedMode ? std::max(0, (2 - slotIndex) * 2) : gRaceState.aiSkill;
    slot.ai = ComputerDrivers().MakeDriver(car, skill);
  }
  return car;
}

void GameSession::StartRace(int32_t replay, int32_t joinInProgress, uint32_t startFrame) {
  if (!gRaceState.created) return;
  // The car-sound stream and the sound channels stopped.
  StopCarSoundStream();
  ResetSoundChannels();
  // Under the start overlay the message line says the session is starting.
  if (CurrentBackgroundMode() == 1) {
    char line[96];
    FormatTranslated(line, sizeof line, Tx(TX_3a_thexisst), {SessionNoun()});
    Reports().ShowMessageSystem(line);
  }
  // The horn and light words, the trees' sway sphere and the race state reset.
  controls.hornSent = controls.hornChanged = controls.flashSent = controls.flashChanged = 0;
  World().InitSwaySphere();
  // The race's seed, and the crowds, track-side figures and marshals drawn
  // from it (the world's random word is left as it was, so copies with and
  // without figures go on alike).
  gRaceState.randomSeed = World().WorldRandom();
  World().RecreateObjectInstances(gRaceState.randomSeed);
  gRaceState.ResetForStart(joinInProgress);
  // The race's first frame and the session clock.
  if (gMultiplayerOn && !joinInProgress) gRaceStartFrame = gFramesDone;
  sessionClock = 0;
  gRaceState.raceFrame = startFrame;
  // A live race keeps the world's clock, configuration and lighting and sets
  // its start delay; a replay puts the world's clock back.
  const int32_t slots = UsedSlots();
  if (!replay) {
    if (gTrackWorld) {
      gRaceState.worldClockAtStart = gTrackWorld->worldClock;
      gRaceState.config = static_cast<uint32_t>(gTrackWorld->currentConfig);
      gRaceState.reversed = gTrackWorld->reversed ? 1u : 0u;
      gRaceState.lighting = static_cast<uint32_t>(gTrackWorld->currentEnvironment);
    }
    gGameMode = GameMode::kLive;
    if (!joinInProgress && !(gScriptedMode && slots == 1)) {
      int32_t delay;
      if (gLayoutStart.defined) delay = 6;
      else if (gRaceState.raceLength == 0 || gSessionPhase == SessionPhase::kQualifying) delay = 3;
      else delay = slots / 2 + (gMultiplayerOn ? 12 : 8);
      gRaceState.delaySeconds = static_cast<uint8_t>(delay);
    }
  } else {
    if (gTrackWorld) gTrackWorld->worldClock = gRaceState.worldClockAtStart;
    gGameMode = GameMode::kReplay;
  }
  // The start sequence reset; a host sends the race conditions (a random
  // word and the wind).
  if (gTrackWorld) {
    ::StartRace race;
    gTrackWorld->ResetStartSequence(Session().CurrentRace(&race) ? &race : nullptr);
  }
  if (gMultiplayerOn && IsActiveHost()) QueueRaceConditions();
  // A replay is watched as a spectator; a live race runs at game speed 1.
  spectating = replay || gMprPlaying ? 1 : 0;
  if (!spectating) gGameClock.gameSpeed = 1.0f;
  // The local and viewed cars cleared, the track camera by default.
  localCar = viewedCar = nullptr;
  defaultView = ViewMode::kTrackCamera;
  // Each slot placed for the start; the viewed car is the one of the highest
  // player kind, and the local human driver's car is the local car.
  int32_t bestPriority = -1;
  for (int32_t i = 0; i < slots; ++i) {
    RaceSlot& slot = gRaceState.slots[i];
    if (!joinInProgress) {
      slot.info.startPosition = static_cast<uint8_t>(i);
      slot.info.noStartPosition = 0;
    }
    if (slot.ai) ComputerDrivers().ResetDriver(slot.ai, ComputerDriverStartMode());
    ResetCarForStart(i, 0, joinInProgress);
    if (!slot.car) continue;
    static constexpr int32_t kPriority[4] = {4, 3, 2, 1};
    const int32_t priority = slot.info.kind < 4 ? kPriority[slot.info.kind] : 0;
    if (priority > bestPriority) {
      bestPriority = priority;
      viewedCar = slot.car;
    }
    if (slot.info.kind == 0 && priority == 4 && viewedCar == slot.car && !spectating) {
      localCar = slot.car;
      defaultView = ViewMode::kDriver;
    }
  }
  controls.car = localCar;
  // The view mode, the object grid with the movable objects' bodies made
  // afresh and the physics list of the cars; the hot-lap splits cleared.
  if (!keepViewMode) ApplyViewMode(defaultView);
  physicsObjects.Clear();
  SetPhysicsList(&physicsObjects);
  if (gTrackWorld)
    gTrackWorld->RebuildMovableGrid();
  else
    physicsObjects.CollectCars();
  if (!spectating) gRaceState.ClearHotLapSplits();
  // The reset, limiter, traction-control and ignition latches set.
  controls.resetLatch = controls.speedLimiterLatch = controls.tractionControlLatch = controls.ignitionLatch = 1;
  // The session's overlay pushed once.
  if (CurrentBackgroundMode() != 1 && !overlayPushed) {
    PushBackgroundMode(1);
    overlayPushed = 1;
    sessionFrame = 0;
  }
  // The first skin check: 4 s after a join, else 4 s after the start delay.
  const uint32_t delay = gRaceState.delaySeconds;
  nextSkinCheck = NowMs() + (joinInProgress ? 4000u : (delay * 5u + 20u) * 200u);
}

void GameSession::ResetCarForStart(int32_t slotIndex, int32_t toPit, int32_t joinInProgress) {
  if (slotIndex < 0 || slotIndex >= UsedSlots()) return;
  RaceSlot& slot = gRaceState.slots[slotIndex];
  Car* car = slot.car;
  if (!car) return;
  if (!spectating) car->AttachToDriver();
  if (car->pathFollower) car->pathFollower->Reset();
  int32_t place[3] = {0, 0, 0};
  float heading = 0.0f;
  TrackPath* path = gTrackWorld ? gTrackWorld->racePath : nullptr;
  if (gTrackWorld) {
    const int32_t n = slot.info.startPosition;
    if (toPit) {
      gTrackWorld->GetPitPosition(place, &heading, n, nullptr, nullptr);
    } else {
      placingCar = 1;
      gTrackWorld->GetStartPosition(place, &heading, n, false, nullptr);
      placingCar = 0;
      if (n >= 0 && n < kMaxRaceSlots) std::memcpy(gRaceState.startPositions[n], place, sizeof place);
      const int32_t line = path ? path->checkpointNodes[0] : -1;
      if (gRaceState.hotLapMode && !gLayoutStart.defined && line >= 0 &&
          line < static_cast<int32_t>(path->nodes.size())) {
        // A hot lap starts on the line, a quarter of the half width across.
        const PathNode& node = path->nodes[static_cast<size_t>(line)];
        node.LateralPoint(place, (node.rightLimit - node.leftLimit) * 0.125f);
        heading = sim::Atan2(-node.dir[0], node.dir[1]);
      }
    }
  }
  if (!joinInProgress && car->pathFollower && path) car->pathFollower->Locate(place[0], place[1], 1);
  car->position = {place[0], place[1], place[2]};
  car->ResetState(heading, 1, 1);
  car->engine.ResetIdle();
  car->pathNode = car->pathFollower ? car->pathFollower->node : -1;
  car->lane = 0;
  if (path && car->pathNode >= 0 && car->pathNode < static_cast<int32_t>(path->nodes.size()))
    car->lane = path->nodes[static_cast<size_t>(car->pathNode)].LateralSlot(place[0], place[1]);
  // The race state is cleared before the fuel goes in: the clearing empties
  // the tank.
  car->ResetRaceState();
  car->ClearStatusTexts();
  car->SetFuelPercent(slot.info.strategy[0]);
  car->ResetMassState();
}

void GameSession::PlaceCarInPit(int32_t slotIndex) {
  if (!gRaceState.created || slotIndex < 0 || slotIndex >= UsedSlots() || !gRaceState.slots[slotIndex].car) return;
  ResetCarForStart(slotIndex, 1, 0);
}

void GameSession::AutoSaveReplay() {
  const bool shortRace = gRaceState.raceFrame < 3000 || sessionFrame < 3000;
  if (gMultiplayerOn) {
    const bool was = gMprRecording != 0;
    Session().MprStop();
    if (was && !shortRace && gConfig.mprAutoSave == 2) Session().KeepAutoReplay(1);
  } else {
    const bool was = gSprRecording != 0;
    Session().SprStop();
    if (was && !shortRace && gConfig.sprAutoSave == 2 && !spectating && !(screen && screen->child))
      Session().KeepAutoReplay(0);
  }
}

void GameSession::ReapplyLighting() {
  if (!gTrackWorld) return;
  GameSession* session = gGameSession;
  if (!session) {
    gTrackWorld->ApplyEnvironment(false);
    World().CreatePlainEnvironmentTexture();
    return;
  }
  const uint32_t clock = gTrackWorld->worldClock;
  gTrackWorld->worldClock = gRaceState.worldClockAtStart;
  gTrackWorld->ApplyEnvironment(false);
  gTrackWorld->worldClock = clock;
  World().CreateEnvironmentTexture();
}

void StartHeadTracker() {
  if (!gGameSession || !InputDevices().TrackIRInUse()) return;
  if (InputDevices().TrackIrStartData() != 0) {
    DebugLog("TrackIR : could not start");
    InputDevices().ReleaseTrackIR();
  }
}
