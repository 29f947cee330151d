// The in-game keys: three groups looked up in order (keys of every session,
// keys while a multiplayer replay or a replay behind the menu plays, keys of
// live sessions), the race actions they defer to the session's frame, and
// the view operations around them.
#include "race/ingamekeys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "audio/music.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "net/packettype.h"
#include "base/report.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "gfx/colour.h"
#include "gfx/display.h"
#include "input/controls.h"
#include "input/profile.h"
#include "race/camera.h"
#include "race/editorcamera.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "services/hud.h"
#include "services/ingamescreens.h"
#include "services/input_devices.h"
#include "net/floodlimits.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/remote.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "ui/buttons.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "ui/screen.h"
#include "vehicle/car.h"

// Turns the key and mouse messages of a session into race actions, panel and view changes, and
// settings. HandleMessage offers a key first to SessionKey and then to either ReplayKey or
// LiveKey, so the earlier group wins a key that both know. The six numbered race actions do not
// run inside the key handler: RaceActionRequest stores the number, HandleMessage drops input while
// it is pending, and RunDeferredRaceAction clears and runs it later. The camera functions share
// the session's target values and motion profiles: the targets change at once, and the profiles
// carry the picture towards them.
int32_t gShowForces = 0;
int32_t gAutomaticJoin = 0;
int32_t gDeferredRaceAction = 0;
int32_t gDeferredRateLimited = 0;
int32_t gTestDrive = 0;

