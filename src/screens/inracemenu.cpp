/*
 * Runs the in-race menu as a screen that is redrawn each frame and acts only once it has closed.
 * Row clicks and key presses both end in RaceMenuChoose, which stores one action number in the
 * record and either closes the menu or marks it as waiting while a guest connects. RaceMenuFrame
 * draws the rows, ends the wait, and on finding the menu inactive runs the stored action and
 * deletes the record. Permission to act is checked at that last step, so it reflects the race as
 * it is then.
 */
#include "screens/inracemenu.h"

#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "net/packettype.h"
#include "base/report.h"
#include "base/texts.h"
#include "gfx/colour.h"
#include "input/profile.h"
#include "race/gamesession.h"
#include "race/ingamekeys.h"
#include "race/racestate.h"
#include "services/hud.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/screens.h"
#include "services/session.h"
#include "ui/buttons.h"
#include "ui/look.h"
#include "world/layoutdata.h"

namespace {

constexpr uint32_t kSystemGrey = 0x00C8C8C8u;
constexpr float kRowTop = -0.75f;
constexpr float kRowStep = 0.12f;
constexpr float kRowHeight = 0.1f;

const UiColour kPlain = {255, 255, 255, 0};

// Callers pass either a RaceMenu or its ScreenBase; both give the same address because base is the
// first member.
RaceMenu* Menu(void* owner) { return static_cast<RaceMenu*>(owner); }

bool Online() { return gMultiplayerOn != 0; }

// The host, single play, or a guest with a local player may act on the race.
bool MayActOnRace() { return gIsHost || gRaceState.HasLocalPlayer(); }

void NoVote() { Reports().ShowMessage(Tx(TX_3a_novtnolo), kSystemGrey); }

// The local driver's slot carries the number plate the player has now.
bool LocalPlateUnchanged() {
  // Without a local driver slot the answer is false, which also leaves out the pits row.
  const RaceSlot* slot = gRaceState.FindLocalDriverSlot();
  return slot && std::strncmp(slot->info.plate, gPlayerProfile.numberPlate, sizeof slot->info.plate) == 0;
}

// Needs a local driver in the race; otherwise it shows a message and sends nothing. The flag is
// set before the packet is queued, and the packet carries the player id cut to one byte.
void TestDrive() {
  if (!gRaceState.FindLocalDriverSlot()) {
    Reports().ShowMessage(Tx(TX_3a_notdnord), kSystemGrey);
    return;
  }
  gTestDrive = 1;
  const uint8_t packet[4] = {TypeByte(PacketType::kSessionRequest), 1,
                             static_cast<uint8_t>(Network().LocalPlayerId()), 0};
  QueueGamePacket(packet, 4);
}

// Action 0, from the resume row or a menu closed without a choice, falls to the default and does
// nothing.
void RunAction(RaceMenu* m) {
  switch (m->action) {
    case 1: break;  // the frame answers the options screen
    case 2: Network().RequestEnterPits(); break;
    case 3:
      if (!Online()) InstantReplay();
      break;
    case 4:
      if (!MayActOnRace()) NoVote();
      else if (m->mode == RaceMenuMode::kReplayFromFile) TestDrive();
      else Network().RequestRestart();
      break;
    case 5:
      if (!MayActOnRace()) NoVote();
      else Session().RequestEndRace();
      break;
    case 6: Network().GuestLeave(); break;
    case 7: Network().RequestSpectate(); break;
    case 8: Network().TryJoinRace(); break;
    case 9:
      if (gGameSession) gGameSession->lapDataRequest = 1;
      break;
    case 10:
      if (!MayActOnRace()) NoVote();
      else Network().RequestQualify();
      break;
    default: break;
  }
}

// Actions 1, 3 and 9 close the menu at once and never need a word here. Resume can wait too, and
// its action 0 takes the default.
const char* WaitingWord(uint32_t action) {
  switch (action) {
    case 2: return Tx(TX_3a_cntrpits);
    case 4: return Tx(TX_3a_crestart);
    case 5: return Tx(TX_3a_endgmbtn);
    case 6: return Tx(TX_3a_cantleav);
    case 7: return Tx(TX_3a_cspectat);
    case 8: return Tx(TX_3a_cantjoin);
    case 10: return Tx(TX_3h_qual_btn);
    default: return Tx(TX_3a_capitlok);
  }
}

const char* Title(RaceMenuMode mode) {
  if (mode == RaceMenuMode::kReplayInGame) return Tx(TX_3a_repmenig);
  if (mode == RaceMenuMode::kReplayFromFile) return Tx(TX_3a_repmenld);
  return Tx(TX_3a_esc_menu);
}

// One row: the item and, beside it, its key hint.
struct Rows {
  // Each row moves y on by 0.12 and is 0.1 high, leaving a gap of 0.02: the first spans -0.75 to
  // -0.65, the second -0.63 to -0.53.
  RaceMenu* menu;
  float y = kRowTop;
  void Add(const char* text, const char* hint, uint32_t action) {
    AddButton(menu, -0.35f, y, 0.15f, y + kRowHeight, IntWord(action), PtrWord(text), 0, 0, kStyleButton, &kPlain,
              RaceMenuChoose);
    // The hint has no owner or callback, so only the item beside it can be clicked. An empty hint,
    // as from a full list, draws nothing.
    if (hint && hint[0])
      AddButton(nullptr, 0.17f, y, 0.45f, y + kRowHeight, 0, PtrWord(hint), 0, 0, kStyleLabel, &kPlain, nullptr);
    y += kRowStep;
  }
  // A line that takes no clicks (a blocked join).
  void Text(const char* text) {
    AddButton(nullptr, -0.35f, y, 0.45f, y + kRowHeight, 0, PtrWord(text), 0, 0, kStyleLabel, &kPlain, nullptr);
    y += kRowStep;
  }
};

void DrawRows(RaceMenu* m) {
  // The hint list is refilled every frame. A live menu can use five hints, so without this reset
  // the 16 places would run out in the fourth frame.
  m->hintCount = 0;
  Rows rows{m};
  rows.Add(Tx(TX_3a_opselect), AddKeyHint(m, 'O'), 1);
  if (m->mode == RaceMenuMode::kLive) {
    if (gRaceState.HasLocalDriver()) {
      if (LocalPlateUnchanged()) rows.Add(Tx(TX_3a_sel_pits), AddKeyHint(m, 'P'), 2);
      rows.Add(Tx(TX_3a_sel_spec), AddKeyHint(m, 'S'), 7);
    } else {
      // The garage row shares action 2 with the pits row; only the label depends on having a local
      // driver.
      rows.Add(Tx(TX_3a_garagbtn), AddKeyHint(m, 'P'), 2);
      if (gConfig.selectedCar[0]) {
        // The join row stands whenever a car is chosen.
        rows.Add(Tx(TX_3a_sel_join), AddKeyHint(m, 'J'), 8);
      }
    }
  }
  if (!Online()) rows.Add(Tx(TX_3a_sel_repl), "1", 3);
  if (m->mode == RaceMenuMode::kReplayInGame || m->mode == RaceMenuMode::kReplayFromFile)
    rows.Add(Tx(TX_3a_sel_outp), nullptr, 9);
  // This changes only the label of the start row; the action is 4 either way.
  const bool layoutStart = gLayoutStart.defined != 0;
  const bool qualifying = gRaceState.qualifyingMinutes != 0;
  if (gIsHost) {
    if (m->mode != RaceMenuMode::kReplayFromFile) {
      rows.Add(layoutStart ? Tx(TX_3a_sel_rstr) : Tx(TX_3a_startrac), AddKeyHint(m, 'R'), 4);
      if (qualifying) rows.Add(Tx(TX_3a_hqualify), AddKeyHint(m, 'Q'), 10);
    } else {
      rows.Add(Tx(TX_3a_test_drv), nullptr, 4);
    }
    rows.Add(Tx(TX_3a_resumegm), "ESC", 0);
    DrawBackButton(m, 5, RaceMenuChoose, Tx(TX_3a_endgmbtn));
  } else {
    rows.Add(layoutStart ? Tx(TX_3a_sel_rstr) : Tx(TX_3a_vote_str), AddKeyHint(m, 'R'), 4);
    rows.Add(Tx(TX_3a_vote_end), "X", 5);
    if (qualifying) rows.Add(Tx(TX_3a_vote_qua), AddKeyHint(m, 'Q'), 10);
    rows.Add(Tx(TX_3a_resumegm), "ESC", 0);
    DrawBackButton(m, 6, RaceMenuChoose, Tx(TX_3a_leavebtn));
  }
}

void Choose(RaceMenu* m, uint32_t action) { RaceMenuChoose(m, 0, static_cast<intptr_t>(action)); }

}  // namespace

