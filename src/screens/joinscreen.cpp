/*
 * Runs the form on which a player picks a host and then follows the join's progress.
 * JoinScreenFrame drives everything: it advances the GuestJoin held in the record, swaps the
 * screen for race setup once the game is entered, and otherwise rebuilds the form. Buttons and
 * keys both end in JoinScreenAction, which changes the join state or the choices in gJoinParams,
 * and the next frame acts on the result. Closing takes two steps: a frame asks for the close, and
 * a later frame that finds the screen inactive deletes the record.
 */
#include "screens/joinscreen.h"

#include <string.h>

#include <cstdio>

#include "base/frame.h"
#include "gfx/frame.h"
#include "net/connections.h"
#include "net/transport.h"
#include "screens/setupscreen.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/look.h"
#include "ui/modal.h"

JoinScreen* gJoinScreen = nullptr;

namespace {

constexpr float kLabelX0 = -0.85f, kLabelX1 = -0.2f, kValueX0 = -0.15f, kValueX1 = 0.55f;
constexpr float kFirstRowY = -0.5f, kRowStep = 0.1f, kRowHeight = 0.08f;

uint32_t NowMs() { return InterfaceTimes().gameTimeMs; }

JoinScreen* Owner(void* owner) { return static_cast<JoinScreen*>(owner); }

void ActionButton(void* owner, intptr_t, intptr_t action) { JoinScreenAction(Owner(owner), static_cast<int32_t>(action)); }

void Label(float x0, float y0, float x1, float y1, const char* text, uint8_t style = kStyleLabel) {
  AddButton(nullptr, x0, y0, x1, y1, 0, PtrWord(text), 0, 0, style, nullptr, nullptr);
}

// The edited buffer is the one inside gJoinParams, passed by address with its size, so typed text
// outlives the screen's record.
void Field(JoinScreen* s, float y, const char* label, char* buffer, int32_t size, uint8_t style) {
  Label(kLabelX0, y, kLabelX1, y + kRowHeight, label, kStyleRightLabel);
  AddButton(s, kValueX0, y, kValueX1, y + kRowHeight, PtrWord(buffer), PtrWord(buffer), IntWord(size), PtrWord(label),
            style, nullptr, nullptr);
}

// The action number travels as the button's value and comes back through ActionButton into
// JoinScreenAction.
void Button(JoinScreen* s, float x0, float y, float x1, const char* text, int32_t action) {
  AddButton(s, x0, y, x1, y + kRowHeight, IntWord(action), PtrWord(text), 0, 0, kStyleButton, nullptr, ActionButton);
}

// Rows run down from y = -0.5 in steps of 0.1. By address, the rows sit at -0.5, -0.4 and -0.3,
// the password at -0.2 and, after one blank row, the connect button at 0.0.
void DrawForm(JoinScreen* s) {
  JoinParameters& p = gJoinParams;
  GuestJoin& j = s->join;
  Label(-0.95f, -0.95f, 0.5f, -0.88f, JoinTitle(j), kStyleTitle);
  float y = kFirstRowY;
  if (j.mode != kJoinUserSearch) {
    if (!p.fromList) {
      Label(kLabelX0, y, kLabelX1, y + kRowHeight, "Join host on :", kStyleRightLabel);
      Button(s, kValueX0, y, kValueX1, p.joinByName ? "Host name" : "Host IP address", kJoinActionToggleBy);
      y += kRowStep;
      if (p.joinByName) {
        Field(s, y, "Host name :", p.typedHostName, sizeof p.typedHostName, kStyleTextField);
        y += kRowStep;
      } else {
        Field(s, y, "Host IP address :", p.typedAddress, sizeof p.typedAddress, kStyleTextField);
        y += kRowStep;
        Field(s, y, "Host port :", p.typedPort, sizeof p.typedPort, kStyleTextField);
        y += kRowStep;
      }
    } else {
      Label(kLabelX0, y, kLabelX1, y + kRowHeight, "Selected host :", kStyleRightLabel);
      Label(kValueX0, y, kValueX1, y + kRowHeight, p.hostName, kStyleLabel);
      y += kRowStep;
    }
    Field(s, y, "Host password :", p.password, sizeof p.password, kStylePasswordField);
    y += kRowStep;
  }
  y += kRowStep;
  if (j.state == 0) {
    Button(s, kValueX0, y, kValueX0 + 0.3f, "connect", kJoinActionConnect);
    DrawBackButton(s, kJoinActionBack, ActionButton, "back");
  } else {
    Label(kLabelX0, y, kValueX1, y + kRowHeight, j.text, kStyleLabelCentre);
    // Cancelling is offered just while the join waits in the host's queue, one row below the
    // progress text.
    if (j.state == 20 && j.queuePosition > 0) Button(s, kValueX0, y + kRowStep, kValueX0 + 0.3f, "cancel", kJoinActionCancel);
  }
  if (j.hasWelcome) j.welcome.Draw(-0.85f, 0.85f, 0.3f, 0.06f, nullptr);
  if (s->showHelp)
    Label(kLabelX0, 0.85f, kValueX1, 0.85f + kRowHeight,
          "Enter the host's address on the local network and its port, or its name, then connect");
}

// The globals that point into this record are cleared before the delete, each after a comparison,
// so a pointer that has moved on to another screen is left alone.
void DestroyJoinScreen(JoinScreen* s) {
  if (gGuestJoin == &s->join) gGuestJoin = nullptr;
  if (gFocusScreen == &s->base) gFocusScreen = nullptr;
  if (gJoinScreen == s) gJoinScreen = nullptr;
  delete s;
}

// A typed password lives on in the text-entry box's field after the box
// closed; it is wiped once the screen has taken it.
void WipeEnteredPassword() {
  // While the box is still active its field is in use, so the wipe waits for a later frame.
  if (gTextEntryBox.mode != TextEntryMode::kPassword || gTextEntryBox.base.active) return;
  explicit_bzero(&gTextEntryBox.field, sizeof gTextEntryBox.field);
  explicit_bzero(gTextEntryBox.oldName, sizeof gTextEntryBox.oldName);
}

}  // namespace