namespace {

using sim::kPi;
constexpr uint32_t kHudWhite = 0xFFFFFFFFu;
constexpr uint32_t kSystemGrey = 0x00C8C8C8u;

// Key codes of the window (virtual keys; 256 and above the special codes).
constexpr int32_t kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32;
constexpr int32_t kKeypad0 = 96, kKeypadDivide = 111, kKeypadSubtract = 109;
constexpr int32_t kComma = 188, kMinus = 189, kPeriod = 190, kSlash = 191;
// The virtual-key code of a letter equals its upper-case ASCII code, so pass capitals: a
// lower-case letter would name a different key.
constexpr int32_t Letter(char c) { return c; }
constexpr int32_t Digit(int d) { return '0' + d; }

bool Dedicated() { return gDedicatedHost != 0 || !RunModeHasGraphics(); }
bool Online() { return gMultiplayerOn != 0; }

void HudLine(const char* text) { Hud().SetMessageLine(text, kHudWhite); }

// The session keeps its camera targets as 32-bit words, and Bits and Word convert without changing
// a bit. An ordinary numeric cast would round the value instead.
float Bits(uint32_t w) { return std::bit_cast<float>(w); }
uint32_t Word(float f) { return std::bit_cast<uint32_t>(f); }

bool LocalDriverInRace() { return gRaceState.HasLocalDriver(); }

// The driving actions whose keys a live session leaves to the car: every
// action up to the seventh gear, the four steering actions only while the
// keyboard steers ("Control Type " 0 with "Steer KB " 1 or 2). With Shift
// held the driving controls take no keys, so no key is a driving key then.
bool IsDrivingKey(int32_t code) {
  // Because of this test, a command letter that is also assigned to driving can still be reached
  // in LiveKey by holding Shift.
  if (gShiftDown) return false;
  // The loop walks a range of action numbers, so it relies on the steering actions standing
  // directly before ACT_ACCELERATE and on ACT_SEVENTH closing the range. Reordering the action
  // list would change which keys are kept for the car.
  const int first = (gConfig.controlType == 0 && gConfig.steerKb != 0) ? ACT_STEER_LEFT : ACT_ACCELERATE;
  for (int a = first; a <= ACT_SEVENTH; ++a)
    if (gActionAssignments[a].key == code) return true;
  return false;
}

bool IsKeypadDigit(int32_t code) { return code >= kKeypad0 && code <= kKeypad0 + 9; }

// The indicator codes of the horn keys: 0 off, 7 left, 8 right, 9 hazard.
int32_t HornKeyCode(int32_t code) {
  // Both digit rows are brought to 0..9 first: keypad 7 is 103 - 96 = 7 and the main key 7 is 55 -
  // 48 = 7, so both give 2. Other keys land outside the four cases, such as 'A' with 65 - 48 = 17,
  // and give 0, which callers read as "not a horn key".
  const int32_t d = IsKeypadDigit(code) ? code - kKeypad0 : code - '0';
  switch (d) {
    case 0: return 1;
    case 7: return 2;
    case 8: return 3;
    case 9: return 4;
    default: return 0;
  }
}

const char* MirrorModeName(int32_t mode) {
  switch (mode) {
    case 0: return Tx(TX_3a_smalloff);
    case 1: return Tx(TX_3a_smalreal);
    case 2: return Tx(TX_3a_smalvrtl);
    default: return Tx(TX_3a_smallall);
  }
}

// Shift+M: the mirror of the cockpit view (view 3) or of the car's own view
// (view 4, saved with it); a mode outside 0..3 is left alone.
void CycleMirrorMode() {
  int32_t mode = 0;
  if (gViewMode == ViewMode::kDriver) {
    // The range test comes before the step, because the remainder would otherwise pull an unknown
    // mode into 0..3. From 3 the step wraps to 0.
    if (gConfig.mirrorInternal < 0 || gConfig.mirrorInternal > 3) return;
    mode = gConfig.mirrorInternal = (gConfig.mirrorInternal + 1) % 4;
  } else if (gViewMode == ViewMode::kCustom) {
    if (gCarView.customMirrorMode > 3) return;
    mode = gCarView.customMirrorMode = static_cast<uint8_t>((gCarView.customMirrorMode + 1) % 4);
  } else {
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "%s %s", Tx(TX_3a_mirrinfo), MirrorModeName(mode));
  HudLine(line);
  // In the custom view the mode belongs to the car's view record, so it is saved at once. The
  // cockpit view's mode lives in gConfig and is not saved here.
  if (gViewMode == ViewMode::kCustom) SaveCarView();
}

void CycleShowNames() {
  // A dedicated host switches between the first two displays and skips the connection list; with
  // graphics the cycle has three.
  const int32_t count = Dedicated() ? 2 : 3;
  gConfig.showNames = (gConfig.showNames + 1) % count;
  static const TextId kNames[3] = {TX_3a_namesoff, TX_3a_namesovr, TX_3a_connlist};
  HudLine(Tx(kNames[gConfig.showNames]));
}

void ToggleRacingLine(GameSession& s) {
  // The refusal is checked before the toggle, so a display that is already on stays as it is; the
  // key cannot switch it off either while one of the two conditions holds.
  const char* refusal = HostForcesCockpit() ? Tx(TX_3h_fcockpit)
                        : gRaceState.hotLapMode ? Tx(TX_3a_hlselect)
                                                : nullptr;
  if (refusal) {
    Reports().ShowMessagePair(refusal, Tx(TX_3h_noraceln), kSystemGrey);
    return;
  }
  s.knowledgeDisplay ^= 1;
}

void StepResultsRows(int32_t code) {
  if (!gRaceState.created) return;
  // The row moves in steps of 4 and the two tests keep it in 0..23: from 0, Page Down gives 4, 8,
  // 12, 16, 20 and then stops, since 20 is above 19. The test for 4 or more also keeps the
  // unsigned byte from wrapping below 0.
  uint8_t& row = gRaceState.resultsFirstRow;
  if (code == kKeyPageUp && row >= 4) row = static_cast<uint8_t>(row - 4);
  if (code == kKeyPageDown && row <= 19) row = static_cast<uint8_t>(row + 4);
}

// Online the speed keys ask the host (packet 17, sub-types 5 and 6).
void GameSpeedKey(bool halve) {
  // Online the local speed is left untouched here; the key sends a request and returns.
  if (Online()) {
    const uint8_t packet[4] = {TypeByte(PacketType::kSessionRequest), static_cast<uint8_t>(halve ? 5 : 6),
                               static_cast<uint8_t>(Network().LocalPlayerId()), 0};
    QueueGamePacket(packet, 4);
    return;
  }
  if (halve) HalveGameSpeed();
  else DoubleGameSpeed();
}

// Shift+V: the next view mode the host allows for the viewed car.
void NextViewMode(GameSession& s) {
  int32_t mode = static_cast<int32_t>(gViewMode);
  // Five steps lead back to the starting mode, so the loop ends even if each mode were refused.
  // The refusal applies just while the viewed car is the local one; on another car the next mode
  // is taken at once.
  for (int i = 0; i < 5; ++i) {
    mode = (mode + 1) % 5;
    if (!(s.viewedCar && s.viewedCar == s.localCar && IsForcedCockpitMode(static_cast<ViewMode>(mode)))) break;
  }
  SetCameraView(mode);
}

// One panel mode is held at a time: the key of the open panel closes it, and the key of a
// different panel replaces it.
void TogglePanel(InRacePanel mode) { Hud().SetPanelMode(Hud().PanelMode() == mode ? InRacePanel::kNone : mode); }

// Group 1: keys of every session; true when the key was one of them.
bool SessionKey(GameSession& s, int32_t code) {
  // A key that needs the other Shift state returns false instead of true, which passes it on to
  // the later groups. That is how plain letters such as A or S stay usable as driving keys and
  // Shift+H reaches the horn type in LiveKey. Returning true would swallow them.
  const bool shift = gShiftDown != 0;
  switch (code) {
    case Letter('A'):
      if (!shift) return false;
      TogglePanel(InRacePanel::kEngineEditor);
      return true;
    case Digit(4): ToggleRacingLine(s); return true;
    case Letter('B'): case Letter('I'):
      if (!shift) return false;
      Remote().ExolinkClearButtons(code == Letter('I') ? 1 : 0);
      return true;
    case Letter('H'):
      if (shift) return false;
      gShowMessageHistory ^= 1;
      return true;
    case Letter('M'):
      if (!shift) return false;
      CycleMirrorMode();
      return true;
    case Letter('J'):
      if (!shift) return false;
      // Joining is asked for only while no local driver is in the race, but the key counts as
      // handled either way.
      if (!LocalDriverInRace()) RaceActionRequest(1, 0);
      return true;
    case kTab: CycleViewedCar(&s, shift ? 1 : 0); return true;
    case Letter('F'):
      if (shift) {
        s.interfaceShown ^= 1;
        // Hiding the interface also closes the message history; showing the interface again does
        // not bring it back.
        if (!s.interfaceShown) gShowMessageHistory = 0;
      } else {
        // With the cockpit forced, the key sets the force display to off rather than toggling it,
        // so a display left on from before is cleared.
        gShowForces = HostForcesCockpit() ? 0 : gShowForces ^ 1;
      }
      return true;
    case Letter('L'):
      if (!shift) return false;
      if (!Dedicated()) TogglePanel(InRacePanel::kSuspension);
      return true;
    case Letter('N'):
      if (shift) {
        Sound().ToggleSound();
      } else {
        Hud().SetPanelMode(InRacePanel::kNone);
        CycleShowNames();
      }
      return true;
    case Digit(1): case kKeypad0 + 1:
      if (Online()) Network().SupportVote();
      else InstantReplay();
      return true;
    case Letter('P'):
      if (!shift) return false;
      RaceActionRequest(2, 0);
      return true;
    case Letter('S'):
      if (!shift) return false;
      RaceActionRequest(3, 0);
      return true;
    case Letter('V'):
      if (!shift) return false;
      NextViewMode(s);
      return true;
    case Letter('U'):
      if (!shift) return false;
      // Not while a replay is watched or in a lesson.
      if (gGameMode != GameMode::kReplay && !gMprPlaying && !gScriptedMode) OpenLayoutEditorFromSession(&s);
      return true;
    case kKeyPageUp: case kKeyPageDown: StepResultsRows(code); return true;
    case kKeyHome: ViewCar(s.localCar); return true;
    case kKeyShiftF1: ApplyDefaultView(); return true;
    case kKeyShiftF2: GameSpeedKey(true); return true;
    case kKeyShiftF3: GameSpeedKey(false); return true;
    default: return false;
  }
}

void StopSessionFromKeys(GameSession& s) {
  // Stop only sets running to 0. The session record therefore stays valid for the rest of this
  // key's handling, and the exit sequence is left to the next frame.
  gSessionKind = 0;
  gGameMode = GameMode::kRaceStopped;
  s.Stop();
}

// Group 2: a multiplayer replay watched, or a replay behind the menu.
void ReplayKey(GameSession& s, int32_t code) {
  const bool behindMenu = s.menuBackground != 0;
  switch (code) {
    case Letter('X'): StopSessionFromKeys(s); break;
    case kSpace:
      // Behind the menu Space does nothing, so the background replay keeps running; X ends the
      // session in both cases.
      if (!behindMenu) StopSessionFromKeys(s);
      break;
    case kEsc: TogglePanel(InRacePanel::kSuspension); break;
    case Letter('O'):
      if (behindMenu) Screens().OpenSetupChild(kSetupChildOptions, s.screen);
      break;
    case Letter('T'): OpenCommandLine(s.screen, nullptr); break;
    case kSlash: case kKeypadDivide: OpenCommandLine(s.screen, "/"); break;
    default: break;
  }
}

void ReplayNameEntered(ScreenBase*, const char* text, uint32_t online) {
  if (online) SaveMprAsEntered(text);
  else SaveSprAsEntered(text);
}

void ToggleGearShiftMode() {
  char line[96];
  const char* on = Tx(TX_3a_on_buttn);
  const char* off = Tx(TX_3a_off_butt);
  // With control type 1, a mode other than automatic goes to automatic, so a third mode is not
  // restored by pressing the key twice. The other control types use the separate autoGearShift
  // flag.
  if (gConfig.controlType == 1) {
    // Between the automatic gears (on) and the sequential shift.
    gPlayerProfile.gearShiftMode =
        gPlayerProfile.gearShiftMode == GearShiftMode::kAuto ? GearShiftMode::kSequential : GearShiftMode::kAuto;
    std::snprintf(line, sizeof line, Tx(TX_3g_shgsmode), gPlayerProfile.gearShiftMode == GearShiftMode::kAuto ? on : off);
  } else {
    gPlayerProfile.autoGearShift ^= 1;
    std::snprintf(line, sizeof line, Tx(TX_3a_shgautos), gPlayerProfile.autoGearShift ? on : off);
  }
  HudLine(line);
  // The changed flags are sent only when a local driver has a slot; the profile keeps the change
  // in either case.
  if (RaceSlot* slot = gRaceState.FindLocalDriverSlot()) Network().SendPlayerFlags(slot);
}

void StepForceStrength(float step) {
  // The strength stays in 0..200 per cent. A step that would overshoot stops at the limit, so 195
  // + 10 gives 200.
  gConfig.ffStrength = std::clamp(gConfig.ffStrength + step, 0.0f, 200.0f);
  ShowForceStrength();
}

void ToggleMessageBlock() {
  // The flood check stands before the change, so a refused press alters neither the local state
  // nor what is sent, and the two stay in step.
  if (!CommandFloodCheck()) return;
  const MessageBlock on = gShiftDown ? MessageBlock::kAll : MessageBlock::kPlayerLines;
  // Shift matters only when blocking is switched on. With player lines blocked, Shift and the key
  // lead to no blocking, not to blocking everything; a second press is needed for that.
  gMessageBlock = gMessageBlock != MessageBlock::kNone ? MessageBlock::kNone : on;
  if (Online()) {
    const uint8_t packet[4] = {TypeByte(PacketType::kMessageBlocking), static_cast<uint8_t>(gMessageBlock), 0, 0};
    QueueGamePacket(packet, 4);
  }
}

void RaceVoteKey(int32_t action) {
  // Restart and qualifying votes need a local driver in the race; without one a message is shown
  // and no action becomes pending.
  if (!LocalDriverInRace()) {
    Reports().ShowMessage(Tx(TX_3a_novtnolo), kSystemGrey);
    return;
  }
  RaceActionRequest(action, 1);
}

// Esc in a live session.
void EscapeKey(GameSession& s) {
  // Esc handles one thing per press, in this order: a waiting automatic join, a running vote
  // online, an open panel offline, and last the race menu. Each earlier case returns, so the menu
  // needs a further press.
  if (gAutomaticJoin) {
    gAutomaticJoin = 0;
    Reports().ShowMessage(Tx(TX_3a_cancaujo), kSystemGrey);
    return;
  }
  int32_t voteKind = 0;
  if (Online() && Network().GameVoteCountdown(&voteKind) > 0) {
    const uint8_t packet[4] = {TypeByte(PacketType::kSessionRequest), 8,
                               static_cast<uint8_t>(Network().LocalPlayerId()), 0};
    QueueGamePacket(packet, 4);
    return;
  }
  // Online an open panel does not hold Esc back: the menu opens and the panel mode is left
  // unchanged here.
  if (!Online() && Hud().PanelMode() != InRacePanel::kNone) {
    Hud().SetPanelMode(InRacePanel::kNone);
    return;
  }
  InGameScreens().OpenRaceMenu(s.screen, gGameMode == GameMode::kReplay ? RaceMenuMode::kReplayInGame : RaceMenuMode::kLive);
}

// Group 3: live sessions.
void LiveKey(GameSession& s, int32_t code) {
  // A driving key returns silently, because falling through would run a command or play the
  // invalid-key sound while the player drives. Keys claimed by SessionKey do not get this far,
  // even if they are assigned to driving.
  if (IsDrivingKey(code)) return;
  const bool shift = gShiftDown != 0;
  if (code >= kKeyUp && code <= kKeyLeft) {
    InGameScreens().OpenPitPages(s.screen, code);
    return;
  }
  // This stands before the switch and takes the digits 0, 7, 8 and 9 of both rows. Without a car
  // or a horn the key is still used up, with no sound.
  if (HornKeyCode(code)) {
    Car* car = s.localCar;
    if (car && car->HasHorn()) s.controls.indicatorCode = static_cast<uint8_t>(HornKeyCode(code));
    return;
  }
  switch (code) {
    case kEsc: EscapeKey(s); return;
    case kEnter: InGameScreens().OpenPitPages(s.screen, code); return;
    case kMinus: case kKeypadSubtract: ToggleMessageBlock(); return;
    case Digit(2):
      // The online state is handed over when the entry opens, and ReplayNameEntered chooses the
      // kind of replay from its own argument rather than asking again when the name is complete.
      ShowTextEntry(s.screen, ReplayNameEntered, Tx(Online() ? TX_3a_namemprs : TX_3a_namesprs), 32,
                    Online() ? 1u : 0u, nullptr, 0, TextEntryMode::kFileName, nullptr);
      return;
    case Letter('O'): Screens().OpenSetupChild(kSetupChildOptions, s.screen); return;
    case kComma: StepForceStrength(-10.0f); return;
    case kPeriod: StepForceStrength(10.0f); return;
    case Letter('T'): OpenCommandLine(s.screen, nullptr); return;
    case kSlash: case kKeypadDivide: OpenCommandLine(s.screen, "/"); return;
    case Letter('K'): MusicChooseNext(0); return;
    case Letter('R'): RaceVoteKey(4); return;
    case Letter('Q'): RaceVoteKey(5); return;
    case Letter('X'): RaceActionRequest(6, 1); return;
    default: break;
  }
  if (shift) {
    switch (code) {
      case Letter('C'):
        gControllerReinitRequest = 1;
        HudLine(Tx(TX_3a_reinicnt));
        return;
      case Letter('W'): Sound().SoundReinitialise(); return;
      case Letter('G'): ToggleGearShiftMode(); return;
      case Letter('H'): {
        // The horn type runs through 0..4 and wraps: 4 + 1 = 5 gives 0.
        gPlayerProfile.hornType = static_cast<uint8_t>((gPlayerProfile.hornType + 1) % 5);
        char line[48];
        std::snprintf(line, sizeof line, Tx(TX_3a_hrntypev), gPlayerProfile.hornType);
        HudLine(line);
        return;
      }
      default: break;
    }
  }
  // Reached by keys that no group claimed, including C, W and G without Shift when they are not
  // driving keys.
  Sound().PlayUiSound(UiSound::kInvalidKey);
}

MotionProfile* CameraProfiles() { return gGameSession ? gGameSession->externalProfiles : nullptr; }

bool CockpitView() { return gViewMode == ViewMode::kDriver || gViewMode == ViewMode::kCustom; }

}  // namespace