// Answers null when there is no parent or it already has a child, so an open child is not
// displaced. The new record is freed by RaceMenuFrame after it closes.
RaceMenu* OpenRaceMenu(ScreenBase* parent, RaceMenuMode mode) {
  if (!parent || parent->child) return nullptr;
  auto* m = new RaceMenu();
  m->base.Init(parent, RaceMenuFrame, RaceMenuInput, nullptr, 1);
  Hud().SetPanelMode(InRacePanel::kNone);
  m->mode = mode == RaceMenuMode::kReplayInGame || mode == RaceMenuMode::kReplayFromFile ? mode : RaceMenuMode::kLive;
  parent->SetChild(&m->base);
  SetFocusScreen(&m->base);
  return m;
}

// Answers the screen to keep: this one while it lives, then the options screen or null. The race
// state test comes first, so without one even a closed menu keeps its record and its action is
// held back.
ScreenBase* RaceMenuFrame(ScreenBase* screen) {
  RaceMenu* m = Menu(screen);
  // Without a race state the menu waits; a stopped race closes it.
  if (!gRaceState.created) return screen;
  if (gGameMode == GameMode::kRaceStopped && !screen->child) screen->Close();
  // Closed: the chosen action, then the record goes.
  if (!screen->active) {
    ScreenBase* next = nullptr;
    if (m->action == 1 && m->base.parent) {
      // The options screen takes the menu's place as the parent's child.
      m->base.parent->child = nullptr;
      next = Screens().OpenSetupChild(kSetupChildOptions, m->base.parent);
    }
    // The action reads the record, so it must run before the delete.
    RunAction(m);
    delete m;
    return next;
  }
  // A child runs first; a busy screen draws nothing more.
  if (screen->child) screen->RunChild();
  if (screen->IsBusy()) return screen;
  // The title.
  DrawScreenTitle(Title(m->mode), 0, 1.0f, 0);
  // An action that waits for a connecting guest.
  if (m->waiting) {
    if (!gGuestConnecting) {
      screen->Close();
      return screen;
    }
    // The button has no callback, so it only names the pending action.
    DrawBackButton(m, m->action, nullptr, WaitingWord(m->action));
    return screen;
  }
  // The rows.
  DrawRows(m);
  return screen;
}

