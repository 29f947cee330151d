/*
 * Draws the connection rows and carries out the clicks on them. Drawing packs a row's index and
 * connection id into its button value; the click hands that value back, and most actions pass it
 * through Describe before they act. An action then queues or sends a packet, or opens a dialog.
 * Dialog answers arrive without the connection, so the active SetupScreen holds it, along with any
 * setup waiting to be saved.
 */
#include "screens/connectionlist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/mainwindow.h"
#include "net/packettype.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/colour.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "screens/setupscreen.h"
#include "services/commands.h"
#include "net/network.h"
#include "net/transport.h"
#include "ui/buttons.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"

namespace {

const UiColour kPlain = {255, 255, 255, 0};
const UiColour kAdminLook = {255, 200, 120, 0};
const UiColour kReadyLook = {120, 255, 120, 0};

// At file scope, so the address given to AddButton stays valid after DrawConnectionList returns.
char gListHeader[48];

// The connection a row's value names, or false when that row no longer
// shows the connection it showed when it was drawn.
bool Describe(intptr_t value, ConnectionView* view) {
  const int32_t index = static_cast<int32_t>(value & 0xFF);
  const int32_t id = static_cast<int32_t>((value >> 8) & 0xFF);
  // The tests run in this order so that DescribeConnection is not asked about a bad index: the
  // value -1 would unpack to index 255 and id 255.
  return value >= 0 && index < kMaxConnections && DescribeConnection(index, view) && view->id == id;
}

int32_t RowIndex(intptr_t value) { return static_cast<int32_t>(value & 0xFF); }

// False as well when there is no own connection in the list, so callers then take the voting path.
bool LocalIsAdmin() {
  ConnectionView own;
  const int32_t index = OwnConnectionId();
  return index >= 0 && index < kMaxConnections && DescribeConnection(index, &own) && own.admin;
}

ScreenBase* Screen(void* owner) { return static_cast<ScreenBase*>(owner); }

// Only queues; the caller sends with FlushGamePackets once its packets are complete.
void Queue4(PacketType type, uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t packet[4] = {TypeByte(type), a, b, c};
  QueueGamePacket(packet, 4);
}

// The car race state handed over with a take-over (20 bytes): the timing
// of the car at its last timing point.
void QueueCarRaceState(const RaceSlot& slot) {
  const CarRaceState& r = slot.car->race;
  // Bytes 4 and 5 stay zero, which puts the 16-bit lap count at 6 and the 32-bit times at 8, 12
  // and 16, little-endian. The slot must have a car.
  uint8_t packet[20] = {TypeByte(PacketType::kCarRaceState), slot.info.playerId, static_cast<uint8_t>(r.nextCheckpoint),
                        r.lapDone ? uint8_t{1} : uint8_t{0}};
  plat::StoreLe16(packet + 6, r.lapsDone);
  plat::StoreLe32(packet + 8, static_cast<uint32_t>(r.lastTime));
  plat::StoreLe32(packet + 12, static_cast<uint32_t>(r.lapStartStep));
  plat::StoreLe32(packet + 16, static_cast<uint32_t>(r.raceTimeAtCrossing));
  QueueGamePacket(packet, 20);
}

void RunEnteredLine(ScreenBase*, const char* text, uint32_t) {
  if (text && text[0]) Commands().RunLine(text, LineOrigin::kOwn);
}

}  // namespace

// Index 3 with id 7 gives 3 + 7 * 256 = 1795, which Describe splits back into 3 and 7.
intptr_t ConnectionRowValue(int32_t index) {
  ConnectionView c;
  if (index < 0 || index >= kMaxConnections || !DescribeConnection(index, &c)) return -1;
  return static_cast<intptr_t>(index) | (static_cast<intptr_t>(c.id) << 8);
}