void GameSession::HandleMessage(int32_t kind, void* data) {
  // While an action waits for RunDeferredRaceAction, keys and mouse events are dropped, so a
  // second key cannot replace the pending action. A null data pointer is dropped here because both
  // branches below dereference it.
  if (gDeferredRaceAction || !data) return;
  if (kind == kInputMouse) {
    auto* event = static_cast<MouseEvent*>(data);
    // The interface gets the mouse event first; a click it uses does not also centre the cursor.
    if (HandleInterfaceMouse(screen, event)) return;
    const int32_t look = gViewMode == ViewMode::kCustom ? gCarView.customLookFunction : gConfig.steerLook;
    // The mask keeps the two lowest press bits and asks for the second without the first: press 2
    // passes, press 3 does not.
    if ((event->press & 3) == 2 && look > 1) CentreMouseCursor();
    return;
  }
  if (kind != kInputKey) return;
  const int32_t code = *static_cast<int32_t*>(data);
  if (SessionKey(*this, code)) return;
  if (gMprPlaying || menuBackground) {
    ReplayKey(*this, code);
    return;
  }
  LiveKey(*this, code);
}

// Either source is enough: the host's option bit or the session's own race option. The host bit
// counts even without a session.
bool HostForcesCockpit() { return (gHostOptions & 0x0100) != 0 || (gGameSession && gGameSession->forbidOutsideViews); }

