#include "race/gamesession.h"
#include "race/racestate.h"
#include "vehicle/car.h"

GameSession* StartGameSession(ScreenBase* screen, int32_t kind, int32_t joinInProgress) {
  auto* session = new GameSession();
  session->screen = screen;
  session->running = 1;
  session->menuBackground = kind == 2 ? 1 : 0;
  gGameSession = session;
  session->StartRace(0, joinInProgress, 0);
  return session;
}

void GameSession::StartRace(int32_t, int32_t, uint32_t) {}
Car* GameSession::CreateSlotCar(int32_t) { return nullptr; }
void GameSession::ResetCarForStart(int32_t, int32_t, int32_t) {}
void GameSession::PlaceCarInPit(int32_t) {}
void GameSession::AutoSaveReplay() {}
void GameSession::ReapplyLighting() {}
void StartHeadTracker() {}

void GameSession::RunExitSequence() {
  if (gGameSession == this) gGameSession = nullptr;
  delete this;
}
