/*
 * Runs the race setup screen, where drivers join the grid, the race settings are stepped and the
 * race is started. SetupScreenFrame redraws the rows from the shared race state each frame, and
 * SetupScreenInput and the buttons call the action functions near the end. Most actions do not
 * change the race state themselves: they check whether the action is allowed, then queue a game
 * packet and flush it, and later frames show the outcome. Each frame also serves exit requests,
 * ticks a running session and steps the loading of the track. OpenSetupScreen must set up the
 * record and the race state before the frames run, and a closed screen is deleted by its own
 * frame.
 */
#include "screens/setupscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "net/packettype.h"
#include "base/runstate.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "hud/overlay.h"
#include "input/forcefeedback.h"
#include "platform/clock.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "race/sessionpackets.h"
#include "screens/connectionlist.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/remote.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "vehicle/catalogue.h"
#include "world/layoutdata.h"
#include "world/layouts.h"
#include "world/layouttransfer.h"
#include "world/trackworld.h"

int32_t gAiNameCursor = 0;

// gSetupScreen holds the address of the record's base, so this cast is right only while base stays
// the first member of SetupScreen. The result is null while no setup screen exists.
SetupScreen* ActiveSetupScreen() { return reinterpret_cast<SetupScreen*>(gSetupScreen); }

