// The in-race menu: opened with Esc over a running session, it lists what
// the player may do now (options, pits or garage, spectate or join, the
// instant replay, lap data, start, restart, qualify or test drive, or the
// votes for them on a guest, resume, end race or leave) and carries out the
// chosen item when it closes. While a guest connects a chosen action waits
// with the menu open.
#pragma once

#include <cstdint>

#include "services/ingamescreens.h"
#include "ui/screen.h"

inline constexpr int32_t kRaceMenuHints = 16;

struct RaceMenu {
  ScreenBase base;  // first: the screen record is reached as its head
  uint32_t action = 0;  // the chosen action, 0 none (resume)
  RaceMenuMode mode = RaceMenuMode::kLive;
  uint32_t hintCount = 0;
  char hints[kRaceMenuHints][16] = {};
  uint8_t waiting = 0;  // an action was chosen while a guest connects
};

// The menu as the child of `parent`, with the focus; the HUD's panel closes.
RaceMenu* OpenRaceMenu(ScreenBase* parent, RaceMenuMode mode);
ScreenBase* RaceMenuFrame(ScreenBase* screen);
void RaceMenuInput(ScreenBase* screen, int32_t kind, void* data);
// A button's action: stores the action; it closes the menu at once for 1
// (options), 3 (replay) and 9 (lap data), the others only when no guest
// connects.
void RaceMenuChoose(void* owner, intptr_t code, intptr_t action);
// Appends "SHIFT + <key>" to the hint list (16 at most) and answers it ("" when
// the list is full).
const char* AddKeyHint(RaceMenu* menu, char key);

// The in-game screens: the in-race menu and the layout editor
// (screens/layouteditor.cpp); the pit pages open nothing.
class ProgramInGameScreens : public NullInGameScreens {
 public:
  void OpenRaceMenu(ScreenBase* parent, RaceMenuMode mode) override;
  void OpenLayoutEditor(ScreenBase* parent) override;
};
InGameScreensProvider& InGameScreenSet();
