// The front-end screens as the rest of the program asks for them: the first
// screen of the program, the entry screen, the race setup screen, the garage,
// and the rules they keep for the text commands. The null object has no
// screens: nothing is open, so every request is refused or ignored, and
// there is no first screen (the screens layer's own provider is installed
// at start-up).
#pragma once

#include <cstdint>

#include "base/provider.h"
#include "base/runstate.h"

struct RaceSlot;
struct ScreenBase;

extern int32_t gHideRaceTexts;  // the in-race texts are hidden ("hidetext")

class ScreensProvider {
 public:
  virtual ~ScreensProvider() = default;
  // The first screen of the main loop; null ends the program. The start
  // mode is the command line's (normal, host, join); `fileHandedOver`
  // when the command line named a file to open.
  virtual ScreenBase* StartIntro(StartAction startMode, bool fileHandedOver) = 0;
  // Non-zero when the entry screen exists, has no child screen, is not
  // loading a replay, and no in-game session exists.
  virtual bool IsEntryScreenIdle() = 0;
  virtual void OpenSetupFromEntry() = 0;
  // When the entry screen is idle: loads the named replay and plays it
  // behind the menu.
  virtual void RequestMenuReplay(const char* name, int32_t multiplayer) = 0;
  virtual bool IsSetupScreenIdle() = 0;
  virtual void SetupScreenJoinRace() = 0;
  virtual void SetupScreenSetReady() = 0;
  virtual void SetupScreenCancelReady() = 0;
  // The race setup screen, when idle, shows the newly selected car.
  virtual void SetupScreenMarkCarChanged() = 0;
  // When the garage is open: its setup and colour lists are read again.
  virtual void GarageRescanFiles() = 0;
  // Non-zero when the garage is open and the colour set was selected there.
  virtual int32_t GarageSelectColours(const char* name) = 0;
  // The automatic clutch flag that applies to the selected car's gearbox and
  // control type, and the local participant slot (null when not in the
  // race); null when there is no such flag.
  virtual uint8_t* AutoClutchOptionFor(RaceSlot** slot) = 0;
  // The text that refuses a computer driver, or null.
  virtual const char* AiRefusalText(int32_t trackValue, int32_t windFlag) = 0;
  // The next computer-driver name index not in the race; -1 when all 20 are
  // taken.
  virtual int32_t PickFreeAiName() = 0;
  // The screens the race setup screen opens as its children (the options
  // screen, the track selection, the garage): whether one exists, and
  // opening it over `parent` (null when it does not exist). Null: none.
  virtual bool SetupChildAvailable(int32_t /*which*/) { return false; }
  virtual ScreenBase* OpenSetupChild(int32_t /*which*/, ScreenBase* /*parent*/) { return nullptr; }
  // The local driver's return to the pits (packet 18): the garage opens
  // over the race setup screen when that screen is shown. Null: nothing.
  virtual void OpenGarageOverSetup() {}

  // The entry screen: the replay named on the command line (a single-player
  // or a multiplayer replay), requested when the entry screen opens.
  virtual void SetStartReplay(const char* /*name*/, HandOffKind /*kind*/) {}

  // The track selection, when open: the session's track taken in again
  // after it changed; its pictures after a graphics reset. Null: nothing.
  virtual void RefreshTrackSelect() {}
  virtual void ResetTrackSelectPictures() {}
};

// The children of the race setup screen.
enum SetupChildScreen : int32_t { kSetupChildOptions = 0, kSetupChildTrackSelect = 1, kSetupChildGarage = 2 };

// The null object, for providers that build on it.
class NullScreens : public ScreensProvider {
 public:
  ScreenBase* StartIntro(StartAction, bool) override { return nullptr; }
  bool IsEntryScreenIdle() override { return false; }
  void OpenSetupFromEntry() override {}
  void RequestMenuReplay(const char*, int32_t) override {}
  bool IsSetupScreenIdle() override { return false; }
  void SetupScreenJoinRace() override {}
  void SetupScreenSetReady() override {}
  void SetupScreenCancelReady() override {}
  void SetupScreenMarkCarChanged() override {}
  void GarageRescanFiles() override {}
  int32_t GarageSelectColours(const char*) override { return 0; }
  uint8_t* AutoClutchOptionFor(RaceSlot** slot) override {
    if (slot) *slot = nullptr;
    return nullptr;
  }
  const char* AiRefusalText(int32_t, int32_t) override { return nullptr; }
  int32_t PickFreeAiName() override { return -1; }
};

template <>
ScreensProvider& Provider<ScreensProvider>::Null();
inline ScreensProvider& Screens() { return Provider<ScreensProvider>::Get(); }