namespace {

constexpr int32_t kMaxLengthCode = 238;
constexpr int32_t kMaxQualifyMinutes = 60;
constexpr float kRowHeight = 0.05f;

const UiColour kPlain = {255, 255, 255, 0};
const UiColour kDim = {120, 120, 120, 0};
const UiColour kReadyLook = {120, 255, 120, 0};
const UiColour kSelectedLook = {255, 230, 110, 0};

SetupScreen* Owner(void* owner) { return static_cast<SetupScreen*>(owner); }

void Refuse(const char* text) { ShowMessage(text, UiPaletteFailureColour()); }

// "Can't %s - ..." from the session's action check; true when refused.
bool Blocked(const char* action) {
  if (const char* text = Network().CheckActionBlocked(action)) {
    Refuse(text);
    return true;
  }
  return false;
}

bool RaceInProgress() { return gSessionKind != 0; }

// An autocross start is placed on the track.
bool AutocrossStart() { return gTrackWorld && gLayoutStart.defined; }

// "Can't %s - a guest is connecting" with the action word.
void RefuseGuestConnecting(const char* action) {
  char text[96];
  FormatTranslated(text, sizeof text, Tx(TX_3a_plydisco), {action});
  Refuse(text);
}

// A request to go back to the entry screen is pending.
bool ReturnRequested() { return gExitState != ExitState::kRunning && gExitTarget == ExitTarget::kEntryScreen; }

bool LocalReady() {
  const int32_t own = OwnConnectionId();
  // The id is checked against 0 to 47 before it indexes the marks, so a connection without a
  // usable id counts as not ready.
  return own >= 0 && own < 48 && gReadyMarks[own] != 0;
}

void Queue4(PacketType type, uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t packet[4] = {TypeByte(type), a, b, c};
  QueueGamePacket(packet, 4);
}

void Flush() { FlushGamePackets(0); }

// The selected car must be in the catalogue and allowed; else the choice is
// cleared.
bool CarChoiceAllowed() {
  const int car = CarIndexByName(gConfig.selectedCar);
  // The catalogue index is also the car's bit number in the mask: with mask 7, cars 0 to 2 pass
  // and car 3 gives (7 >> 3) & 1 = 0. A failed check has a side effect, as it wipes the selected
  // car, and callers then skip the join or ask for the garage.
  if (car < 0 || !((gAllowedCarMask >> car) & 1)) {
    std::memset(gConfig.selectedCar, 0, sizeof gConfig.selectedCar);
    return false;
  }
  return true;
}

// The grid's limit: the smaller of the track's start positions (1 without a
// track) and the driver limit.
int32_t GridLimit() {
  const int32_t places = gTrackWorld ? gTrackWorld->StartPositionCount() : 1;
  return std::min(places, gMaxRaceCars);
}

// The slot a grid button names, or null when the row no longer shows the
// player it showed when it was drawn.
RaceSlot* RowSlot(intptr_t value) {
  // Takes apart the value built by GridRowValue. The grid can change between the drawing of a
  // button and its click, so the index alone could name another driver; the player id in the
  // second byte catches that.
  const int32_t index = static_cast<int32_t>(value & 0xFF);
  const int32_t id = static_cast<int32_t>((value >> 8) & 0xFF);
  if (index < 0 || index >= gRaceState.slotCount || index >= kMaxRaceSlots) return nullptr;
  RaceSlot& slot = gRaceState.slots[index];
  return slot.info.playerId == id ? &slot : nullptr;
}

bool LocalHumanInGrid() {
  for (int32_t i = 0; i < gRaceState.slotCount; ++i)
    if (gRaceState.slots[i].info.kind == 0) return true;
  return false;
}

// Such a slot is drawn dim and without buttons, and if it belongs to this computer it also holds
// back the ready button through AnyLocalJoinPending.
bool SlotWaitsForJoin(const RaceSlot& slot) { return (slot.joinFlags & 1) != 0 || slot.body.setup.flags == 0; }

bool AiNameInUse(int32_t index) {
  const char* name = gAiDrivers[index].name;
  // The compare is limited to the width of the table's name field, so a name that fills the field
  // without a closing zero is not read past its end. The index must already be in range, which
  // PickFreeAiName sees to.
  for (int32_t i = 0; i < gRaceState.slotCount; ++i)
    if (std::strncmp(gRaceState.slots[i].info.name, name, sizeof gAiDrivers[index].name) == 0) return true;
  return false;
}

// The program's wall clock (the platform's clock source), so that a run with
// an injected clock draws the same clocks.
void FormatClocks(SetupScreen* s) {
  const int64_t now = plat::UnixTimeSeconds();
  const plat::CivilTime local = plat::LocalTimeOf(now), utc = plat::UtcTimeOf(now);
  // The remainders keep each part to two digits; seconds use 61 so that a leap second can show as
  // 60.
  std::snprintf(s->localClock, sizeof s->localClock, "%.2d:%.2d:%.2d", local.hour % 24, local.minute % 60,
                local.second % 61);
  std::snprintf(s->utcClock, sizeof s->utcClock, "%.2d:%.2d:%.2d", utc.hour % 24, utc.minute % 60, utc.second % 61);
}

Button* Label(SetupScreen* s, float x0, float y0, float x1, float y1, const char* text, uint8_t style = kStyleLabel,
              const UiColour* look = &kPlain) {
  return AddButton(s, x0, y0, x1, y1, 0, PtrWord(text), 0, 0, style, look, nullptr);
}
Button* Action(SetupScreen* s, float x0, float y0, float x1, float y1, const char* text, ButtonAction action,
               intptr_t value, const UiColour* look = &kPlain) {
  return AddButton(s, x0, y0, x1, y1, IntWord(value), PtrWord(text), 0, 0, kStyleButton, look, action);
}

// A row that opens a child screen: an action while that screen exists,
// else drawn without one.
void ChildRow(SetupScreen* s, float x0, float y0, float x1, float y1, const char* text, int32_t which,
              intptr_t action) {
  if (Screens().SetupChildAvailable(which)) Action(s, x0, y0, x1, y1, text, SetupScreenRowAction, action);
  else Label(s, x0, y0, x1, y1, text);
}

void DrawTitleRows(SetupScreen* s) {
  const char* title = s->hotLapping ? Tx(TX_3a_tit_hotl) : Tx(TX_3a_tit_sply);
  if (gMultiplayerOn) title = gIsHost ? gConfig.gameName : Network().JoinedHostName();
  Label(s, -0.95f, -0.95f, -0.35f, -0.88f, title, kStyleTitle);
  Label(s, -0.95f, -0.87f, -0.35f, -0.82f, gConfig.plyName);
  // Once the local connection is ready, the options, garage and track rows disappear, so the car
  // and the track cannot be changed from here until the ready mark is cancelled.
  if (!LocalReady()) {
    ChildRow(s, -0.95f, -0.80f, -0.65f, -0.75f, Tx(TX_3a_playrbtn), kSetupChildOptions, 4);
    if (!gDedicatedHost) Action(s, -0.65f, -0.80f, -0.35f, -0.75f, Tx(TX_3a_garagbtn), SetupScreenRowAction, 2);
    // Bit 2 of the host options gives guests the same choice as the host; DrawBottomArea tests the
    // same bit for the arrows of the race settings.
    if (gIsHost || (gHostOptions & 2)) {
      const char* track = Tx(TX_3a_trackbtn);
      // Reading the files, then building the meshes (stage 17 on).
      if (gTrackWorld && gTrackWorld->IsLoading()) track = "[loading]";
      else if (gTrackWorld && gTrackWorld->loaderStage >= 17) track = "[generating]";
      ChildRow(s, -0.95f, -0.74f, -0.35f, -0.69f, track, kSetupChildTrackSelect, 3);
    }
  }
  // The track's rows stand between the Track row (down to -0.69) and the
  // grid header (from -0.40): up to three rows of 0.08 from the bottom up.
  float y = -0.52f;
  if (!gTrackWorld) {
    Label(s, -0.95f, y, -0.35f, y + 0.08f, "[no track]");
    return;
  }
  // From the bottom up: track code, configuration, reversed / environment.
  gTrackWorld->TrackCode(s->trackText, sizeof s->trackText);
  std::snprintf(s->configText, sizeof s->configText, "%s", gTrackWorld->ConfigName());
  const bool severalEnvironments = gTrackWorld->environments.size() > 1;
  s->reversedText[0] = 0;
  if (gTrackWorld->reversed || severalEnvironments) {
    char inner[40] = {};
    if (gTrackWorld->reversed) std::snprintf(inner, sizeof inner, "reversed");
    if (severalEnvironments) {
      // The environment is appended behind whatever is already there. After "reversed" the offset
      // is 8 and a space goes first; with an offset of 0 the name stands alone without a leading
      // space.
      const size_t at = std::strlen(inner);
      char environment[32] = {};
      gTrackWorld->FormatEnvironmentName(environment, sizeof environment, gTrackWorld->currentEnvironment);
      std::snprintf(inner + at, sizeof inner - at, "%s%s", at ? " " : "", environment);
    }
    std::snprintf(s->reversedText, sizeof s->reversedText, "[%s]", inner);
  }
  // The position moves up only for a row that is really drawn, so no gap is left. With three rows
  // they start at -0.52, -0.60 and -0.68, the last just below the Track row's end at -0.69; with
  // the track code alone it stands at -0.52.
  if (s->reversedText[0]) Label(s, -0.95f, y, -0.35f, y + 0.08f, s->reversedText), y -= 0.08f;
  if (!gTrackWorld->configs.empty()) Label(s, -0.95f, y, -0.35f, y + 0.08f, s->configText), y -= 0.08f;
  Label(s, -0.95f, y, -0.35f, y + 0.08f, s->trackText);
}

void DrawGrid(SetupScreen* s) {
  const int32_t n = gRaceState.slotCount;
  float y = -0.40f;
  if (s->hotLapping) {
    Label(s, -0.95f, y, -0.35f, y + kRowHeight, "Start grid");
  } else {
    std::snprintf(s->gridHeader, sizeof s->gridHeader, "%s (%d/%d)", "Start grid", n, GridLimit());
    Label(s, -0.95f, y, -0.35f, y + kRowHeight, s->gridHeader);
  }
  y += kRowHeight;
  // Above 24 drivers the rows shrink to share the height of 24 full rows, which is 1.2. With 32
  // drivers a row is 0.05 * 24 / 32 = 0.0375 high, so the list still ends at 0.85.
  const float row = n > 24 ? kRowHeight * 24.0f / static_cast<float>(n) : kRowHeight;
  static const char* const kKinds[4] = {"local", "remote", "ai (L)", "ai (R)"};
  for (int32_t i = 0; i < n && i < kMaxRaceSlots; ++i, y += row) {
    RaceSlot& slot = gRaceState.slots[i];
    // The mask keeps the index inside the four entries whatever the slot's kind holds.
    const char* kind = kKinds[slot.info.kind & 3];
    if (SlotWaitsForJoin(slot)) {
      Label(s, -0.95f, y, -0.90f, y + row, "-", kStyleLabel, &kDim);
      Label(s, -0.90f, y, -0.75f, y + row, kind, kStyleLabel, &kDim);
      Label(s, -0.75f, y, -0.35f, y + row, slot.info.name, kStyleLabel, &kDim);
      continue;
    }
    const UiColour* look = i == gRaceState.selectedSlot ? &kSelectedLook : &kPlain;
    Action(s, -0.95f, y, -0.90f, y + row, "-", RemoveGridDriver, GridRowValue(i));
    Action(s, -0.90f, y, -0.75f, y + row, kind, SelectGridEntry, GridRowValue(i), look);
    Label(s, -0.75f, y, -0.35f, y + row, slot.info.name, kStyleLabel, look);
  }
  if (!gMultiplayerOn && !s->hotLapping) {
    y += 0.02f;
    Label(s, -0.95f, y, -0.35f, y + kRowHeight, "Options");
    y += kRowHeight;
    std::snprintf(s->pitText, sizeof s->pitText, "Pit stop required : %s", (gConfig.mpFlags & 64) ? "yes" : "no");
    std::snprintf(s->resetText, sizeof s->resetText, "Allow car reset : %s", (gConfig.mpFlags & 128) ? "yes" : "no");
    // The value handed to ToggleOptionBit is the option's bit mask itself, so it must match the
    // bit tested for the text above. This block continues from the y where the grid ended and
    // moves down as drivers join.
    Action(s, -0.95f, y, -0.35f, y + kRowHeight, s->pitText, ToggleOptionBit, 64);
    y += kRowHeight;
    Action(s, -0.95f, y, -0.35f, y + kRowHeight, s->resetText, ToggleOptionBit, 128);
  }
  if (gMultiplayerOn) DrawConnectionList(&s->base, y + 0.02f, 1.0f);
}

void DrawRaceHeader(SetupScreen* s) {
  if (gDedicatedHost || RaceInProgress() || Network().TrackChangeState() != 0) return;
  Label(s, -0.30f, -0.40f, -0.10f, -0.35f, "Race");
  if (!s->hotLapping && gTrackWorld && gTrackWorld->aiPath)
    Action(s, -0.10f, -0.40f, 0.15f, -0.35f, "add AI driver", AddAiDriver, 0);
  // An index outside the grid counts as no selection, since the selected slot may have gone since
  // it was chosen. The button then reads "swap position", and JoinOrSwapPosition ignores the
  // click.
  const RaceSlot* selected = gRaceState.selectedSlot >= 0 && gRaceState.selectedSlot < gRaceState.slotCount
                                 ? &gRaceState.slots[gRaceState.selectedSlot]
                                 : nullptr;
  if (!LocalHumanInGrid()) {
    Action(s, 0.15f, -0.40f, 0.40f, -0.35f, "join race", JoinOrSwapPosition, 0);
    // This is a first proposal for the Enter key. DrawBottomArea runs later in the same frame and
    // replaces it when it draws a cancel or an active start button, so Enter joins the race mainly
    // while the grid is empty.
    s->enterDefault = EnterDefault::kJoinRace;
  } else if (selected && selected->info.kind == 0) {
    Action(s, 0.15f, -0.40f, 0.40f, -0.35f, "spectate", SpectateLocalDrivers, 0);
  } else {
    Action(s, 0.15f, -0.40f, 0.40f, -0.35f, "swap position", JoinOrSwapPosition, 1);
  }
}

void DrawSettingsRow(SetupScreen* s, float y, const char* text, ButtonAction step, bool arrows) {
  if (arrows) {
    // The two arrows differ only in their value, 0 to lower and 1 to raise, and each step function
    // must follow that convention.
    Action(s, -0.30f, y, -0.25f, y + kRowHeight, "<", step, 0);
    Action(s, 0.05f, y, 0.10f, y + kRowHeight, ">", step, 1);
  }
  Label(s, -0.25f, y, 0.05f, y + kRowHeight, text, kStyleLabelCentre);
}

void DrawBottomArea(SetupScreen* s) {
  // The texts are rebuilt each frame from gHostRace. The step functions only send packets, so a
  // new value appears here once gHostRace has changed and not at the moment of the click.
  RaceLengthText(gHostRace.raceLength, s->lengthText, sizeof s->lengthText);
  QualifyingText(gHostRace.qualMinutes, s->qualifyText, sizeof s->qualifyText);
  std::snprintf(s->windText, sizeof s->windText, "%s", WindText(gHostRace.wind));
  const float y = 0.70f;
  // A ready player sees the settings as plain text, with cancel as the sole action and as the
  // Enter default. Returning here also keeps the status line and the start button off the screen.
  if (LocalReady()) {
    Label(s, -0.30f, y - 3 * kRowHeight, 0.05f, y - 2 * kRowHeight, s->qualifyText, kStyleLabelCentre);
    Label(s, -0.30f, y - 2 * kRowHeight, 0.05f, y - kRowHeight, s->lengthText, kStyleLabelCentre);
    Label(s, -0.30f, y - kRowHeight, 0.05f, y, s->windText, kStyleLabelCentre);
    Action(s, 0.15f, y, 0.40f, y + kRowHeight, "cancel", SetupScreenCancel, 0);
    s->enterDefault = EnterDefault::kCancel;
    return;
  }
  const char* status = nullptr;
  // The first matching reason wins, so a track that is still loading is reported before an empty
  // grid. Any reason hides the settings and the start button, and leaves the Enter default as
  // DrawRaceHeader set it.
  if (!gTrackWorld || gTrackWorld->configs.empty()) status = "no track";
  else if (gTrackWorld->IsLoading()) status = gTrackWorld->progressText;
  else if (gRaceState.slotCount == 0 && !gDedicatedHost) status = "no drivers";
  else if (RaceInProgress()) status = "race in progress";
  if (status) {
    Label(s, -0.30f, y, 0.40f, y + kRowHeight, status, kStyleLabelCentre);
    return;
  }
  const bool arrows = (gIsHost || (gHostOptions & 2)) && !s->hotLapping;
  const bool qualifyingRow = gHostRace.raceLength != 0 && TrackAllowsQualifying();
  float row = y - 3 * kRowHeight;
  if (qualifyingRow) DrawSettingsRow(s, row, s->qualifyText, StepQualifyingTime, arrows);
  // The position advances even when the qualifying row is left out, so the length row stays at
  // 0.60 and the wind row at 0.65.
  row += kRowHeight;
  DrawSettingsRow(s, row, s->lengthText, StepRaceLength, arrows);
  row += kRowHeight;
  DrawSettingsRow(s, row, s->windText, StepWind, arrows);
  const char* start = arrows ? "GO" : "ready";
  // While a local driver's join is unfinished the start text is a dim label, and Enter is not
  // given the ready action either. SetupScreenReady makes the same check again for a click that
  // comes late.
  if (AnyLocalJoinPending()) {
    Label(s, 0.15f, y, 0.40f, y + kRowHeight, start, kStyleLabelCentre, &kDim);
  } else {
    Action(s, 0.15f, y, 0.40f, y + kRowHeight, start, SetupScreenReady, 0);
    s->enterDefault = EnterDefault::kReady;
  }
}

void DestroySetupScreen(SetupScreen* s) {
  // Clearing the pointer first makes ActiveSetupScreen answer null during the rest of the
  // teardown. The record is deleted at the end, so the caller must not touch the screen
  // afterwards.
  gSetupScreen = nullptr;
  if (gTrackWorld) {
    // The race state takes over the choices of the loaded track, with zeros when there is none.
    gRaceState.config = static_cast<uint32_t>(gTrackWorld->currentConfig);
    gRaceState.reversed = static_cast<uint32_t>(gTrackWorld->reversed);
    gRaceState.lighting = static_cast<uint32_t>(gTrackWorld->currentEnvironment);
  } else {
    gRaceState.config = gRaceState.reversed = gRaceState.lighting = 0;
  }
  gRaceState.hotLapMode = 0;
  gFixedRaceSettings = 0;
  DestroyRaceState();
  gGameMode = GameMode::kFrontEnd;
  delete s;
}

// A return to the entry screen closes the screen once no
// track loads; an exit of the program closes it in single play, and a
// guest says goodbye (again every 4000 ms while the exit waits).
void ServeExitRequests(SetupScreen* s) {
  if (gExitState == ExitState::kRunning) return;
  if (ReturnRequested()) {
    if (gTrackWorld && gTrackWorld->IsLoading()) return;
    // Both assignments belong to the condition: the request is marked as served and the target put
    // back. Without graphics the request is left pending while the screen closes.
    if (gRunMode != RunMode::kNoGraphics) gExitState = ExitState::kRunning, gExitTarget = ExitTarget::kLeaveProgram;
    s->base.Close();
    return;
  }
  if (!gMultiplayerOn) {
    // Single play has nobody to ask, so this goes straight to the action that closes the screen
    // and skips the question.
    SetupScreenRowAction(s, 0, 1);
    if (gExitState == ExitState::kRequested) gExitState = ExitState::kRequestedWhileHosting;
    return;
  }
  if (gIsHost || gGuestConnecting) return;
  const uint32_t now = InterfaceTimes().nowMs;
  // The unsigned difference stays right when the millisecond counter wraps. A goodbye sent at
  // 10000 is repeated from 14000 on, for as long as the exit request lasts.
  if (s->byeSent && now - s->byeSentMs < 4000) return;
  SendBye();
  s->byeSent = 1;
  s->byeSentMs = now;
}

// The leave question's yes.
void LeaveConfirmed(ScreenBase*, uint32_t, uint32_t) {
  // The screen is looked up again because it may have closed while the question was open; in that
  // case the answer does nothing.
  if (SetupScreen* s = ActiveSetupScreen()) SetupScreenRowAction(s, 0, 1);
}

// Row action 1 in multiplayer: the host ends its session (multiplayer off,
// an empty race for a session of one connection), a guest says goodbye.
void LeaveSession(SetupScreen* s) {
  if (gIsHost) {
    gMultiplayerOn = 0;
    ResetMultiplayerSession(1, 0);
    std::snprintf(gConnectionNames[0], sizeof gConnectionNames[0], "%s", gConfig.plyName);
    DestroyRaceState();
    CreateRaceState();
  } else {
    SendBye();
  }
  // The screen is not closed here. SetupScreenFrame closes it once this flag is set and
  // multiplayer is off, which for the host is already so and for a guest comes when the session
  // has ended.
  s->leaving = 1;
}

// Row action 2: the garage request (18), the local driver taken off the
// grid first when the grid carries another name for it.
void GoToGarage() {
  // Stays true for an empty grid and for one with local human drivers alone. In those cases no
  // driver is taken off, and a connecting guest does not hold up the way to the garage.
  bool allLocalHumans = true;
  for (int32_t i = 0; i < gRaceState.slotCount && i < kMaxRaceSlots; ++i)
    allLocalHumans = allLocalHumans && gRaceState.slots[i].info.kind == 0;
  if (!allLocalHumans && gGuestConnecting) return Refuse(Tx(TX_3g_waitplyc));
  if (!allLocalHumans) {
    if (RaceSlot* local = gRaceState.FindLocalDriverSlot()) {
      PlayerInfo current;
      current.FillLocal(nullptr);
      // The removal is queued ahead of the garage request and both go out with the one flush
      // below, so their order is kept.
      if (NameField8Differs(&local->info, &current)) Queue4(PacketType::kRaceSetupChange, 0, local->info.playerId, 0);
    }
  }
  Queue4(PacketType::kToPits, 0, 0, 0);
  Flush();
}

// The SHIFT keys of the screen; false for a key that has none.
bool ShiftKey(SetupScreen* s, int32_t code) {
  switch (code) {
    case 66: Remote().ExolinkClearButtons(0); return true;  // B: the local programs' buttons
    case 73: Remote().ExolinkClearButtons(1); return true;  // I: the host's programs' buttons
    case 78: Sound().ToggleSound(); return true;            // N
    case 79:                                                // O: the options
      Screens().OpenSetupChild(kSetupChildOptions, &s->base);
      return true;
    case 80:  // P: the garage
      // The key counts as handled even when the garage is refused, so a ready player or a
      // dedicated host hears no invalid-key sound.
      if (!LocalReady() && !gDedicatedHost) SetupScreenRowAction(s, 0, 2);
      return true;
    case 87: Sound().SoundReinitialise(); return true;  // W
    default: return false;
  }
}

}  // namespace

