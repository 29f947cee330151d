// Session, race-state and replay services the command line, the status files
// and the text commands call before the race code exists. Stand-ins with the
// least behaviour: no session, no participants, nothing recorded.
#pragma once

#include <cstdint>

extern int32_t gGameMode;     // 0 front end, 1 no race running, 2 live session, 3 single-player replay
extern int32_t gMprPlaying;   // a multiplayer replay plays
extern int32_t gMprRecording; // a multiplayer replay is being recorded
extern int32_t gSprRecording; // a single-player replay is being recorded
extern int32_t gViewMode;     // camera view mode 0..4
extern uint32_t gSessionFrame;  // the current simulation frame
extern int32_t gRaceSetupBusy;  // the race set-up is busy (no computer driver is added)
extern int32_t gTrackLoaded;

// The host's race: qualifying minutes, race length (laps up to 190, 191..238
// hours) and wind.
struct HostRaceSettings {
  int32_t qualMinutes;
  int32_t raceLength;
  int32_t wind;
};
extern HostRaceSettings gHostRace;

struct RaceSlot {
  char playerName[24];
  uint8_t playerId;
  int32_t aiNameIndex;  // -1 for a human driver
};

struct RaceState {
  int32_t participantCount;
  int32_t localSlot;  // the local driver's slot, -1 when not in the race
  RaceSlot slots[32];

  RaceSlot* FindLocalDriverSlot();
  RaceSlot* FindSlotByName(const char* name);  // without regard to case; null when none
};
extern RaceState gRaceState;

void SetCameraView(int mode);
void SprRecordPacket(const uint8_t* packet, int length);