void DrawConnectionList(ScreenBase* screen, float top, float bottom) {
  const int32_t n = std::clamp(gConnectionCount, 0, kMaxConnections);
  // Above 24 rows everything shrinks to keep the height of 24: 32 connections give f = 0.75 and
  // rows of 0.0375, 1.2 in total.
  const float f = n > 24 ? 24.0f / static_cast<float>(n) : 1.0f;
  const float row = 0.05f * f;
  const float narrow = 0.1f * f, state = 0.2f * f, name = 0.5f * f;
  const int32_t own = OwnConnectionId();
  const bool admin = LocalIsAdmin();
  const bool kickColumns = admin || (gHostOptions & 1) != 0;
  const bool userNames = gCtrlDown && gShiftDown;
  std::snprintf(gListHeader, sizeof gListHeader, "%s (%d)", Tx(TX_3a_connects), n);
  float y = top;
  const float x = -0.95f;
  AddButton(screen, x, y, x + name + 2 * narrow + state, y + row, 0, PtrWord(gListHeader), 0, 0, kStyleLabel, &kPlain,
            nullptr);
  y += row;
  // The small allowance keeps the last row when repeated addition has rounded y slightly past the
  // bottom.
  for (int32_t i = 0; i < n && y + row <= bottom + 1e-4f; ++i, y += row) {
    ConnectionView c;
    if (!DescribeConnection(i, &c)) break;
    const char* label = userNames ? ConnectionName(i) : c.playerName;
    // Only an admin sees which others are admins, here by colour and below in the state text.
    const UiColour* look = admin && c.admin ? &kAdminLook : &kPlain;
    const uintptr_t value = IntWord(ConnectionRowValue(i));
    float cx = x;
    AddButton(screen, cx, y, cx + name, y + row, value, PtrWord(label), 0, 0,
              i == own ? kStyleLabel : kStyleButton, look, i == own ? nullptr : ConnPanelNameClick);
    cx += name;
    if (kickColumns) {
      if (i == 0) {
        if (gIsHost)
          AddButton(screen, cx, y, cx + 2 * narrow, y + row, value, PtrWord(Tx(TX_3a_hoptions)), 0, 0, kStyleButton,
                    &kPlain, ConnPanelOptions);
      } else if (i != own && !(admin && c.admin)) {
        // There are no such buttons on the own row, nor for an admin on another admin's row. A
        // guest who may vote gets them on admins' rows too.
        AddButton(screen, cx, y, cx + narrow, y + row, value, PtrWord(Tx(TX_3a_smlb_kik)), 0, 0, kStyleButton, &kPlain,
                  ConnPanelKick);
        AddButton(screen, cx + narrow, y, cx + 2 * narrow, y + row, value, PtrWord(Tx(TX_3a_smlb_ban)), 0, 0,
                  kStyleButton, &kPlain, ConnPanelBan);
      }
      // Advances even when no button was drawn, so the state column stays aligned.
      cx += 2 * narrow;
    }
    const char* text;
    const UiColour* stateLook = &kPlain;
    // A ready mark takes precedence over the kind of connection.
    if (gReadyMarks[i]) {
      text = Tx(TX_3a_readybtn);
      stateLook = &kReadyLook;
    } else if (i == own) {
      text = Tx(TX_3a_localsml);
    } else if (i == 0) {
      text = Tx(TX_3a_dirctsml);
    } else {
      text = admin && c.admin ? Tx(TX_3g_adminsml) : Tx(TX_3a_vhostsml);
    }
    AddButton(screen, cx, y, cx + state, y + row, 0, PtrWord(text), 0, 0, kStyleLabel, stateLook, nullptr);
  }
}

void ConnPanelNameClick(void* owner, intptr_t buttons, intptr_t index) {
  ConnectionView c;
  if (!Describe(index, &c)) return;
  // Reads the keys again at the click, so the name used follows the keys held now, not those held
  // when the row was drawn.
  const char* name = gCtrlDown && gShiftDown ? ConnectionName(RowIndex(index)) : c.playerName;
  if (buttons & 1) {
    char line[96];
    std::snprintf(line, sizeof line, "^3%s^7 - ^8", name);
    OpenCommandLine(Screen(owner), line);
    return;
  }
  ShowTextEntry(Screen(owner), RunEnteredLine, Tx(TX_3a_entermsg), 96, 0, name, 0, TextEntryMode::kPlain, nullptr);
}

void ConnPanelKick(void* owner, intptr_t, intptr_t index) {
  ConnectionView c;
  SetupScreen* setup = ActiveSetupScreen();
  if (!setup || !Describe(index, &c)) return;
  if (!LocalIsAdmin()) {
    const uint8_t vote[4] = {TypeByte(PacketType::kKickBanVote), 1, c.id, 0};
    SendImmediateOnConnection(0, vote, 4);
    return;
  }
  // Kept for ConnPanelKickConfirmed, which is not told the connection. The id is stored instead of
  // the row, so rows that move while the question is open do not change who is meant.
  setup->questionConnection = c.id;
  char line[160];
  FormatTranslated(line, sizeof line, Tx(TX_3h_kickplyr), {c.playerName, ConnectionName(RowIndex(index))});
  ShowQuestionBox(Screen(owner), ConnPanelKickConfirmed, line, "Guest will be disconnected", 0, 0, 0);
}

void ConnPanelKickConfirmed(ScreenBase*, uint32_t, uint32_t) {
  SetupScreen* setup = ActiveSetupScreen();
  if (!setup) return;
  // Kick and ban share this packet type: the third byte is 0 for a kick and 1 for a ban, whose
  // days follow in the fourth.
  const uint8_t packet[4] = {TypeByte(PacketType::kAdminBan), setup->questionConnection, 0, 0};
  SendToHost(packet, 4);
}

void ConnPanelBan(void* owner, intptr_t, intptr_t index) {
  ConnectionView c;
  SetupScreen* setup = ActiveSetupScreen();
  if (!setup || !Describe(index, &c)) return;
  if (!LocalIsAdmin()) {
    const uint8_t vote[4] = {TypeByte(PacketType::kKickBanVote), 2, c.id, 0};
    SendImmediateOnConnection(0, vote, 4);
    return;
  }
  setup->questionConnection = c.id;
  char prompt[160];
  FormatTranslated(prompt, sizeof prompt, Tx(TX_3h_howlongb), {c.playerName, ConnectionName(RowIndex(index))});
  ShowTextEntry(Screen(owner), ConnPanelBanConfirmed, prompt, 4, 0, "", 0, TextEntryMode::kPlain, nullptr);
}