bool IsSetupScreenShown() { return gSetupScreen && gSetupScreen->active && !gSetupScreen->child; }

void OpenGarageFromSetup() {
  SetupScreen* s = ActiveSetupScreen();
  if (!s || s->base.child) return;
  Screens().OpenSetupChild(kSetupChildGarage, &s->base);
}

void LoadHostLayoutOrReportReady(SetupScreen* screen) {
  // Without a screen the hot lapping choice comes from gFixedRaceSettings, which OpenSetupScreen
  // sets to the same value.
  LoadNewestTrackLayout(screen ? screen->hotLapping != 0 : gFixedRaceSettings != 0);
}

intptr_t GridRowValue(int32_t index) {
  // Packs the slot index into the low byte and the player id above it: slot 3 with player 5 gives
  // 3 + 5 * 256 = 1283. The slot is read without a range check, so the index must name an existing
  // slot.
  return static_cast<intptr_t>(index & 0xFF) | (static_cast<intptr_t>(gRaceState.slots[index].info.playerId) << 8);
}

const char* WindText(int32_t wind) {
  static const char* const kWind[3] = {"no wind", "low wind", "high wind"};
  // Values outside the table are drawn in to its ends, so -1 reads "no wind" and 5 reads "high
  // wind".
  return kWind[std::clamp(wind, 0, 2)];
}