int IsLocalCar(const Car* car) { return car && gGameSession && gGameSession->localCar == car ? 1 : 0; }

int IsDashboardShown() {
  if (gViewMode == ViewMode::kDriver) return (gConfig.clocksInternal & 1) ? 1 : 0;
  // The custom view needs draw mode 2 as well as the lowest clocks bit; the cockpit view needs
  // only its own bit.
  if (gViewMode == ViewMode::kCustom) return gCarView.customDrawMode == 2 && (gCarView.customClocksMode & 1) ? 1 : 0;
  return 0;
}

void KeepForceWithChild() {
  if (gGameSession) gGameSession->keepForceWithChild = 1;
}

void ViewPlayer(int32_t playerId) {
  if (Dedicated() || !gGameSession) return;
  RaceSlot* slot = gRaceState.FindSlotById(playerId);
  if (slot && slot->car) gGameSession->SetViewedCar(slot->car);
}

void ViewCar(Car* car) {
  // A null car leaves the view as it is, so the Home key does nothing when there is no local car.
  if (gGameSession && car) gGameSession->SetViewedCar(car);
}

void CycleViewedCar(GameSession* s, int backwards) {
  if (!s) return;
  // The list cannot overflow: its cars come from at most kMaxRaceSlots slots, and add refuses null
  // and repeated cars. Without the duplicate test, the second pass over the slots would add the
  // ordered cars again.
  Car* list[kMaxRaceSlots];
  int32_t n = 0;
  const int32_t slots = std::clamp(gRaceState.slotCount, 0, kMaxRaceSlots);
  auto add = [&](Car* car) {
    if (!car) return;
    for (int32_t i = 0; i < n; ++i)
      if (list[i] == car) return;
    list[n++] = car;
  };
  // Outside qualifying the cars are stepped through in race order, and the slot pass then appends
  // those the order does not hold. In qualifying the slot order alone decides.
  if (gSessionPhase != SessionPhase::kQualifying)
    for (int32_t i = 0; i < gRaceState.orderCount && i < kMaxRaceSlots; ++i)
      if (gRaceState.order[i] < slots) add(gRaceState.slots[gRaceState.order[i]].car);
  for (int32_t i = 0; i < slots; ++i) add(gRaceState.slots[i].car);
  if (n == 0) {
    s->viewedCar = nullptr;
    return;
  }
  int32_t at = -1;
  for (int32_t i = 0; i < n; ++i)
    if (list[i] == s->viewedCar) at = i;
  int32_t next = 0;
  // A viewed car that is not in the list starts at the first car, or at the last when going
  // backwards. Otherwise the step wraps: with three cars, backwards from 0 is (0 + 3 - 1) % 3 = 2.
  // Adding n first keeps the remainder from going negative.
  if (at < 0) next = backwards ? n - 1 : 0;
  else next = backwards ? (at + n - 1) % n : (at + 1) % n;
  s->SetViewedCar(list[next]);
}

