/*
 * Answers the program's questions about the race and the in-game session from shared global state,
 * mainly gRaceState and gGameSession. Most calls first test that the race state is created or the
 * session exists, and otherwise give a neutral answer such as null, false, -1 or 0. Participant
 * queries go through a bounds-checked slot lookup, while the loops over slots rely on the clamped
 * participant count. A few calls change the race, and ending it sets the game mode before stopping
 * the session.
 */
#include "race/racesession.h"

#include <cmath>
#include <cstdio>

#include "base/debuglog.h"
#include "base/frame.h"
#include "base/texts.h"
#include "input/controls.h"
#include "race/camera.h"
#include "race/gamesession.h"
#include "race/ingamekeys.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "net/packettype.h"
#include "services/computerdrivers.h"
#include "services/hud.h"
#include "net/network.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "world/follower.h"
#include "world/layoutdata.h"

namespace {

// Null for a slot outside the race. The separate limit of 32 holds even when slotCount is larger,
// in step with ParticipantCount. A valid slot may still have no car, so callers test that
// themselves.
const RaceSlot* SlotAt(int32_t slot) {
  if (slot < 0 || slot >= gRaceState.slotCount || slot >= 32) return nullptr;
  return &gRaceState.slots[slot];
}

}  // namespace

bool RaceSlotSession::InNearCarList(const RigidBody* car) {
  if (!gGameSession || !car) return false;
  const NearCarList& list = gGameSession->nearCars;
  for (int32_t i = 0; i < list.count; ++i)
    if (static_cast<const RigidBody*>(list.cars[i]) == car) return true;
  return false;
}

bool RaceSlotSession::SessionWantsMenuPacing() {
  // A stopped race gives true with or without a session; in other modes it takes a session that
  // has no viewed car.
  if (gGameMode == GameMode::kRaceStopped) return true;
  return gGameSession && !gGameSession->viewedCar;
}

void RaceSlotSession::PollControlsOutsideSession() {
  if (!gGameSession) PollAssignedControls();
}

void RaceSlotSession::ShowSpeedNotice() {
  if (gGameSession) ShowGameSpeed();
}

InRacePanel RaceSlotSession::PanelMode() { return Hud().PanelMode(); }
void RaceSlotSession::SetPanelMode(InRacePanel mode) { Hud().SetPanelMode(mode); }

void RaceSlotSession::SetCameraView(int32_t mode) { ::SetCameraView(mode); }

// Clamped to 0..32, so -1 gives 0 and 40 gives 32. Loops below index the slots directly with this
// as their bound.
int32_t RaceSlotSession::ParticipantCount() {
  const int32_t count = gRaceState.slotCount;
  return count < 0 ? 0 : (count > 32 ? 32 : count);
}

RigidBody* RaceSlotSession::ParticipantCar(int32_t slot) {
  const RaceSlot* s = SlotAt(slot);
  return s ? s->car : nullptr;
}

int32_t RaceSlotSession::ParticipantPlayerKind(int32_t slot) {
  const RaceSlot* s = SlotAt(slot);
  // -1 keeps an empty slot distinct from kind 0, which ReportObjectHit tests for.
  if (!s || !s->car) return -1;
  return s->info.kind;
}

RigidBody* RaceSlotSession::ViewedCar() { return GetViewedCar(); }

int32_t RaceSlotSession::ParticipantPlayerId(int32_t slot) {
  const RaceSlot* s = SlotAt(slot);
  return s && s->car ? s->info.playerId : -1;
}

int32_t RaceSlotSession::ParticipantConnection(int32_t slot) {
  const RaceSlot* s = SlotAt(slot);
  return s && s->car ? s->info.connectionIndex : -1;
}

bool RaceSlotSession::MprPlaying() { return gMprPlaying != 0; }

bool RaceSlotSession::FrameCounter(int32_t* counter) {
  // On false the counter is left untouched; a null counter merely asks whether a race exists.
  if (!gRaceState.created) return false;
  if (counter) *counter = static_cast<int32_t>(gRaceState.raceFrame);
  return true;
}

bool RaceSlotSession::HotLapCheckOn() { return gRaceState.created && gRaceState.hotLapActive != 0; }

void RaceSlotSession::InvalidateHotLap(int32_t reason) {
  if (gRaceState.created) gRaceState.InvalidateHotLap(reason);
}

bool RaceSlotSession::LayoutStartDefined() { return gLayoutStart.defined != 0; }

void RaceSlotSession::ReportObjectHit(const FixedVec3& point, float radius) {
  int32_t nearest = -1;
  float best = 0.0f;
  for (int32_t slot = 0; slot < ParticipantCount(); ++slot) {
    const RigidBody* car = ParticipantCar(slot);
    if (!car) continue;
    // Positions are fixed point with 65536 units to the metre, so 196608 and 65536 lie 2 m apart.
    // Subtracting as unsigned lets the difference wrap, where signed overflow would be undefined.
    const auto metres = [](int32_t a, int32_t b) {
      return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b))) *
             (1.0f / 65536.0f);
    };
    const float dx = metres(car->position.x, point.x), dy = metres(car->position.y, point.y),
                dz = metres(car->position.z, point.z);
    // This is the squared distance, compared with the squared reach to avoid a root: radius 1 and
    // car radius 2 give a reach of 3, so a value of 8 is inside and 9 is not. On a tie the lower
    // slot stays.
    const float distance = dx * dx + dy * dy + dz * dz;
    const float reach = radius + car->radius;
    if (distance < reach * reach && (nearest < 0 || distance < best)) {
      nearest = slot;
      best = distance;
    }
  }
  // The kind is tested only after the nearest car is chosen, so a nearer car of another kind
  // suppresses the report even if a kind 0 car is also within reach.
  if (nearest < 0 || ParticipantPlayerKind(nearest) != 0) return;
  if (ParticipantCar(nearest) == ViewedCar()) RulePlayUiSound(UiSound::kInvalidKey);
  if (gMprPlaying) return;
  const uint8_t packet[4] = {TypeByte(PacketType::kTimeAdded), static_cast<uint8_t>(ParticipantPlayerId(nearest)), 2, 0};
  RuleSend(StepSend::kQueue, packet, sizeof packet);
}

