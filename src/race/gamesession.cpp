/*
 * Takes a car out of the running session. Session pointers and lists let go of it before the slot
 * releases it, and only afterwards is a new viewed car picked. Without a session or a car, only
 * the slot's release runs.
 */
#include "race/gamesession.h"

#include <algorithm>

#include "net/connections.h"
#include "net/netstate.h"
#include "net/transport.h"
#include "race/ingamekeys.h"
#include "race/racestate.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"

GameSession* gGameSession = nullptr;

// Closes the gaps in place, keeping the order and each car's distance beside it; an absent car
// changes nothing.
void NearCarList::Remove(const Car* car) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (cars[i] == car) continue;
    cars[kept] = cars[i];
    distanceSq[kept] = distanceSq[i];
    ++kept;
  }
  count = kept;
}

void RemoveSlotCar(RaceSlot& slot) {
  GameSession* s = gGameSession;
  Car* car = slot.car;
  if (!s || !car) {
    slot.ReleaseCar();
    return;
  }
  if (gMultiplayerOn) {
    const int32_t owner = slot.info.connectionIndex;  // an index into the table, not an id
    if (owner < std::clamp(gConnectionCount, 1, kMaxConnections)) {
      gConnections[owner].vote = 0;
      gConnections[owner].inRaceMark = 0;
    }
  }
  if (s->localCar == car) s->localCar = nullptr;
  if (s->controls.car == car) s->controls.car = nullptr;
  s->nearCars.Remove(car);
  const bool wasViewed = s->viewedCar == car;
  if (wasViewed) s->viewedCar = nullptr;
  s->physicsObjects.Remove(car);
  // The active physics list may be a different one from the session's; the comparison avoids
  // removing twice from the same list.
  if (gPhysicsList && gPhysicsList != &s->physicsObjects) gPhysicsList->Remove(car);
  slot.ReleaseCar();
  // The view moves on among the cars that remain.
  if (wasViewed) {
    if (s->localCar) {
      s->SetViewedCar(s->localCar);
    } else {
      s->ApplyViewMode(ViewMode::kTrackCamera);
      CycleViewedCar(s, 0);
    }
  }
  if (gGameMode == GameMode::kLive && gSessionPhase == SessionPhase::kRace && !gLayoutStart.defined)
    gRaceState.ResultsChanged();
}