ViewMode DefaultViewMode() {
  if (HostForcesCockpit()) return ViewMode::kDriver;
  return gConfig.driverPosView ? ViewMode::kCustom : ViewMode::kDriver;
}

void ApplyDefaultView() {
  if (gGameSession) gGameSession->ApplyViewMode(DefaultViewMode());
}

int IsForcedCockpitMode(ViewMode mode) { return HostForcesCockpit() && (mode == ViewMode::kFollow || mode == ViewMode::kCustom) ? 1 : 0; }

void SetCameraPosition(float x, float y, float z, float heading, float pitch, float roll, float seconds) {
  GameSession* s = gGameSession;
  if (!s || !CockpitView()) return;
  // One value that is not finite rejects the whole call before anything is written, so targets and
  // profiles are not left half updated.
  for (float v : {x, y, z, heading, pitch, roll, seconds})
    if (!std::isfinite(v)) return;
  const float half = kPi / 2.0f;
  const float values[6] = {x, y, z, std::clamp(heading, -kPi, kPi), std::clamp(pitch, -half, half),
                           std::clamp(roll, -half, half)};
  // A time of zero or less makes the camera jump to the place through Reset; a positive time plans
  // a movement that arrives with speed 0.
  const float time = seconds > 0.0f ? seconds : 0.0f;
  s->cameraPositionSet = 1;
  s->externalCamera = 1;
  for (int i = 0; i < 6; ++i) {
    // The target is stored at once even when the movement takes time, so GetCameraPosition reports
    // the destination and not the point reached so far.
    s->cameraTargets[i] = Word(values[i]);
    if (time == 0.0f) s->externalProfiles[i].Reset(values[i], 0.0f);
    else s->externalProfiles[i].Plan(values[i], 0.0f, time);
  }
}