void RaceMenuInput(ScreenBase* screen, int32_t kind, void* data) {
  RaceMenu* m = Menu(screen);
  if (kind == kInputKey && data && !m->waiting) {
    const int32_t code = *static_cast<int32_t*>(data);
    const bool shift = gShiftDown != 0;
    if (code == '1' && !Online()) Choose(m, 3);
    else if (shift && code == 'J' && m->mode == RaceMenuMode::kLive) Choose(m, 8);
    else if (shift && code == 'O') Choose(m, 1);
    else if (shift && code == 'P' && m->mode == RaceMenuMode::kLive) Choose(m, 2);
    else if (shift && code == 'Q' && m->mode != RaceMenuMode::kReplayFromFile) Choose(m, 10);
    else if (shift && code == 'R' && m->mode != RaceMenuMode::kReplayFromFile) Choose(m, 4);
    else if (shift && code == 'S' && m->mode == RaceMenuMode::kLive) Choose(m, 7);
    else if (!shift && code == 'X') Choose(m, 5);
    // A choice that waits keeps the menu open.
    if (m->waiting) return;
  }
  // While an action waits, keys stop here and cannot reach the default handling; other kinds of
  // input still do.
  if (kind == kInputKey && m->waiting) return;
  ScreenBase::DefaultInput(screen, kind, data);
}

void RaceMenuChoose(void* owner, intptr_t, intptr_t action) {
  RaceMenu* m = Menu(owner);
  // The first choice stands: a later click or key is ignored once the menu is closed or waiting.
  if (!m || !m->base.active || m->waiting) return;
  m->action = static_cast<uint32_t>(action);
  // With a guest connecting, action 4 sets waiting; when the guest is done the frame closes the
  // menu, and RunAction then handles the 4.
  if (action == 1 || action == 3 || action == 9 || !gGuestConnecting) m->base.Close();
  else m->waiting = 1;
}

const char* AddKeyHint(RaceMenu* m, char key) {
  if (!m || m->hintCount >= kRaceMenuHints) return "";
  char* hint = m->hints[m->hintCount++];
  // A hint holds 15 characters and the terminator, so a translated prefix of up to 13 fits with
  // the space and key; a longer one loses the key.
  std::snprintf(hint, sizeof m->hints[0], "%s %c", Tx(TX_3a_shftplus), key);
  return hint;
}

// The leading :: picks the free function; without it this method would call itself.
void ProgramInGameScreens::OpenRaceMenu(ScreenBase* parent, RaceMenuMode mode) { ::OpenRaceMenu(parent, mode); }

InGameScreensProvider& InGameScreenSet() {
  static ProgramInGameScreens screens;
  return screens;
}