void SetSinglePlayerRules() {
  // The options are rebuilt from the base value each time, so an option switched off in the
  // configuration really disappears. With only bit 64 set in mpFlags the result is 35 + 64 = 99;
  // with fixed race settings it stays 35.
  gHostOptions = 35;
  if (!gFixedRaceSettings) gHostOptions |= static_cast<uint32_t>(gConfig.mpFlags) & 0xC0u;
}

// The return value only tells whether a name was found; the name itself is the one at
// gAiNameCursor. The cursor stays on it, and a later call moves on once a driver carries that
// name. If 4 and 5 are in use and the cursor is at 4, it stops at 6 when that is free. An empty
// grid accepts the cursor as it stands, and 0 comes back after a full round without a free name.
int32_t PickFreeAiName() {
  if (gRaceState.slotCount == 0) return 1;
  for (int32_t tries = 0; tries < kAiDriverCount; ++tries) {
    if (gAiNameCursor < 0 || gAiNameCursor >= kAiDriverCount) gAiNameCursor = 0;
    if (!AiNameInUse(gAiNameCursor)) return 1;
    gAiNameCursor = (gAiNameCursor + 1) % kAiDriverCount;
  }
  return 0;
}

bool AnyLocalJoinPending() {
  for (int32_t i = 0; i < gRaceState.slotCount && i < kMaxRaceSlots; ++i) {
    const RaceSlot& slot = gRaceState.slots[i];
    // Kinds 0 and 2 are the local human and the local AI driver. Remote drivers are passed over,
    // so their unfinished joins do not block the start button here.
    if ((slot.info.kind == 0 || slot.info.kind == 2) && SlotWaitsForJoin(slot)) return true;
  }
  return false;
}