void GetCameraPosition(float out[6]) {
  GameSession* s = gGameSession;
  // The six outputs are filled in each case; without a session or outside the two cockpit views
  // they are 0.
  for (int i = 0; i < 6; ++i) out[i] = s && CockpitView() ? Bits(s->cameraTargets[i]) : 0.0f;
}

void ResetCameraProfiles() {
  MotionProfile* p = CameraProfiles();
  if (!p) return;
  // Puts the profiles on their stored targets with speed 0, which cuts short a planned movement.
  for (int i = 0; i < 6; ++i) p[i].Reset(Bits(gGameSession->cameraTargets[i]), 0.0f);
}

int IsCameraPositionSet() { return gGameSession && CockpitView() && gGameSession->cameraPositionSet ? 1 : 0; }

void UpdateOutsideCamera(GameSession* s, float dt) {
  if (!s || !std::isfinite(dt)) return;
  MotionProfile& zoom = s->zoomProfiles[0];
  MotionProfile& turn = s->zoomProfiles[1];
  const int keys = static_cast<int>(s->useControllerButtons);
  if (gViewMode == ViewMode::kTrackCamera) {
    const bool in = IsActionPressed(ACT_ZOOM_IN, keys) != 0, out = IsActionPressed(ACT_ZOOM_OUT, keys) != 0;
    const bool left = IsActionPressed(ACT_LEFT_VIEW, keys) != 0, right = IsActionPressed(ACT_RIGHT_VIEW, keys) != 0;
    const float before = s->cameraZoom, angleBefore = s->outsideRotation;
    // Both zoom keys together return to 1. A single key changes the zoom by 1 per second of dt
    // within 1..3, so zooming in from 1 for half a second gives 1.5.
    if (in && out) s->cameraZoom = 1.0f;
    else if (in != out) s->cameraZoom = std::clamp(s->cameraZoom + (in ? dt : -dt), 1.0f, 3.0f);
    if (left && right) s->outsideRotation = 0.0f;
    else if (left != right)
      s->outsideRotation = std::clamp(s->outsideRotation + (right ? 1.0f : -1.0f) * kPi / 2.0f * dt, -kPi / 2.0f,
                                      kPi / 2.0f);
    // The profile holds the reciprocal, because OutsideCameraFovScale uses it to scale the field
    // of view: zoom 2 heads for 0.5. A new quarter-second plan is made only when the value
    // changed, so an idle frame lets the running plan finish.
    if (s->cameraZoom != before) zoom.Plan(1.0f / s->cameraZoom, 0.0f, 0.25f);
    if (s->outsideRotation != angleBefore) turn.Plan(s->outsideRotation, 0.0f, 0.25f);
  } else if (gViewMode == ViewMode::kHeli) {
    s->cameraZoom = 1.0f;
    zoom.Reset(1.0f, 0.0f);
  }
  // The profiles are stepped in every view mode, so a movement begun in the track view goes on
  // after a change of view.
  zoom.Step(dt);
  turn.Step(dt);
}

