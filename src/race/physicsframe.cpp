// One physics frame: 0.01 s of the whole game in a fixed order — computer
// drivers, the local controls, the track world, the single-player replay,
// particles, the physics world with every car (its sounds and messages
// delivered after it), the free camera, the head look and the frame end. The replays rely on the order: controls are
// recorded after the drivers and controls wrote them and before the physics
// step, and the checksum covers the positions before the step of its frame.
// Nothing here allocates.
#include <cmath>

#include "base/config.h"
#include "base/simmath.h"
#include "base/smallfiles.h"
#include "gfx/effects.h"
#include "gfx/freecam.h"
#include "race/aitraffic.h"
#include "race/editorcamera.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "services/computerdrivers.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/physicsworld.h"
#include "vehicle/stepoutputs.h"
#include "world/trackworld.h"

namespace {

using sim::kPi;
constexpr int32_t kControlWords = kControlWordCount;

int32_t SlotsInUse() {
  const int32_t n = gRaceState.slotCount;
  return n < 0 ? 0 : (n > 32 ? 32 : n);
}

void RunAi(Car* viewedCar) { gRaceState.UpdateAi(viewedCar); }

void RunDriverControls(GameSession& s, int32_t remaining) {
  s.controls.car = s.localCar;
  DriverControls::Update(s.controls, remaining);
}

void RunWorldStep() {
  if (gTrackWorld) gTrackWorld->Step();
}

// Recording: every changed control word of every car goes out as pairs
// {word index, new value} of that slot; a checksum of the positions before
// the step every 256 frames. Playback applies the frame's stored packets.
void RunReplayStep(GameSession&) {
  if (gSprRecording) {
    const int32_t n = SlotsInUse();
    for (int32_t i = 0; i < n; ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      if (!slot.car) continue;
      uint16_t pairs[2 * kControlWords];
      int32_t count = 0;
      for (int32_t w = 0; w < kControlWords; ++w) {
        const uint16_t v = slot.car->controls.words[w];
        if (v == slot.recordedControls[w]) continue;
        pairs[2 * count] = static_cast<uint16_t>(w);
        pairs[2 * count + 1] = v;
        slot.recordedControls[w] = v;
        ++count;
      }
      if (count > 0) Session().SprWriteInputs(i, pairs, count);
    }
    if ((gRaceState.raceFrame & 0xFF) == 0)
      Session().SprWriteChecksum(gRaceState.raceFrame, gRaceState.PositionChecksum());
  } else if (gGameMode == GameMode::kReplay) {
    Session().SprPlayPackets(gRaceState.raceFrame);
  }
}

void RunParticles() { StepParticles(); }

void RunPhysicsStep(GameSession& s, int32_t lastFlag) {
  PhysicsWorldStep(gPhysicsList ? gPhysicsList : &s.physicsObjects, lastFlag);
  DeliverStepOutputs(gStepOutputs);
}

// The free camera: the editor's camera and the smoothing in the order the
// follow-car flag gives.
void RunFreeCamera(GameSession& s) { StepEditorCameraInPhysics(&s); }

void RunUpdateLook(GameSession& s) { s.UpdateLook(); }
void RunEndFrame(GameSession& s) { s.EndPhysicsFrame(); }

}  // namespace

void RaceState::UpdateAi(Car* viewedCar) {
  RefreshAiField();
  const int32_t n = SlotsInUse();
  for (int32_t i = 0; i < n; ++i) {
    RaceSlot& slot = slots[i];
    if (slot.ai && slot.car && !slot.car->parked)
      ComputerDrivers().UpdateDriver(slot.ai, 0.01f, slot.car == viewedCar);
  }
}

void GameSession::PhysicsFrame(int32_t lastFlag, int32_t remaining) {
  SessionFrameParts& p = gSessionFrameParts;
  // The race is stopped: not even the frame end.
  if (gGameMode == GameMode::kRaceStopped) return;
  // Computer drivers, unless a replay plays.
  if (gGameMode != GameMode::kReplay && !gMprPlaying) p.updateAi(knowledgeDisplay ? viewedCar : nullptr);
  // The local driver's controls.
  if (localCar) p.driverControls(*this, remaining < 1 ? 1 : remaining);
  // The replay player froze the game at its end.
  if (replayFreeze) return;
  // The track world and the single-player replay.
  p.worldStep();
  p.replayStep(*this);
  // A stopped session still counts its frames.
  if (!running) {
    ++gRaceState.raceFrame;
    return;
  }
  // Particles, then the physics world.
  p.particles();
  p.physicsStep(*this, lastFlag);
  // The physics step may have changed the words.
  if (gSprRecording) {
    const int32_t n = SlotsInUse();
    for (int32_t i = 0; i < n; ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      if (!slot.car) continue;
      for (int32_t w = 0; w < kControlWords; ++w) slot.recordedControls[w] = slot.car->controls.words[w];
    }
  }
  // The free camera.
  if (freeView && !gPaused) p.freeCamera(*this);
  // The head look and the frame end.
  p.updateLook(*this);
  p.endFrame(*this);
}

void GameSession::EndPhysicsFrame() {
  ++gRaceState.raceFrame;
  ++sessionFrame;
  for (int32_t& c : displayCountdowns)
    if (c > 0) --c;
  if ((gRaceState.raceFrame & 0x7F) == 0) gRaceState.ComputeOrder();
}

void GameSession::UpdateLook() {
  Car* car = viewedCar;
  if (!car) return;
  const bool customView = gViewMode == ViewMode::kCustom;
  const int32_t lookSetting = customView ? (gCarView.customLookFunction == 1 ? 1 : 0) : gConfig.steerLook;
  const bool steered = lookSetting == 1;
  float target = 0.0f;
  switch (lookMode) {
    case 0:
      target = steered ? gConfig.steerLookAmount * car->steerAngle
                       : -(customView ? gCarView.customRotation : gCarView.cockpitRotation);
      break;
    case 1:
      target = lookTarget < 0.0f ? -kPi / 2 : kPi / 2;
      break;
    case 2:
      target = kPi * gConfig.buttonLook / 180.0f;
      break;
    case 3:
      target = -kPi * gConfig.buttonLook / 180.0f;
      break;
    default:
      target = 0.0f;
      break;
  }
  lookTarget = target;
  if (gConfig.instantLook && (!steered || lookMode != 0 || lastLookMode != 0)) {
    lookAngle = target;
    lookVelocity = 0.0f;
  } else {
    lookVelocity += ((target - lookAngle) * 500.0f - lookVelocity * 40.0f) * 0.01f;
    lookAngle += lookVelocity * 0.01f;
  }
  lastLookMode = lookMode;
}

SessionFrameParts DefaultSessionFrameParts();

namespace session_parts {
// The physics frame's own parts, filled into the defaults by the frame.
void FillPhysicsParts(SessionFrameParts& p) {
  p.updateAi = RunAi;
  p.driverControls = RunDriverControls;
  p.worldStep = RunWorldStep;
  p.replayStep = RunReplayStep;
  p.particles = RunParticles;
  p.physicsStep = RunPhysicsStep;
  p.freeCamera = RunFreeCamera;
  p.updateLook = RunUpdateLook;
  p.endFrame = RunEndFrame;
}
}  // namespace session_parts
