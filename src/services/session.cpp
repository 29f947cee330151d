/*
 * Gives the session words their start values; even the null session writes some of them, such as
 * gViewMode and the recording flags.
 */
#include "services/session.h"

GameMode gGameMode = GameMode::kFrontEnd;
int32_t gMprPlaying = 0;
int32_t gMprRecording = 0;
int32_t gSprRecording = 0;
ViewMode gViewMode = ViewMode::kFollow;
int32_t gPaused = 0;
uint32_t gSessionFrame = 0;
int32_t gRaceSetupBusy = 0;
SessionPhase gSessionPhase = SessionPhase::kOutsideRace;
int32_t gScriptedMode = 0;
int32_t gWrongWayRule = 0;
int32_t gLessonFinishOnStop = 0;
// No qualifying, five laps, no wind.
HostRaceSettings gHostRace = {0, 5, 0};


template <>
SessionProvider& Provider<SessionProvider>::Null() {
  static NullSession null;
  return null;
}