float OutsideCameraFovScale(const GameSession* s) {
  if (!s || gViewMode != ViewMode::kTrackCamera) return 1.0f;
  const float p = s->zoomProfiles[0].position;
  // A position of 0 or below, or one that is not finite, gives the unscaled 1 instead of being
  // clamped to the strongest zoom of 1/3.
  return p > 0.0f && std::isfinite(p) ? std::clamp(p, 1.0f / 3.0f, 1.0f) : 1.0f;
}

int16_t OutsideCameraRoll(const GameSession* s) {
  if (!s || gViewMode != ViewMode::kTrackCamera) return 0;
  const float a = std::clamp(s->zoomProfiles[1].position, -kPi / 2.0f, kPi / 2.0f);
  // The factor turns radians into 16-bit angle units, about 65536 to a full turn. The clamp to a
  // quarter turn gives at most about 16383, which fits the signed result.
  return static_cast<int16_t>(RoundToInt(a * 10430.0f));
}

void FieldOfViewKeys(GameSession* s, int32_t frameMs) {
  if (!s || !CockpitView()) return;
  const int keys = static_cast<int>(s->useControllerButtons);
  const int32_t d = IsActionPressed(ACT_ZOOM_OUT, keys) - IsActionPressed(ACT_ZOOM_IN, keys);
  // The field of view the projection takes (gfx/display.cpp): the car
  // view's own when the session gives one, else the settings'.
  float own = 0.0f;
  const bool carView = Session().CustomCarViewFov(gTripleScreen, &own);
  // The keys must change the same one of four values that the projection reads, otherwise the
  // number shown would move while the picture stayed still.
  float* fov = carView ? (gTripleScreen ? &gCarView.customWideFov : &gCarView.customFov)
                       : (gTripleScreen ? &gConfig.wideFov : &gConfig.userFov);
  if (d != 0) {
    // The held time builds up to 500 ms either way and sets the speed, so the change starts
    // slowly: at the limit it is 500 x 0.06 = 30 degrees per second. Going straight from one key
    // to the other first has to work this time back through 0.
    s->fovKeyTime = std::clamp(s->fovKeyTime + d * frameMs, -500, 500);
    *fov = std::clamp(*fov + static_cast<float>(s->fovKeyTime) * (static_cast<float>(frameMs) / 1000.0f) * 0.06f,
                      30.0f, 160.0f);
    ShowFieldOfView(*fov);
    UpdateFieldOfView();
  } else if (s->fovKeyTime != 0) {
    *fov = std::clamp(static_cast<float>(RoundToInt(*fov)), 30.0f, 160.0f);
    ShowFieldOfView(*fov);
    UpdateFieldOfView();
    s->fovKeyTime = 0;
    if (gViewMode == ViewMode::kCustom) SaveCarView();
  }
}