SetupScreen* OpenSetupScreen(ScreenBase* parent, int32_t hotLapping) {
  // The record, its angles and the focus.
  auto* s = new SetupScreen();
  s->base.Init(parent, SetupScreenFrame, SetupScreenInput, "setup", 1);
  s->hotLapping = hotLapping ? 1 : 0;
  // This must be set before SetSinglePlayerRules runs below, because that function reads it to
  // decide whether the pit stop and reset options count.
  gFixedRaceSettings = s->hotLapping;
  gSetupScreen = &s->base;
  if (parent) parent->SetChild(&s->base);
  SetFocusScreen(&s->base);
  s->refreshPreview = 1;
  // Whether the screen opened in multiplayer.
  s->openedMultiplayer = gMultiplayerOn ? 1 : 0;
  // Single play: 20 cars, all cars allowed, a session of one connection
  // and a new race state.
  if (!gMultiplayerOn) {
    gMaxRaceCars = 20;
    SetAllowedCars(0xFFFFF);
    SetSinglePlayerRules();
    ResetMultiplayerSession(1, 0);
    std::snprintf(gConnectionNames[0], sizeof gConnectionNames[0], "%s", gConfig.plyName);
    CreateRaceState();
    if (gTrackWorld) {
      // Configurations are numbered from 1. The lower bound of 1 keeps the clamp's range valid for
      // a track without any; with three configurations a stored 7 becomes 3.
      const int32_t configs = std::max<int32_t>(1, static_cast<int32_t>(gTrackWorld->configs.size()));
      gSessionTrack.config = std::clamp(gSessionTrack.config, 1, configs);
      gSessionTrack.reversed = std::clamp(gSessionTrack.reversed, 0, 1);
    }
    if (s->hotLapping) gRaceState.slotCount = 0;
    // No start grid file is loaded or saved: the local driver joins; an
    // autocross start races 3 laps.
    if (!s->hotLapping && AutocrossStart()) gHostRace.raceLength = gRaceState.raceLength = 3;
    // The check clears a car that is not allowed, and the screen then opens without a join
    // request. It relies on the mask set by SetAllowedCars above.
    if (CarChoiceAllowed()) SendJoinRequest();
    TrackCode(gRaceState.trackCode, sizeof gRaceState.trackCode);
    gRaceState.lighting = static_cast<uint32_t>(gSessionTrack.environment);
    gRaceState.reversed = static_cast<uint32_t>(gSessionTrack.reversed);
    gRaceState.config = static_cast<uint32_t>(gSessionTrack.config);
    if (s->hotLapping) {
      // Hot lapping has no race settings, so the host's values and the race state's copies are
      // zeroed together and cannot disagree.
      gHostRace.qualMinutes = gHostRace.raceLength = gHostRace.wind = 0;
      gRaceState.qualifyingMinutes = gRaceState.raceLength = gRaceState.wind = 0;
    }
  }
  // A host (or single player) with a loaded track sends its layout or
  // reports the track as loaded.
  if (gTrackWorld && !gTrackWorld->IsLoading() && gIsHost) LoadHostLayoutOrReportReady(s);
  gGameMode = GameMode::kRaceStopped;
  return s;
}

