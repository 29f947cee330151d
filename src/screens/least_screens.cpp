#include "screens/least_screens.h"

#include <cstdio>

#include "input/profile.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "screens/entryscreen.h"
#include "screens/intro.h"
#include "screens/setupscreen.h"
#include "world/trackworld.h"

ScreenBase* LeastEntryScreen() { return gEntryScreen ? &gEntryScreen->base : nullptr; }
ScreenBase* LeastSetupScreen() { return gSetupScreen; }

bool LeastScreens::IsEntryScreenIdle() { return ::IsEntryScreenIdle(); }

void LeastScreens::OpenSetupFromEntry() { ::OpenSetupFromEntry(); }

void LeastScreens::RequestMenuReplay(const char* name, int32_t multiplayer) { ::RequestMenuReplay(name, multiplayer); }

void LeastScreens::SetStartReplay(const char* name, HandOffKind kind) {
  std::snprintf(gStartReplayName, sizeof gStartReplayName, "%s", name ? name : "");
  gStartReplayKind = IsReplayHandOff(kind) ? kind : HandOffKind::kNone;
}

bool LeastScreens::IsSetupScreenIdle() {
  return gSetupScreen && gSetupScreen->active && !gSetupScreen->child && !gGameSession;
}

void LeastScreens::SetupScreenJoinRace() {
  if (SetupScreen* s = ActiveSetupScreen()) JoinOrSwapPosition(s, 0, 0);
}

void LeastScreens::SetupScreenSetReady() {
  if (SetupScreen* s = ActiveSetupScreen()) SetupScreenReady(s, 0, 0);
}

void LeastScreens::SetupScreenCancelReady() {
  if (SetupScreen* s = ActiveSetupScreen()) SetupScreenCancel(s, 0, 0);
}

void LeastScreens::OpenGarageOverSetup() {
  if (IsSetupScreenShown()) OpenGarageFromSetup();
}

void LeastScreens::SetupScreenMarkCarChanged() {
  if (SetupScreen* s = ActiveSetupScreen(); s && IsSetupScreenIdle()) {
    s->previewCar[0] = 0;
    s->refreshPreview = 1;
  }
}

const char* LeastScreens::AiRefusalText(int32_t, int32_t) { return ::AiRefusalText(gTrackWorld, 1); }

int32_t LeastScreens::PickFreeAiName() { return ::PickFreeAiName() ? gAiNameCursor : -1; }

ScreenBase* LeastScreens::StartIntro(StartAction startMode, bool fileHandedOver) {
  gStartMode = startMode;
  return ::StartIntro(startMode, fileHandedOver);
}

uint8_t* LeastScreens::AutoClutchOptionFor(RaceSlot** slot) {
  if (slot) *slot = nullptr;
  return &gPlayerProfile.autoClutchSequential;
}