void ConnPanelBanConfirmed(ScreenBase*, const char* days, uint32_t) {
  SetupScreen* setup = ActiveSetupScreen();
  if (!setup || !days) return;
  // Text without digits counts as 0, and the result is limited to one byte: "-2" sends 0, "300"
  // sends 255.
  const long value = std::strtol(days, nullptr, 10);
  const uint8_t packet[4] = {TypeByte(PacketType::kAdminBan), setup->questionConnection, 1,
                             static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value))};
  SendToHost(packet, 4);
}

void ConnPanelOptions(void* owner, intptr_t, intptr_t) { Network().OpenHostPanel(Screen(owner)); }

// The value is a bare connection id, not a row value. The message appears at once, without waiting
// for an answer.
void ConnPanelSendSetup(void*, intptr_t, intptr_t connectionId) {
  Queue4(PacketType::kSetupSent, static_cast<uint8_t>(connectionId), 0, 0);
  FlushGamePackets(0);
  ShowMessage(Tx(TX_3a_sent_set), gUiPalette.green);
}

void ConnPanelOfferTakeOver(void*, intptr_t, intptr_t index) {
  ConnectionView target;
  if (!Describe(index, &target)) return;
  RaceSlot* own = gRaceState.FindSlotOfConnection(OwnConnectionId());
  if (!own || !own->car) return;
  // The timing is queued ahead of the offer and both leave in one flush. In the take-over packet 2
  // marks an offer and 1 a request.
  QueueCarRaceState(*own);
  Queue4(PacketType::kTakeOver, 2, target.id, 0);
  FlushGamePackets(0);
}

void ConnPanelTakeOverBlocked(void*, intptr_t, intptr_t) { ShowMessage(Tx(TX_3g_oswapend), UiPaletteFailureColour()); }

void ConnPanelRequestTakeOver(void*, intptr_t, intptr_t index) {
  ConnectionView target;
  if (!Describe(index, &target)) return;
  Queue4(PacketType::kTakeOver, 1, target.id, 0);
  FlushGamePackets(0);
}

void ConnPanelSaveDriverSetup(void* owner, intptr_t, intptr_t index) {
  ConnectionView c;
  SetupScreen* setup = ActiveSetupScreen();
  if (!Describe(index, &c) || !setup) return;
  RaceSlot* slot = gRaceState.FindSlotOfConnection(RowIndex(index));
  if (!slot) return ShowMessage(Tx(TX_3a_plynotfd), UiPaletteFailureColour());
  if (!slot->car) return ShowMessage(Tx(TX_3a_carnotfd), UiPaletteFailureColour());
  // Copied before the name is asked for, so the setup saved is the one at the click, even if the
  // driver changes it or leaves meanwhile.
  setup->heldSetup = slot->car->Setup();
  // The zero fill ends the code for the later %s, which needs heldCar to be longer than carCode.
  std::memset(setup->heldCar, 0, sizeof setup->heldCar);
  std::memcpy(setup->heldCar, slot->carCode, sizeof slot->carCode);
  setup->saveConnection = c.id;
  ShowTextEntry(Screen(owner), SaveDriverSetupAs, Tx(TX_3a_namsetsv), 16, 0, "", 0, TextEntryMode::kPlain, nullptr);
}

void SaveDriverSetupAs(ScreenBase* screen, const char* name, uint32_t) {
  SetupScreen* setup = ActiveSetupScreen();
  // The held code must name a known car before it becomes part of the file name.
  if (!setup || !gGameSession || !name || !name[0] || CarIndexByCode(setup->heldCar) < 0) return;
  char path[96];
  std::snprintf(path, sizeof path, "data\\setups\\%s_%s.set", setup->heldCar, name);
  if (plat::FileExists(path)) return ShowMessageBox(screen, ReasonText(32));
  if (!CarSetup::Save(&setup->heldSetup, path)) return ShowMessageBox(screen, Tx(TX_3a_cdntsvst));
  ShowMessage(Tx(TX_3a_savedset), gUiPalette.green);
  // Reached only after a successful save, so a refused or failed one keeps the mark.
  Network().ClearReceivedSetupMark(setup->saveConnection);
}

// Prefers the connection's first car of a kind below 2 and otherwise takes its first car of
// another kind: with kinds 2 and 0 in that order, the second is viewed. Without a car the view
// stays as it is.
void ConnPanelViewDriver(void*, intptr_t, intptr_t connectionId) {
  if (!gGameSession) return;
  Car* chosen = nullptr;
  for (int32_t i = 0; i < gRaceState.slotCount && i < kMaxRaceSlots; ++i) {
    const RaceSlot& slot = gRaceState.slots[i];
    if (slot.info.connectionIndex != connectionId || !slot.car) continue;
    if (slot.info.kind < 2) {
      chosen = slot.car;
      break;
    }
    if (!chosen) chosen = slot.car;
  }
  if (chosen) gGameSession->SetViewedCar(chosen);
}