ScreenBase* SetupScreenFrame(ScreenBase* screen) {
  auto* s = reinterpret_cast<SetupScreen*>(screen);
  // A return to the entry screen or an exit of the program.
  if (!gGameSession && !screen->child) ServeExitRequests(s);
  // Closed: destroyed.
  if (!screen->active) {
    DestroySetupScreen(s);
    return nullptr;
  }
  // The session clock runs while the race is stopped (the session's
  // packet steps).
  if (gGameMode == GameMode::kRaceStopped && !gGameSession && !ReturnRequested()) SetupSessionClock();
  // A session started from here runs inside this frame.
  if (gGameSession) {
    gGameSession->Tick(InterfaceTimes());
    // The session is tested again because its tick may have ended it. If so, the setup screen
    // carries on in this same frame; otherwise the session has the frame to itself.
    if (gGameSession) return screen;
  }
  // Children run alone.
  s->enterDefault = EnterDefault::kNone;
  if (!screen->child) s->childOpened = 0;  // a box that closes clears the child pointer itself
  if (screen->child) {
    screen->RunChild();
    if (!screen->child) s->childOpened = 0;
    // A child opened by a row ends the frame here. The command line sets childOpened, so the frame
    // goes on beneath it: the setup rows stay hidden, but the track keeps loading and the network
    // steps still run.
    if (screen->child && !s->childOpened) return screen;
  }
  // Nothing is drawn while the background covers the screen, the device
  // is lost or the screen is on its way out.
  const bool rows = CurrentBackgroundMode() != 1 && !gDeviceLost && gExitState == ExitState::kRunning;
  if (rows) {
    // The selected slot's show timer.
    if (gRaceState.listChangeTimer > 0 && gRaceState.selectedSlot >= 0) {
      const uint32_t ms = static_cast<uint32_t>(InterfaceTimes().gameMs);
      // The timer is kept from going below zero: 15 ms left and a frame of 20 ms give 0. A click
      // on a grid entry starts it at 4000, and the preview is refreshed once when it runs out.
      gRaceState.listChangeTimer = gRaceState.listChangeTimer > ms ? gRaceState.listChangeTimer - ms : 0;
      if (gRaceState.listChangeTimer == 0) s->refreshPreview = 1;
    }
    // The title rows.
    if (!screen->child) DrawTitleRows(s);
    // A leave that completed.
    if (s->leaving && !gMultiplayerOn) screen->Close();
    // The force-feedback idle step.
    if (gConfig.controlType == 1) ForceFeedbackIdleTick(InterfaceTimes().realMs);
    // The skill row, clocks, race header, grid and bottom area.
    if (!s->childOpened) {
      if (!s->hotLapping) {
        std::snprintf(s->skillText, sizeof s->skillText, "%s", SkillName(gConfig.skillLevel));
        Label(s, -0.30f, -0.95f, -0.05f, -0.90f, "Skill level");
        Action(s, -0.05f, -0.95f, 0.0f, -0.90f, "<", StepSkillLevel, 0);
        Label(s, 0.0f, -0.95f, 0.20f, -0.90f, s->skillText, kStyleLabelCentre);
        Action(s, 0.20f, -0.95f, 0.25f, -0.90f, ">", StepSkillLevel, 1);
      }
      FormatClocks(s);
      Label(s, 0.60f, -0.95f, 0.75f, -0.90f, "local");
      Label(s, 0.75f, -0.95f, 0.95f, -0.90f, s->localClock, kStyleLabelRight)->codePage = 7;
      Label(s, 0.60f, -0.90f, 0.75f, -0.85f, "UTC");
      Label(s, 0.75f, -0.90f, 0.95f, -0.85f, s->utcClock, kStyleLabelRight)->codePage = 7;
      DrawRaceHeader(s);
      // Remote-control buttons may cover the left side (bit 4).
      if (!(Remote().ExolinkButtonCover() & 16)) DrawGrid(s);
      DrawBottomArea(s);
    }
  }
  // Track loading; "track loaded" to the host once a track change has
  // loaded; alone in a session nobody waits for a track change.
  if (gTrackWorld && gTrackWorld->IsLoading()) {
    gTrackWorld->LoadStep();
    // Loading was still under way before the step, so this is true only in the frame in which it
    // finishes, and the host is told once per load.
    if (!gTrackWorld->IsLoading() && Network().TrackChangeState() != 0) {
      const uint8_t loaded[4] = {TypeByte(PacketType::kTrackLoaded), 0, 0, 0};
      SendToHost(loaded, 4);
    }
  }
  // A track that is loading or a layout still being streamed keeps the state as it is. Once it is
  // back at 0, DrawRaceHeader shows its row again.
  if (!(gTrackWorld && gTrackWorld->IsLoading()) && gMultiplayerOn && gConnectionCount <= 1 &&
      !LayoutStreaming())
    Network().SetTrackChangeState(0);
  // The guests have the new track: the layout follows.
  if (Network().TrackChangeState() == 1 && AllGuestsHaveTrack()) LoadHostLayoutOrReportReady(s);
  // The network indicator.
  if (gMultiplayerOn && RunModeHasGraphics() && gD3DDevice) Network().DrawLagBars();
  // The remote-control programs' buttons.
  if (!screen->child) Remote().ExolinkDrawButtons();
  return screen;
}