void ShowFieldOfView(float fov) {
  char line[48];
  std::snprintf(line, sizeof line, Tx(TX_3g_fov_temp), static_cast<double>(fov));
  HudLine(line);
}

void ShowForceStrength() {
  char line[48];
  std::snprintf(line, sizeof line, Tx(TX_3a_frcvalpc), static_cast<double>(gConfig.ffStrength));
  HudLine(line);
}

void ShowGameSpeed() {
  // Showing the speed can also change it: a value less than 0.1 away from 1 is set to exactly 1,
  // so 0.95 becomes 1.
  if (std::fabs(gGameClock.gameSpeed - 1.0f) < 0.1f) gGameClock.gameSpeed = 1.0f;
  char line[48];
  std::snprintf(line, sizeof line, Tx(TX_3a_timetmsx), static_cast<double>(gGameClock.gameSpeed));
  HudLine(line);
}

void HalveGameSpeed() {
  // The limit lies just above 1/8, so halving from 1 goes 0.5, 0.25, 0.125 and stops there.
  if (gGameClock.gameSpeed > 0.126f) gGameClock.gameSpeed *= 0.5f;
  ShowGameSpeed();
}

void DoubleGameSpeed() {
  // The limit lies just below 32, so doubling from 1 ends at 32.
  if (gGameClock.gameSpeed < 31.9f) gGameClock.gameSpeed *= 2.0f;
  ShowGameSpeed();
}

void RaceActionRequest(int32_t action, int32_t rateLimited) {
  // Numbers outside 1..6 are ignored. A stored one would block the input in HandleMessage until it
  // was run, and a later valid request replaces an earlier one.
  if (action < 1 || action > 6) return;
  gDeferredRaceAction = action;
  gDeferredRateLimited = rateLimited;
  Hud().SetPendingAction(action);
}

void RunDeferredRaceAction() {
  const int32_t action = gDeferredRaceAction;
  // While a guest is connecting the action stays pending and is tried again on the next call.
  if (!action || gGuestConnecting) return;
  // The pending state is cleared before the action runs, so a request made from inside the action
  // is kept rather than wiped afterwards.
  gDeferredRaceAction = 0;
  gDeferredRateLimited = 0;
  Hud().SetPendingAction(0);
  switch (action) {
    case 1: Network().TryJoinRace(); break;
    case 2: Network().RequestEnterPits(); break;
    case 3: Network().RequestSpectate(); break;
    case 4: Network().RequestRestart(); break;
    case 5: Network().RequestQualify(); break;
    case 6: Session().RequestEndRace(); break;
    default: break;
  }
}

void InstantReplay() {
  GameSession* s = gGameSession;
  if (!s || Online()) return;
  // A spectator has no instant replay.
  if (s->spectating) return;
  if (!gSprRecording) {
    Reports().ShowMessage(Tx(TX_3a_replnotr), kSystemGrey);
    return;
  }
  // No single-player recording runs, so there is nothing to save or play.
}
