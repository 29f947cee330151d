/*
 * Connects the program's screens interface to the intro, the entry screen, the race setup screen
 * and the track selection. Calls mostly pass straight to free functions, and the setup screen is
 * fetched again through ActiveSetupScreen on each call, so a request made while it is closed does
 * nothing. Opening the track selection is the one call that builds a child, and it carries over
 * whether the parent is hot lapping.
 */
#include "screens/least_screens.h"

#include <cstdio>

#include "input/profile.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "screens/entryscreen.h"
#include "screens/intro.h"
#include "screens/setupscreen.h"
#include "screens/trackselect.h"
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
  // A running session lives inside the setup screen, so an open screen without a child still does
  // not count as idle while gGameSession is set.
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
    // Emptying the remembered car name goes together with the refresh request; both are left alone
    // while a child or a session is up.
    s->previewCar[0] = 0;
    s->refreshPreview = 1;
  }
}

const char* LeastScreens::AiRefusalText(int32_t, int32_t) { return ::AiRefusalText(gTrackWorld, 1); }

// The free function reports success and leaves its result in gAiNameCursor, so the cursor is read
// after the call; -1 means that every name is taken.
int32_t LeastScreens::PickFreeAiName() { return ::PickFreeAiName() ? gAiNameCursor : -1; }

ScreenBase* LeastScreens::StartIntro(StartAction startMode, bool fileHandedOver) {
  gStartMode = startMode;
  return ::StartIntro(startMode, fileHandedOver);
}

uint8_t* LeastScreens::AutoClutchOptionFor(RaceSlot** slot) {
  if (slot) *slot = nullptr;
  return &gPlayerProfile.autoClutchSequential;
}

bool LeastScreens::SetupChildAvailable(int32_t which) {
  return which == kSetupChildTrackSelect || NullScreens::SetupChildAvailable(which);
}

// The track selection over the race setup screen sends its choice to the
// host; over the entry screen it applies it here. Hot lapping has no layouts.
ScreenBase* LeastScreens::OpenSetupChild(int32_t which, ScreenBase* parent) {
  if (which != kSetupChildTrackSelect) return NullScreens::OpenSetupChild(which, parent);
  // One track selection can exist at a time, so a second request gets null and the open one keeps
  // its parent.
  if (!parent || gTrackSelectScreen) return nullptr;
  const bool fromSetup = parent == gSetupScreen;
  uint32_t hotLapping = 0;
  if (fromSetup) hotLapping = ActiveSetupScreen()->hotLapping;
  else if (gEntryScreen && parent == &gEntryScreen->base) hotLapping = gEntryScreen->afterTrackSelect == 2 ? 1 : 0;
  TrackSelectScreen* s = OpenTrackSelectScreen(parent, fromSetup ? 1 : 0, hotLapping);
  parent->SetChild(&s->base);
  return &s->base;
}

void LeastScreens::RefreshTrackSelect() { RefreshTrackSelectScreen(); }

void LeastScreens::ResetTrackSelectPictures() { ::ResetTrackSelectPictures(); }
