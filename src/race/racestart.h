// Starting a race from the race setup screen: the session's track choice and
// race kind, the loading of the chosen track with the music paused, and the
// check of the local computer drivers' car settings against their knowledge
// files before the player declares ready. The race settings themselves
// (qualifying minutes, race length code, wind) are gHostRace
// (services/session.h).
#pragma once

#include <cstdint>

struct RaceSlot;
struct ScreenBase;
class TrackWorld;

// The chosen track: site name, configuration (1 and up), reversed flag,
// environment number. The session's track code is built from it.
struct SessionTrack {
  char site[32] = {};
  int32_t config = 1;
  int32_t reversed = 0;
  int32_t environment = 0;
};
extern SessionTrack gSessionTrack;
// The race setup screen runs in the entry screen's fixed-settings mode:
// packets 27, 28, 29 and 52 are then ignored.
extern int32_t gFixedRaceSettings;
// The race in progress: 0 none, 1 race (or no track), 2 qualifying; set when
// a race starts, cleared when the session ends the race.
extern int32_t gSessionKind;
// A race start value copied into the race state with the settings.
extern int32_t gStartParameter;
// Set once a race was started from the setup screen.
extern int32_t gSessionStarted;
// Each game connection's ready mark (packets 14 and 85 set them; the setup
// screen reads its own connection's).
extern uint8_t gReadyMarks[48];
// The fastest-lap notice of a race (packet 39 sets it; the HUD reads it):
// its player id and the steps it still shows (400 when set).
extern uint8_t gFastestLapPlayer;
extern int32_t gFastestLapNotice;
// The race setup screen while it exists (the session opens over it); the
// setup screen sets and clears it.
extern ScreenBase* gSetupScreen;

// "%s%d%c": site letters, configuration, "R" when reversed.
void FormatTrackCode(char* out, int32_t size, const char* siteLetters, int32_t config, int32_t reversed);
// The session's code: the first two letters of the site in upper case.
void TrackCode(char* out, int32_t size);
// No track world, or one of another site (case-insensitive).
bool IsTrackChangeNeeded();
// A track is loaded and no autocross start is placed on it.
bool TrackAllowsQualifying();
// Qualifying minutes and a race length are set and the track allows
// qualifying.
bool IsQualifyingEnabled();

// Loads the chosen track unless a game session exists; a failed open leaves
// no track world.
void LoadSelectedTrack();
// Makes the loaded track match the chosen one (another site loads it; the
// same site takes the clamped configuration, direction and environment).
void ApplyTrackChoice();
// Destroys the track world (the music paused meanwhile).
void FreeTrackWorld();

// The text that refuses computer drivers on `world`'s path, or null; with
// `checkSettings` 0 only the path itself is judged.
const char* AiRefusalText(const TrackWorld* world, int32_t checkSettings);
// 1 when every local computer driver may race with its car (each shows its
// setup and fuel lines; a changed fuel plan queues packet 56), else 0 with
// the refusal on the message line.
int32_t PrepareAiSetups();
// The final drive ratio of a 16-bit setup value: 0.5 + 7 x value / 65534.
float FinalDriveRatio(uint16_t value);

// The race state takes the setup's race settings and the track code (the
// start and a guest's entry into a running race).
void CopyRaceSettings();