void SetupScreenInput(ScreenBase* screen, int32_t kind, void* data) {
  auto* s = reinterpret_cast<SetupScreen*>(screen);
  // A pending exit swallows all input, also that meant for a running session, so nothing new is
  // started while the screen is on its way out.
  if (gExitState != ExitState::kRunning) return;
  // In a session its keys and mouse are the session's.
  if (gGameSession) {
    gGameSession->HandleMessage(kind, data);
    return;
  }
  if (kind == kInputMouse) {
    HandleInterfaceMouse(screen, static_cast<MouseEvent*>(data));
    return;
  }
  if (kind != kInputKey || !data) return;
  const int32_t code = *static_cast<int32_t*>(data);
  switch (code) {
    case 13:
      // Enter repeats the button that the last frame marked as default. With none marked, the key
      // does nothing and makes no sound.
      if (s->enterDefault == EnterDefault::kJoinRace) JoinOrSwapPosition(s, 0, 0);
      else if (s->enterDefault == EnterDefault::kReady) SetupScreenReady(s, 0, 0);
      else if (s->enterDefault == EnterDefault::kCancel) SetupScreenCancel(s, 0, 0);
      break;
    // Esc, Q and X share one path: in multiplayer they ask first with action 0, in single play
    // they close at once with action 1.
    case 27: case 81: case 88: SetupScreenRowAction(s, 0, gMultiplayerOn ? 0 : 1); break;
    case 49: case 97:  // 1, keypad 1: agree to the running vote
      if (gMultiplayerOn && !Session().MprPlaying()) Network().SupportVote();
      break;
    case 72: gShowMessageHistory ^= 1; break;
    case 84:
      // Set together with the opening of the command line, so that SetupScreenFrame does not stop
      // at this child. The frame clears it again when the child has gone.
      s->childOpened = 1;
      OpenCommandLine(screen, nullptr);
      break;
    case 111: case 191:
      s->childOpened = 1;
      OpenCommandLine(screen, "/");
      break;
    default:
      // ShiftKey is tried only while SHIFT is held and only for keys without a case above, so a
      // letter already used there cannot get a SHIFT meaning without changing its case. A key that
      // nobody takes gives the invalid-key sound.
      if (!gShiftDown || !ShiftKey(s, code)) Sound().PlayUiSound(UiSound::kInvalidKey);
      break;
  }
}

void SetupScreenRowAction(void* owner, intptr_t, intptr_t value) {
  SetupScreen* s = Owner(owner);
  switch (value) {
    case 0:
      // Action 0 only asks; the yes comes back through LeaveConfirmed as action 1. In single play
      // there is no session to leave, so it does nothing.
      if (!gMultiplayerOn) return;
      if (gGuestConnecting) return RefuseGuestConnecting(Tx(TX_3a_leavgame));
      ShowQuestionBox(&s->base, LeaveConfirmed, Tx(gIsHost ? TX_3a_endonlin : TX_3a_levonlin), nullptr, 0, 0, 0);
      return;
    case 1:
      if (!gMultiplayerOn) return s->base.Close();
      // Tested again although action 0 did so too, because a guest may have started to connect
      // while the question stood open.
      if (gGuestConnecting) return RefuseGuestConnecting(Tx(TX_3a_leavgame));
      return LeaveSession(s);
    case 2:
      return GoToGarage();
    case 3:
      Screens().OpenSetupChild(kSetupChildTrackSelect, &s->base);
      return;
    case 4:
      gOptionsPage = OptionsPage::kDriver;
      Screens().OpenSetupChild(kSetupChildOptions, &s->base);
      return;
    default:
      return;
  }
}

void SetupScreenReady(void*, intptr_t, intptr_t) {
  if (const char* text = Network().CheckActionBlocked("set ready")) return Refuse(text);
  if (AnyLocalJoinPending()) return;
  // When the AI drivers' setups cannot be prepared, no ready packet goes out. The mark that
  // LocalReady reads is not set here either, so the rows change only after gReadyMarks does.
  if (!PrepareAiSetups()) return;
  Queue4(PacketType::kReady, 1, 0, 0);
  Flush();
}

void SetupScreenCancel(void*, intptr_t, intptr_t) {
  if (const char* text = Network().CheckActionBlocked("set ready")) return Refuse(text);
  // The same packet type as for ready, with 0 in place of 1, and held to the same action check.
  Queue4(PacketType::kReady, 0, 0, 0);
  Flush();
}

void JoinOrSwapPosition(void*, intptr_t, intptr_t value) {
  // An autocross start takes a single driver, so any entry in the grid refuses both a join and a
  // swap.
  if (AutocrossStart() && gRaceState.slotCount > 0) return Refuse(Tx(TX_3a_ac_onest));
  if (RaceInProgress()) return Refuse("A race is in progress");
  if (value == 0) {
    if (!CarChoiceAllowed()) {
      // Without an allowed car the player is sent to the garage to choose one, in place of a join.
      Queue4(PacketType::kToPits, 0, 0, 0);
      Flush();
      return;
    }
    if (Blocked("join race")) return;
    // On a full grid the click is dropped without a message.
    if (gRaceState.slotCount < gMaxRaceCars) SendJoinRequest();
    return;
  }
  if (Blocked("swap position")) return;
  RaceSlot* local = gRaceState.FindLocalDriverSlot();
  const int32_t sel = gRaceState.selectedSlot;
  if (!local || sel < 0 || sel >= gRaceState.slotCount) return;
  // The leading 1 marks a swap of the two player ids that follow, where the removal in
  // RemoveGridDriver sends 0 and a single id. Ids are used because slot indexes can shift before
  // the packet is acted on.
  Queue4(PacketType::kRaceSetupChange, 1, local->info.playerId, gRaceState.slots[sel].info.playerId);
  Flush();
}