JoinScreen* OpenJoinScreen(ScreenBase* parent, const char* address, const char* name, const char* port, int32_t mode) {
  // A second opening returns null and leaves the open screen as it is; OpenDirectJoin relies on
  // that result.
  if (gJoinScreen) return nullptr;
  auto* s = new JoinScreen();
  gJoinScreen = s;
  s->base.Init(parent, JoinScreenFrame, JoinScreenInput, "multi", 1);
  if (parent) parent->SetChild(&s->base);
  SetFocusScreen(&s->base);
  OpenGuestJoin(s->join, &s->base, address, name, port, mode, NowMs());
  return s;
}

JoinScreen* OpenDirectJoin(ScreenBase* parent, const char* address, const char* port) {
  JoinParameters& p = gJoinParams;
  std::snprintf(p.typedAddress, sizeof p.typedAddress, "%s", address ? address : "");
  std::snprintf(p.typedPort, sizeof p.typedPort, "%s", port ? port : "");
  p.joinByName = 0;
  p.fromList = 0;
  p.pendingDirectJoin = 1;
  JoinScreen* s = OpenJoinScreen(parent, nullptr, nullptr, nullptr, kJoinChosen);
  // No screen opened, so the request is withdrawn; otherwise a later ordinary opening would find
  // it still set.
  if (!s) p.pendingDirectJoin = 0;
  return s;
}

ScreenBase* JoinScreenFrame(ScreenBase* screen) {
  auto* s = reinterpret_cast<JoinScreen*>(screen);
  if (!screen->active) {
    DestroyJoinScreen(s);
    return nullptr;
  }
  GuestJoin& j = s->join;
  // closeRequested stays set while a message box is open over the screen, so tornDown keeps the
  // teardown to a single run.
  if (j.closeRequested && !s->tornDown) {
    TearDownJoin(j);
    s->tornDown = 1;
  }
  if (screen->child) {
    screen->RunChild();
    if (screen->child) return screen;
  }
  WipeEnteredPassword();
  if (j.closeRequested || j.closeScreen) {
    screen->Close();
    return screen;
  }
  GuestJoinFrame(j, NowMs());
  if (j.enteredGame) {
    // Into the session: the race setup screen takes the join screen's place.
    ScreenBase* parent = screen->parent;
    screen->active = 0;
    // Destroyed before the setup screen opens, which is why the parent was read out first: neither
    // s nor screen may be touched after this.
    DestroyJoinScreen(s);
    SetupScreen* setup = OpenSetupScreen(parent, 0);
    return setup ? &setup->base : nullptr;
  }
  // A lost device stops the drawing but not the join, which has already been advanced above.
  if (!gDeviceLost) DrawForm(s);
  return screen;
}

void JoinScreenInput(ScreenBase* screen, int32_t kind, void* data) {
  auto* s = reinterpret_cast<JoinScreen*>(screen);
  if (!data) return;
  if (kind == kInputMouse) {
    HandleInterfaceMouse(screen, static_cast<MouseEvent*>(data));
    return;
  }
  // Keys work just while the form is idle; during a join the mouse still reaches the cancel
  // button.
  if (kind != kInputKey || s->join.state != 0) return;
  switch (*static_cast<int32_t*>(data)) {
    case 13: JoinScreenAction(s, kJoinActionConnect); break;
    // Escape, Q and X all go back.
    case 27: case 81: case 88: JoinScreenAction(s, kJoinActionBack); break;
    case 72: s->showHelp ^= 1; break;
    default: break;
  }
}

void JoinScreenAction(JoinScreen* s, int32_t action) {
  if (!s) return;
  GuestJoin& j = s->join;
  switch (action) {
    case kJoinActionConnect:
      if (j.state != 0) return;
      gReconnectCounter = 0;
      StartJoin(j);
      return;
    case kJoinActionCancel: CancelJoinAttempt(j); return;
    case kJoinActionToggleBy: gJoinParams.joinByName ^= 1; return;
    case kJoinActionBack:
      // Leaving ends the network first, then the multiplayer mode and session; the flag set last
      // makes the next frame without a child box close the screen.
      NetShutdown();
      SetMultiplayerMode(0);
      ResetMultiplayerSession(1, 0);
      j.closeScreen = true;
      return;
    default: return;
  }
}