void RaceSlotSession::LayoutQualifyingOff() { gRaceState.qualifyingMinutes = 0; }

void RaceSlotSession::ClearRaceResults() {
  if (gRaceState.created) gRaceState.ClearResults();
}

void RaceSlotSession::SetOneLapRace() { gRaceState.raceLength = 1; }

void RaceSlotSession::ResetPathFollowers() {
  for (int32_t i = 0; i < ParticipantCount(); ++i) {
    Car* car = gRaceState.slots[i].car;
    if (car && car->pathFollower) car->pathFollower->Reset();
    // Done outside the car test, so a slot's computer driver is reset even when the slot has no
    // car.
    if (AiDriver* ai = gRaceState.slots[i].ai) ComputerDrivers().ResetDriver(ai, ComputerDriverStartMode());
  }
}

bool RaceSlotSession::ChildScreenOpen() {
  return gGameSession && gGameSession->screen && gGameSession->screen->child;
}

bool RaceSlotSession::ViewedCarIsLocal() {
  // The viewed car must be non-null first, since two null pointers would compare equal and count
  // as local.
  return gGameSession && gGameSession->viewedCar && gGameSession->viewedCar == gGameSession->localCar;
}

float RaceSlotSession::LookAngle() { return gGameSession ? gGameSession->lookTarget : 0.0f; }
float RaceSlotSession::SmoothedLookAngle() { return gGameSession ? gGameSession->lookAngle : 0.0f; }
bool RaceSlotSession::MouseLookActive() { return gGameSession && gGameSession->mouseCaptured; }
int32_t RaceSlotSession::CarViewLookMode() { return gGameSession ? gGameSession->lookMode : 0; }

int32_t RaceSlotSession::HeadTrackerStaleCount() { return gGameSession ? gGameSession->tracker.staleCount : 30; }
float RaceSlotSession::HeadTrackerYaw() { return gGameSession ? gGameSession->tracker.data.yaw : 0.0f; }
void RaceSlotSession::StartHeadTracking() { StartHeadTracker(); }

bool RaceSlotSession::GamePaused() { return gPaused != 0; }
bool RaceSlotSession::FreeViewActive() { return gGameSession && gGameSession->freeView; }

bool RaceSlotSession::CurrentRace(StartRace* out) {
  if (!gRaceState.created) return false;
  // Callers may pass null to ask only whether a race exists.
  if (out) {
    out->startTime = gRaceState.delaySeconds;
    out->wind = gRaceState.wind;
    out->raceLength = gRaceState.raceLength;
    out->qualifying = gSessionPhase == SessionPhase::kQualifying;
    out->multiplayer = gMultiplayerOn != 0;
  }
  return true;
}

void RaceSlotSession::StartParticipantsRaceTiming() {
  // The timing is the race's, not the car's: every copy starts it at the
  // same race step, whenever it joined. A copy that keeps the timing it was
  // given leaves it alone. The log marks the green.
  DebugLog("Race : green light");
  if (gRaceState.timingKept) return;
  // Race steps run at 100 per second of delay, so a delay of 5 starts the timing at step 500. The
  // cast precedes the multiplication, so only whole seconds count.
  const int32_t startStep = static_cast<int32_t>(gRaceState.delaySeconds) * 100;
  const int32_t frame = static_cast<int32_t>(gRaceState.raceFrame);
  for (int32_t i = 0; i < ParticipantCount(); ++i)
    if (Car* car = gRaceState.slots[i].car) car->StartRaceTiming(startStep, frame);
}

bool RaceSlotSession::StartPlacing() { return gGameSession && gGameSession->placingCar; }

bool RaceSlotSession::LayoutStartPlace(int32_t position[3], float* heading) {
  // Without a defined start both outputs keep their old values, so callers must check the result
  // before using them.
  if (!gLayoutStart.defined) return false;
  position[0] = gLayoutStart.x;
  position[1] = gLayoutStart.y;
  position[2] = gLayoutStart.z;
  *heading = gLayoutStart.heading;
  return true;
}

void RaceSlotSession::RequestEndRace() {
  // Does nothing in multiplayer or without a session. Otherwise the session kind and game mode are
  // set first, so code run by Stop already sees the race as stopped.
  if (gMultiplayerOn || !gGameSession) return;
  // The race is over and the setup screen takes the session again.
  gSessionKind = 0;
  gGameMode = GameMode::kRaceStopped;
  gGameSession->Stop();
}

// Built on the first call and shared by all callers, which matters because the object owns the
// knowledge display's data.
RaceSlotSession& ProgramRaceSession() {
  static RaceSlotSession session;
  return session;
}
