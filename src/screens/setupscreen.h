// The race setup screen: where a race is prepared before the in-game session
// exists and where the player comes back between races. Everything that
// changes the race goes out as a game packet that the session applies at its
// next step, so single play and multiplayer take the same road. The rows are
// drawn as interface elements each frame; their actions are the functions
// below (owner, mouse buttons at the press, button value).
#pragma once

#include <cstdint>

#include "gfx/colour.h"
#include "ui/screen.h"
#include "vehicle/setup.h"

// The button that Enter presses on the race setup screen.
enum class EnterDefault : uint8_t { kNone = 0, kJoinRace = 1, kReady = 2, kCancel = 3 };

struct SetupScreen {
  ScreenBase base;  // first: the screen record is reached as its head
  char previewCar[4] = {};
  char localClock[16] = {};
  char utcClock[16] = {};
  char qualifyText[32] = {};
  char lengthText[32] = {};
  char windText[32] = {};
  char gridHeader[48] = {};
  char trackText[40] = {};
  char configText[40] = {};
  char reversedText[48] = {};
  char environmentText[48] = {};
  char skillText[16] = {};
  char pitText[32] = {};
  char resetText[32] = {};
  uint16_t previewFlags = 0;
  CarSetup ownSetup = {};
  CarColours ownColours;
  uint8_t leaving = 0;
  uint8_t openedMultiplayer = 0;
  uint8_t refreshPreview = 0;
  EnterDefault enterDefault = EnterDefault::kNone;  // "ready" is also "GO"
  uint8_t childOpened = 0;
  uint8_t saveConnection = 0;
  uint8_t questionConnection = 0;
  uint8_t hotLapping = 0;  // opened for hot lapping
  uint16_t previewAngle = 57344;
  uint16_t lightAngle = 50062;
  uint32_t randomCopy = 0;
  // Another driver's setup held for saving (screens/connectionlist.cpp).
  CarSetup heldSetup = {};
  char heldCar[8] = {};
  // The exit of the program as a guest: the goodbye sent, and when.
  uint8_t byeSent = 0;
  uint32_t byeSentMs = 0;
};

// The one setup screen while it exists (gSetupScreen of race/racestart.h is
// its head), else null.
SetupScreen* ActiveSetupScreen();
// The computer-driver name the next "add AI driver" starts its search at.
extern int32_t gAiNameCursor;

// Creates the screen as the child of `parent` and gives it the focus.
SetupScreen* OpenSetupScreen(ScreenBase* parent, int32_t hotLapping);
ScreenBase* SetupScreenFrame(ScreenBase* screen);
void SetupScreenInput(ScreenBase* screen, int32_t kind, void* data);

// The screen exists and has no child screen.
bool IsSetupScreenShown();
// The local player went to the garage (the session packet of the garage
// request): the garage opened as the screen's child, when the screens
// provider has it.
void OpenGarageFromSetup();
// Sends the newest layout of the track (none in hot-lapping mode) or,
// without records to send, queues "track loaded" (23).
void LoadHostLayoutOrReportReady(SetupScreen* screen);

// gHostOptions 35, and without hot lapping bits 6 and 7 of "MP Flags ".
void SetSinglePlayerRules();
// Advances gAiNameCursor to a name no participant uses: 1 when found (or at
// once without participants), 0 when all 20 are in use.
int32_t PickFreeAiName();
// True when a local participant still waits for its join record.
bool AnyLocalJoinPending();

// The wind setting's text ("no wind", "low wind", "high wind"); the race
// length and qualifying texts are the race state's (race/racestate.h).
const char* WindText(int32_t wind);

// Button actions. Row actions: 0 back (multiplayer: the leave question), 1
// leave, 2 the garage, 3 the track selection, 4 the driver page of the
// options. A grid row's value is its slot index with the player id it
// showed in bits 8..15, so that a click on a row that has changed since the
// frame was drawn does nothing.
void SetupScreenRowAction(void* owner, intptr_t buttons, intptr_t value);
void SetupScreenReady(void* owner, intptr_t buttons, intptr_t value);
void SetupScreenCancel(void* owner, intptr_t buttons, intptr_t value);
void JoinOrSwapPosition(void* owner, intptr_t buttons, intptr_t value);
void AddAiDriver(void* owner, intptr_t buttons, intptr_t value);
void SpectateLocalDrivers(void* owner, intptr_t buttons, intptr_t value);
void RemoveGridDriver(void* owner, intptr_t buttons, intptr_t value);
void SelectGridEntry(void* owner, intptr_t buttons, intptr_t value);
void StepSkillLevel(void* owner, intptr_t buttons, intptr_t value);
// The single-player options "Pit stop required :" (64) and "Allow car
// reset :" (128) of "MP Flags ", the rules set again after each toggle.
void ToggleOptionBit(void* owner, intptr_t buttons, intptr_t bit);
void StepQualifyingTime(void* owner, intptr_t buttons, intptr_t value);
void StepRaceLength(void* owner, intptr_t buttons, intptr_t value);
void StepWind(void* owner, intptr_t buttons, intptr_t value);
// The value of a grid row's button for slot `index`.
intptr_t GridRowValue(int32_t index);