void AddAiDriver(void* owner, intptr_t, intptr_t) {
  if (AutocrossStart() && gRaceState.slotCount > 0) return Refuse(Tx(TX_3a_ac_onest));
  if (RaceInProgress()) return Refuse("A race is in progress");
  if (!CarChoiceAllowed()) {
    Queue4(PacketType::kToPits, 0, 0, 0);
    Flush();
    return;
  }
  if (Blocked("add AI driver")) return;
  if (gRaceState.slotCount >= gMaxRaceCars || !PickFreeAiName()) return;
  const char* name = gAiDrivers[gAiNameCursor].name;
  // One byte longer than the table's field and zeroed, so a name that fills the whole field still
  // ends in a zero for the comparison.
  char field[sizeof gAiDrivers[0].name + 1] = {};
  std::memcpy(field, name, sizeof gAiDrivers[0].name);
  if (gRaceState.ConnectionHasDriverNamed(field, OwnConnectionId())) {
    ShowMessageBox(&Owner(owner)->base, "Local drivers can't have the same name");
    return;
  }
  SendAiJoinRequest(gAiNameCursor);
}

void SpectateLocalDrivers(void* owner, intptr_t buttons, intptr_t) {
  // Runs from the last slot to the first, so that a driver taken out along the way cannot shift
  // the slots still to be visited.
  for (int32_t i = gRaceState.slotCount - 1; i >= 0; --i)
    if (gRaceState.slots[i].info.kind == 0) RemoveGridDriver(owner, buttons, GridRowValue(i));
}

void RemoveGridDriver(void*, intptr_t, intptr_t value) {
  if (RaceInProgress()) return Refuse("A race is in progress");
  if (gGuestConnecting) return RefuseGuestConnecting("remove driver");
  // The row may be out of date by the time it is clicked; a mismatch sends nothing, so no other
  // driver is removed by mistake.
  RaceSlot* slot = RowSlot(value);
  if (!slot) return;
  Queue4(PacketType::kRaceSetupChange, 0, slot->info.playerId, 0);
  Flush();
}

void SelectGridEntry(void*, intptr_t, intptr_t value) {
  if (!RowSlot(value)) return;
  gRaceState.selectedSlot = static_cast<int32_t>(value & 0xFF);
  gRaceState.listChangeTimer = 4000;
}

void ToggleOptionBit(void*, intptr_t, intptr_t bit) {
  // The mask limits the flip to bits 64 and 128, whatever value a button passes. The rules are
  // then rebuilt so that gHostOptions follows the saved flags.
  gConfig.mpFlags ^= static_cast<int32_t>(bit & 0xC0);
  SetSinglePlayerRules();
}

void StepSkillLevel(void*, intptr_t, intptr_t value) {
  // The level stays within 0 to 4, and a step at either end leaves it unchanged.
  gConfig.skillLevel = std::clamp(gConfig.skillLevel + (value ? 1 : -1), 0, 4);
}

void StepQualifyingTime(void*, intptr_t buttons, intptr_t value) {
  if (Blocked("change qualifying time")) return;
  // Bit 2 of the mouse buttons makes a step of 10. The result is held within 0 to 60, so 5 goes
  // down to 0 and 55 up to 60; at a limit no packet is queued.
  const int32_t step = (buttons & 2) ? 10 : 1;
  const int32_t q = gHostRace.qualMinutes;
  if (value == 0 && q > 0) Queue4(PacketType::kQualifyingTime, static_cast<uint8_t>(std::max(q - step, 0)), 0, 0);
  if (value == 1 && q < kMaxQualifyMinutes)
    Queue4(PacketType::kQualifyingTime, static_cast<uint8_t>(std::min(q + step, kMaxQualifyMinutes)), 0, 0);
  Flush();
}

void StepRaceLength(void*, intptr_t buttons, intptr_t value) {
  // The length for an autocross start is fixed, at 3 laps when the screen opens in single play, so
  // it cannot be stepped.
  if (AutocrossStart()) return Refuse(Tx(TX_3a_ac_fixlp));
  if (Blocked("change laps")) return;
  const int32_t step = (buttons & 2) ? 10 : 1;
  const int32_t code = gHostRace.raceLength;
  // -1 stands for no change, since 0 is itself a valid length. The stepped value is a code that
  // RaceLengthText turns into words, and it stops at 238: from 232 a step of 10 gives 238.
  int32_t next = -1;
  if (value == 0 && code > 0) next = std::max(code - step, 0);
  if (value == 1 && code < kMaxLengthCode) next = std::min(code + step, kMaxLengthCode);
  if (next >= 0) {
    // The code travels as two bytes, low byte first, after an unused zero byte.
    const uint8_t packet[4] = {TypeByte(PacketType::kRaceLaps), 0, static_cast<uint8_t>(next & 0xFF),
                               static_cast<uint8_t>(next >> 8)};
    QueueGamePacket(packet, 4);
  }
  Flush();
}

void StepWind(void*, intptr_t, intptr_t value) {
  if (Blocked("change wind")) return;
  const int32_t wind = gHostRace.wind;
  // Wind has the three levels of WindText, and each click moves one level whichever mouse button
  // is used. Nothing is queued at either end.
  if (value == 0 && wind > 0) Queue4(PacketType::kWind, static_cast<uint8_t>(wind - 1), 0, 0);
  if (value == 1 && wind < 2) Queue4(PacketType::kWind, static_cast<uint8_t>(wind + 1), 0, 0);
  Flush();
}
