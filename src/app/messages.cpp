/*
 * Turns window messages into held-key states, events for the focus screen and program-wide
 * commands. PumpWindowMessages takes the waiting messages and passes them to MainWindowProc, which
 * needs the table that InstallMessageHandlers fills. Keys travel two ways: SetKeyState records
 * what is held, while Deliver sends a code to the console or the focus screen. The handlers share
 * the modifier flags, gMouseEvent and two tables of tapped keys, so ReleaseTappedKeys has to
 * follow the pump once the frame has read its keys.
 */
#include "app/messages.h"

#include <cstdio>
#include <cstring>

#include "app/cmdline.h"
#include "app/mainloop.h"
#include "app/spine.h"
#include "base/config.h"
#include "base/keyedtext.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "services/commands.h"
#include "services/hud.h"
#include "services/input_devices.h"
#include "net/floodlimits.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/msglines.h"
#include "ui/screen.h"

namespace {

constexpr uint32_t kLightYellow = MakeColourWord(255, 255, 160);
constexpr uint32_t kOrange = MakeColourWord(255, 160, 60);
constexpr uint32_t kLightOrange = MakeColourWord(255, 210, 160);
constexpr uint32_t kWhite = MakeColourWord(255, 255, 255);

// ---------------------------------------------------------------------------
// The handler table

constexpr int kMaxHandlers = 64;
struct HandlerEntry {
  uint32_t message;
  MessageHandler handler;
};
// Only the first gHandlerCount entries are valid; refilling the table resets the count and leaves
// old entries behind it.
HandlerEntry gHandlers[kMaxHandlers];
int gHandlerCount = 0;

bool ExitRequested() { return gExitState != ExitState::kRunning; }

bool WindowedMode() { return gConfig.startWindowed != 0; }

bool ReplayPlaying() { return gMprPlaying != 0 || gGameMode == GameMode::kReplay; }

// A key pressed and released again within one pass of the message pump
// would never read as held: the frame's readers (the driving controls
// among them) come after the pump. Such a key stays held until the frame
// has run (ReleaseTappedKeys).
bool gPumping = false;
// Codes pressed during the current pump pass; cleared at both ends of the pass.
uint8_t gPressedInPump[kKeyStateCount] = {};
// Key-ups that SetKeyState has put off and ReleaseTappedKeys still has to carry out.
uint8_t gReleaseAfterFrame[kKeyStateCount] = {};

// When down and up arrive in one pass, the press sets gKeyState to 1 and marks the code; the
// release finds the mark, notes itself in gReleaseAfterFrame and leaves the 1 standing. A release
// with no such mark clears the entry at once.
void SetKeyState(int32_t code, uint8_t value) {
  // In RawKey a screen may have rewritten the code, so the range is checked before it indexes the
  // tables.
  if (code < 0 || code >= kKeyStateCount) return;
  if (value) {
    if (gPumping) gPressedInPump[code] = 1;
    // A new press cancels a pending release: down, up, down in one pass leaves the key held.
    gReleaseAfterFrame[code] = 0;
  } else if (gPressedInPump[code]) {
    gReleaseAfterFrame[code] = 1;
    return;
  }
  gKeyState[code] = value;
}

// The focus screen gets a key event with a code it may change; returns the
// code as it stands afterwards.
int32_t SendKeyEvent(int32_t code) {
  ScreenBase* focus = gFocusScreen;
  if (focus && focus->input) focus->input(focus, kInputKey, &code);
  return code;
}

// A special code or a character: to the console without graphics; with
// graphics a slider drag in progress consumes the key, else the focus
// screen gets it.
void Deliver(int32_t code) {
  if (!RunModeHasGraphics()) {
    Network().DedicatedConsoleInput(code);
    return;
  }
  if (CancelSliderDrag()) return;
  SendKeyEvent(code);
}

// A key the hot keys leave alone: a keys-only focus screen sees it first,
// then the key-state entry of the code as it stands is set (not while a
// modal box is open).
void RawKey(int32_t vk) {
  // A screen that takes characters is not told here, because the pump has its key translated and
  // OnChar delivers the result; sending the key as well would report it twice.
  int32_t code = vk;
  ScreenBase* focus = gFocusScreen;
  if (focus && focus->keysOnly && RunModeHasGraphics()) code = SendKeyEvent(code);
  if (!gModalBoxOpen) SetKeyState(code, 1);
}

void RawKeyState(int32_t vk) {
  if (!gModalBoxOpen) SetKeyState(vk, 1);
}

void RunFunctionKeyMessage(int32_t m) {
  if (gModalBoxOpen) {
    // Stored one higher, so plain F1 (m = 0) leaves 1 and no key leaves 0.
    gModalFKey = m + 1;
    return;
  }
  const char* text = FunctionKeyMessage(m);
  if (!text) text = "";
  if (TypedLineFloodCheck(text, false)) Commands().RunLine(text, LineOrigin::kOwn);  // the user's own key text
}

void InfoPanelKey(int vk) {
  // The page goes back to 0 on each of these keys, even when the press closes the panel or is
  // refused below.
  gInfoPanelPage = 0;
  // F9 .. F12 -> the F9 .. F12 page.
  const auto mode = static_cast<InfoPanel>(static_cast<int32_t>(InfoPanel::kF9) + (vk - (plat::kVkF1 + 8)));
  if (gInfoPanelMode == mode) {
    gInfoPanelMode = InfoPanel::kOff;
    return;
  }
  // F11 and F12 are only switched off in a replay.
  if ((mode == InfoPanel::kF11 || mode == InfoPanel::kF12) && gGameMode == GameMode::kReplay) return;
  gInfoPanelMode = mode;
  if (gConfig.showNames == 1) gConfig.showNames = 2;
}

void ShowResultsKey() {
  // Indexed by the new gShowResults value, so the texts must stay in the order of the enumerators;
  // after 2 the cycle returns to 0.
  static const TextId kModes[3] = {TX_3a_small_no, TX_3h_smallaut, TX_3a_smallyes};
  gShowResults = static_cast<ResultsDisplay>((static_cast<int32_t>(gShowResults) + 1) % 3);
  char text[160];
  std::snprintf(text, sizeof text, "%s : %s", Tx(TX_3a_ctabshwr), Tx(kModes[static_cast<int32_t>(gShowResults)]));
  Hud().SetMessageLine(text, kLightYellow);
}

void NetLogKey() {
  const int32_t on = Network().ToggleNetLog();
  char text[160];
  // The format is a translated text: only its first %s is filled in.
  FormatTranslated(text, sizeof text, Tx(TX_3a_shf8nwdb), {Tx(on ? TX_3a_on_buttn : TX_3a_off_butt)}, "s", true);
  Hud().SetMessageLine(text, kOrange);
}

// Shift+F5: the loaded language read again.
void ReloadLanguage() {
  // Tested before ResetTexts, so that the present texts stay untouched when there is no language
  // name to load again.
  if (!gCurrentLanguage[0]) return;
  ResetTexts();
  TextsMessages messages;
  LoadLanguage(gCurrentLanguage, &messages);
  ShowTextsMessages(messages);
  SelectTranslationCodePage();
}

// A key let go while another window is active sends no key-up here and would stay held, so
// everything is dropped at once. The tap tables go too, or a later key-up in the same pass would
// be put off for a press already forgotten.
void ClearModifiersAndKeys() {
  gShiftDown = gCtrlDown = gAltDown = 0;
  std::memset(gKeyState, 0, sizeof gKeyState);
  std::memset(gPressedInPump, 0, sizeof gPressedInPump);
  std::memset(gReleaseAfterFrame, 0, sizeof gReleaseAfterFrame);
}

}  // namespace

// ---------------------------------------------------------------------------
// The window

void ToggleMouseClip() {
  const bool windowed = WindowedMode();
  // Each window mode has its own bit, so switching one leaves the other's choice alone: flags of
  // 512 become 768 when toggled in a window.
  const int32_t bit = windowed ? 256 : 512;
  gConfig.screenFlags ^= bit;
  TextId what;
  if (gConfig.screenFlags & bit) {
    ClipMouse();
    what = TX_3a_ctrcclip;
  } else {
    UnclipMouse();
    what = TX_3a_ctrcfree;
  }
  char text[160];
  std::snprintf(text, sizeof text, "%s %s", Tx(what), Tx(windowed ? TX_3a_windotxt : TX_3a_fullstxt));
  Hud().SetMessageLine(text, kLightOrange);
}

// ---------------------------------------------------------------------------
// Dispatch

int AddMessageHandler(uint32_t message, MessageHandler handler) {
  if (gHandlerCount < kMaxHandlers) gHandlers[gHandlerCount++] = HandlerEntry{message, handler};
  return 1;
}

int64_t MainWindowProc(plat::Window* window, uint32_t message, uint64_t first, int64_t second) {
  // The search stops at the first match, so an entry added later for the same message is not
  // called.
  for (int i = 0; i < gHandlerCount; ++i)
    if (gHandlers[i].message == message) return gHandlers[i].handler(window, message, first, second);
  return 0;  // the default processing has nothing to do on this system
}

namespace {

// Sets the quit flag directly, whereas OnClose only asks for an exit and lets the screens close
// first.
int64_t OnDestroy(plat::Window*, uint32_t, uint64_t, int64_t) {
  SetQuitFlag();
  return 0;
}

int64_t OnClose(plat::Window*, uint32_t, uint64_t, int64_t) {
  RequestExit(ExitTarget::kLeaveProgram);  // the window stays until the screens have closed
  return 0;
}

int64_t OnInputLanguageChange(plat::Window*, uint32_t, uint64_t, int64_t) {
  SelectKeyboardCodePage(1);
  return 1;
}

// The next mouse move inside the client area sets the flag again in OnMouse.
int64_t OnNonClientMouseMove(plat::Window*, uint32_t, uint64_t, int64_t) {
  gMouseInClient = 0;
  return 0;
}

int64_t OnSizeMessage(plat::Window* window, uint32_t message, uint64_t, int64_t) {
  OnSize(window, message);
  return 0;
}

}  // namespace

void InstallMessageHandlers() {
  // Starting from zero lets this run again without doubling the 23 entries it adds.
  gHandlerCount = 0;
  AddMessageHandler(plat::kMsgActivate, OnActivate);
  AddMessageHandler(plat::kMsgPaint, OnPaint);
  AddMessageHandler(plat::kMsgDestroy, OnDestroy);
  AddMessageHandler(plat::kMsgClose, OnClose);
  AddMessageHandler(plat::kMsgInputLanguageChange, OnInputLanguageChange);
  AddMessageHandler(plat::kMsgKeyDown, OnKeyDown);
  // Keys pressed with Alt held arrive as the Sys messages; sharing the handlers is what brings
  // Alt+F1 to OnKeyDown and Alt+digits to OnChar.
  AddMessageHandler(plat::kMsgSysKeyDown, OnKeyDown);
  AddMessageHandler(plat::kMsgKeyUp, OnKeyUp);
  AddMessageHandler(plat::kMsgSysKeyUp, OnKeyUp);
  AddMessageHandler(plat::kMsgChar, OnChar);
  AddMessageHandler(plat::kMsgSysChar, OnChar);
  for (uint32_t m : {plat::kMsgMouseMove, plat::kMsgLeftDown, plat::kMsgRightDown, plat::kMsgMiddleDown,
                     plat::kMsgLeftUp, plat::kMsgRightUp, plat::kMsgMiddleUp, plat::kMsgMouseWheel})
    AddMessageHandler(m, OnMouse);
  AddMessageHandler(plat::kMsgNonClientMouseMove, OnNonClientMouseMove);
  AddMessageHandler(plat::kMsgExitSizeMove, OnSizeMessage);
  AddMessageHandler(plat::kMsgSize, OnSizeMessage);
  AddMessageHandler(plat::kMsgApp, OnAtomCommand);
  // The first mouse move measures its dx and dy from this position.
  gMouseEvent.x = gMouseEvent.y = 0;
  gMouseHoverX = gMouseHoverY = 0;
}

int64_t SimulateKeyPress(int ctrl, int shift, int alt, int virtualKey) {
  // The key handlers read the modifiers from these globals, not from the message, so the flags are
  // borrowed for both calls. Putting them back also undoes what a simulated Shift, Ctrl or Alt key
  // sets itself.
  const int32_t oldCtrl = gCtrlDown, oldShift = gShiftDown, oldAlt = gAltDown;
  gCtrlDown = ctrl, gShiftDown = shift, gAltDown = alt;
  const uint64_t vk = static_cast<uint64_t>(static_cast<uint32_t>(virtualKey));
  OnKeyDown(gMainWindow, plat::kMsgKeyDown, vk, 0);
  const int64_t result = OnKeyUp(gMainWindow, plat::kMsgKeyUp, vk, 0);
  gCtrlDown = oldCtrl, gShiftDown = oldShift, gAltDown = oldAlt;
  return result;
}

int32_t DeliverHandOff(HandOffKind kind, const char* name) {
  // The call is direct and not queued, so the pointer packed into the number only has to stay
  // valid until it returns.
  return static_cast<int32_t>(MainWindowProc(gMainWindow, plat::kMsgApp, static_cast<uint64_t>(static_cast<uint32_t>(kind)),
                                             static_cast<int64_t>(reinterpret_cast<intptr_t>(name))));
}

bool PumpWindowMessages() {
  bool quit = false;
  plat::WindowMessage m;
  // Only presses of this pass may delay a release; a key held since an earlier frame is released
  // as soon as its key-up arrives.
  std::memset(gPressedInPump, 0, sizeof gPressedInPump);
  gPumping = true;
  while (plat::PeekWindowMessage(&m)) {
    if (m.message == plat::kMsgQuit) {
      quit = true;
      continue;
    }
    // The focus screen is looked up for each message, since the handler of the one before may have
    // changed it.
    if (gFocusScreen && !gFocusScreen->keysOnly) plat::TranslateWindowMessage(m);
    MainWindowProc(gMainWindow, m.message, m.first, m.second);
  }
  gPumping = false;
  // Without this, a key-up sent outside the pump, as by SimulateKeyPress, could be put off because
  // of an old mark.
  std::memset(gPressedInPump, 0, sizeof gPressedInPump);
  return quit;
}

void ReleaseTappedKeys() {
  for (int32_t code = 0; code < kKeyStateCount; ++code) {
    if (!gReleaseAfterFrame[code]) continue;
    gReleaseAfterFrame[code] = 0;
    gKeyState[code] = 0;
  }
}

// ---------------------------------------------------------------------------
// Handlers

int64_t OnActivate(plat::Window*, uint32_t, uint64_t first, int64_t) {
  // The low 16 bits hold the activation state and the next 16 the minimised flag: 0x00010001 is
  // active but minimised, and changes nothing.
  const uint32_t state = static_cast<uint32_t>(first) & 0xFFFFu;
  const uint32_t minimised = (static_cast<uint32_t>(first) >> 16) & 0xFFFFu;
  if (state == 1 || state == 2) {
    if (minimised) return 0;
    gWindowInactive = 0;
    // Losing activation frees the controllers, so they have to be asked for again on return.
    RequestControllerReinit();
    gClearDynamicTextures = 1;
  } else if (state == 0) {
    ClearModifiersAndKeys();  // the arrow-held flags keep their values
    gWindowInactive = 1;
    InputDevices().FreeControllers();
  }
  return 0;
}

int64_t OnPaint(plat::Window*, uint32_t, uint64_t, int64_t) {
  // Otherwise there is nothing to validate: the main loop draws the picture.
  if (gRunMode == RunMode::kNoGraphics) Network().DedicatedHostPaint();
  return 0;
}

int64_t OnKeyDown(plat::Window*, uint32_t, uint64_t first, int64_t) {
  if (ExitRequested()) return 0;
  const uint64_t wide = first;
  // Clamped before narrowing, or 0x100000070 would be cut to 0x70 and pass for F1. The value
  // 0x10000 matches no key and leaves at the test against 255.
  const int32_t vk = wide > 0xFFFFu ? 0x10000 : static_cast<int32_t>(wide);
  const int f1 = plat::kVkF1;

  // Function keys without Shift: the function-key messages and the panels.
  if (vk >= f1 && vk <= f1 + 11 && !gShiftDown) {
    // One index covers three rows of keys: F5 (116) gives 4, Ctrl+F5 gives 12 and Alt+F5 gives 24.
    // Ctrl together with Alt counts as Ctrl. It stays -1 only for F1 to F3 without Ctrl or Alt
    // during a replay.
    int32_t m = -1;
    if (gAltDown && !gCtrlDown) {
      m = vk - 92;  // 20..31
    } else if (vk >= f1 + 8 && !gCtrlDown) {
      InfoPanelKey(vk);
      return 0;
    } else if (!(vk <= f1 + 2 && !gCtrlDown && ReplayPlaying())) {
      m = gCtrlDown ? vk - 104 : vk - 112;  // 8..19 with Ctrl, 0..7 without
    }
    if (m >= 0) {
      RunFunctionKeyMessage(m);
      return 0;
    }
    // F1..F3 during a replay go on to the key table.
  }
  // Digits typed with Alt stop here and arrive as characters in OnChar instead. A repeated
  // key-down of Alt itself also ends here, so it cannot wipe the digits collected so far.
  if (gAltDown) return 0;

  const bool allowed = RunModeHasGraphics() && !Session().TrackLoading();
  switch (vk) {
    case plat::kVkBack:
    case plat::kVkPause:
    case plat::kVkNumLock:
    case plat::kVkScroll: return 0;
    case plat::kVkTab:
      // Without Ctrl, this case and the letter cases below break out to the common tail and count
      // as ordinary keys.
      if (!gCtrlDown) break;
      ShowResultsKey();
      return 0;
    case plat::kVkShift: gShiftDown = 1; return 0;
    case plat::kVkControl: gCtrlDown = 1; return 0;
    case plat::kVkMenu:
      gAltDown = 1;
      // Each new press of Alt starts an empty code; OnChar collects its digits and OnKeyUp
      // delivers the character.
      gAltCodeCount = 0;
      std::memset(gAltCode, 0, sizeof gAltCode);
      return 0;
    case plat::kVkPrior:
    case plat::kVkNext: {
      const int32_t code = vk == plat::kVkPrior ? kKeyPageUp : kKeyPageDown;
      // The state is kept under the screen code and not under vk, so OnKeyUp must clear the same
      // code.
      SetKeyState(code, 1);
      Deliver(code);
      return 0;
    }
    case plat::kVkEnd: Deliver(kKeyEnd); return 0;
    case plat::kVkHome: Deliver(kKeyHome); return 0;
    case plat::kVkLeft:
    case plat::kVkUp:
    case plat::kVkRight:
    case plat::kVkDown: {
      int32_t code = 0;
      int32_t* held = nullptr;
      switch (vk) {
        case plat::kVkLeft: code = kKeyLeft, held = &gArrowHeldLeft; break;
        case plat::kVkUp: code = kKeyUp, held = &gArrowHeldUp; break;
        case plat::kVkRight: code = kKeyRight, held = &gArrowHeldRight; break;
        default: code = kKeyDown, held = &gArrowHeldDown; break;
      }
      // A modal box blocks only the held flag; the key table is still set and the code still
      // delivered.
      if (!gModalBoxOpen) *held = 1;
      SetKeyState(code, 1);
      Deliver(code);
      return 0;
    }
    // Ctrl is tested first, so Ctrl+Shift+Insert copies.
    case plat::kVkInsert: Deliver(gCtrlDown ? kKeyCopy : gShiftDown ? kKeyPaste : kKeyInsert); return 0;
    case plat::kVkDelete:
      SetKeyState(plat::kVkDelete, 1);
      Deliver(kKeyDelete);
      return 0;
    case plat::kVkA + ('C' - 'A'):
      if (!gCtrlDown) break;
      // With a modal box open Ctrl+C means copy; otherwise it switches the mouse clip.
      if (!gModalBoxOpen) ToggleMouseClip();
      else Deliver(kKeyCopy);
      return 0;
    case plat::kVkA + ('H' - 'A'):
      if (!gCtrlDown) break;
      ClearMessageLines();
      return 0;
    case plat::kVkA + ('S' - 'A'):
      if (!gCtrlDown) break;
      gScreenshotRequest = 1;
      return 0;
    case plat::kVkA + ('T' - 'A'):
      if (!gCtrlDown) break;
      if (Network().RequestTcpPositionUpdates())
        ShowMessage("Requested TCP packets for position updates", kWhite);
      return 0;
    case plat::kVkA + ('V' - 'A'):
      if (!gCtrlDown) break;
      Deliver(kKeyPaste);
      return 0;
    case plat::kVkF1:
    case plat::kVkF1 + 1:
    // Reached with Shift, or without it during a replay; F2 gives kKeyShiftF1 + 1 in both cases.
    case plat::kVkF1 + 2: Deliver(kKeyShiftF1 + (vk - plat::kVkF1)); return 0;
    case plat::kVkF1 + 3:  // Shift+F4: window <-> full screen
      if (!allowed) return 0;
      // Both directions only leave a request: leaving full screen sets gWindowSwitchRequest, and
      // leaving the window names the mode to go back to.
      if (!WindowedMode()) gWindowSwitchRequest = 1;
      else gPendingDisplayMode = gModeIndex;
      return 0;
    case plat::kVkF1 + 4: ReloadLanguage(); return 0;
    case plat::kVkF1 + 7: NetLogKey(); return 0;
    case plat::kVkF1 + 8:
    case plat::kVkF1 + 9:
    case plat::kVkF1 + 10:
    case plat::kVkF1 + 11:
      // Shift+F9 to Shift+F12 pick entries 0 to 3; nothing is requested while a track loads or
      // without graphics.
      if (allowed) RequestDisplayMode(gFKeyModeIndex[vk - (plat::kVkF1 + 8)]);
      return 0;
    default: break;
  }
  if (vk > 255) return 0;
  if (!gCtrlDown) {
    RawKey(vk);
    return 0;
  }
  // Covers 0 to 8 on both digit rows; Ctrl+9 only sets its key state. With graphics, a keys-only
  // screen is not sent these digits.
  const bool digit = (vk >= plat::kVk0 && vk <= plat::kVk0 + 8) || (vk >= plat::kVkNumpad0 && vk <= plat::kVkNumpad0 + 8);
  if (digit) {
    if (!RunModeHasGraphics()) {
      Network().DedicatedConsoleInput(vk);
    } else if (gFocusScreen && !gFocusScreen->keysOnly) {
      SendKeyEvent(vk);
    }
  }
  RawKeyState(vk);
  return 0;
}

int64_t OnKeyUp(plat::Window*, uint32_t, uint64_t first, int64_t) {
  // Key-ups are followed even during an exit so that no key stays held; only
  // the Alt-code character is then kept from the screens.
  const int32_t vk = first > 0xFFFFu ? 0x10000 : static_cast<int32_t>(first);
  switch (vk) {
    case plat::kVkShift: gShiftDown = 0; break;
    case plat::kVkControl: gCtrlDown = 0; break;
    case plat::kVkMenu: {
      gAltDown = 0;
      if (gAltCodeCount > 0) {
        int32_t v = 0;
        // The digits are read as a decimal number: 1, 3, 0 gives 130. Results below 32, above 255
        // or equal to 127 are dropped, so 999 delivers nothing.
        for (int i = 0; i < gAltCodeCount && i < 3; ++i) v = v * 10 + (gAltCode[i] - '0');
        gAltCodeCount = 0;
        std::memset(gAltCode, 0, sizeof gAltCode);
        if (v >= 32 && v <= 255 && v != 127 && !ExitRequested()) Deliver(v);
      }
      break;
    }
    case plat::kVkPrior: SetKeyState(kKeyPageUp, 0); break;
    case plat::kVkNext: SetKeyState(kKeyPageDown, 0); break;
    case plat::kVkLeft: gArrowHeldLeft = 0, SetKeyState(kKeyLeft, 0); break;
    case plat::kVkUp: gArrowHeldUp = 0, SetKeyState(kKeyUp, 0); break;
    case plat::kVkRight: gArrowHeldRight = 0, SetKeyState(kKeyRight, 0); break;
    case plat::kVkDown: gArrowHeldDown = 0, SetKeyState(kKeyDown, 0); break;
    case plat::kVkDelete: SetKeyState(plat::kVkDelete, 0); break;
    default:
      if (vk >= 0 && vk < 256) SetKeyState(vk, 0);
      break;
  }
  return 0;
}

int64_t OnChar(plat::Window*, uint32_t, uint64_t first, int64_t) {
  if (ExitRequested()) return 0;
  if (first > 255) {
    char text[48];
    // The number is capped, so 0x80000000 and anything above it show as 2147483647.
    std::snprintf(text, sizeof text, "Unknown key %lld", static_cast<long long>(first > 0x7FFFFFFFu ? 0x7FFFFFFFu : first));
    ShowMessage(text, kLightYellow);
    return 0;
  }
  const int32_t c = static_cast<int32_t>(first);
  if (gAltDown && c >= '0' && c <= '9') {
    // A fourth digit only sounds the error and the first three stand: 1, 2, 3, 4 still gives 123.
    if (gAltCodeCount < 3) {
      gAltCode[gAltCodeCount++] = static_cast<uint8_t>(c);
    } else {
      Sound().PlayUiSound(UiSound::kInvalidKey);
    }
    return 0;
  }
  Deliver(c);
  return 0;
}

int64_t OnMouse(plat::Window*, uint32_t message, uint64_t first, int64_t second) {
  MouseEvent& e = gMouseEvent;
  // The event outlives the message, so these are cleared first; otherwise a move after a click
  // would report the click again. The position is kept because dx and dy are measured from it.
  e.press = e.wheel = e.release = 0;
  const bool wheel = message == plat::kMsgMouseWheel;
  switch (message) {
    case plat::kMsgMouseMove: gMouseInClient = 1; break;
    // Capturing the mouse lets the button's release arrive even when the pointer has left the
    // window by then.
    case plat::kMsgLeftDown: e.press = 1, plat::CaptureMouse(true); break;
    case plat::kMsgLeftUp: e.release = 1, plat::CaptureMouse(false); break;
    case plat::kMsgRightDown: e.press = 2, plat::CaptureMouse(true); break;
    case plat::kMsgRightUp: e.release = 2, plat::CaptureMouse(false); break;
    case plat::kMsgMiddleDown:
      // The middle button lives only in the key-state table; the early return means the focus
      // screen gets no event for it.
      gKeyState[kKeyMouseMiddle] = 1;
      plat::CaptureMouse(true);
      return 0;
    case plat::kMsgMiddleUp:
      gKeyState[kKeyMouseMiddle] = 0;
      plat::CaptureMouse(false);
      return 0;
    case plat::kMsgMouseWheel: {
      const int32_t turn = plat::WheelTurn(first);
      // Forward is reported as 1 and back as 2; a turn of zero is not passed on.
      if (turn > 0) gKeyState[kKeyWheelForward] = 1, e.wheel = 1;
      else if (turn < 0) gKeyState[kKeyWheelBack] = 1, e.wheel = 2;
      else return 0;
      break;
    }
    default: return 0;
  }
  // A wheel message leaves x and y as the last other mouse event set them.
  if (!wheel) {
    // The 16-bit position fields: a position left of or above the client
    // area reads as a large value and, like one beyond the size, is kept out.
    const int32_t x = static_cast<int32_t>(plat::PositionX(second));
    const int32_t y = static_cast<int32_t>(plat::PositionY(second));
    // A position of -5 reads as 65531 and fails this test, so x stays and only dx becomes 0. Each
    // axis is judged alone: a pointer beyond the right edge can still move y.
    if (x < gDisplayWidth) {
      e.dx = x - e.x;
      e.x = gMouseHoverX = x;
    } else {
      e.dx = 0;
    }
    if (y < gDisplayHeight) {
      e.dy = y - e.y;
      e.y = gMouseHoverY = y;
    } else {
      e.dy = 0;
    }
  }
  // The held buttons are taken from the flags of each message and not counted from presses, so a
  // missed release corrects itself with the next one.
  e.leftHeld = (first & plat::kMouseLeft) ? 1 : 0;
  e.rightHeld = (first & plat::kMouseRight) ? 1 : 0;
  gKeyState[kKeyMouseLeft] = static_cast<uint8_t>(e.leftHeld);
  gKeyState[kKeyMouseRight] = static_cast<uint8_t>(e.rightHeld);
  if (e.press != 0) {
    // Modifiers are added to the button number: a right press with Ctrl and Shift is 2 + 4 + 8 =
    // 14.
    if (first & plat::kMouseCtrl) e.press += 4;
    if (first & plat::kMouseShift) e.press += 8;
  }
  ScreenBase* focus = gFocusScreen;
  // The screen receives the shared event by address, so it has to use the values before the next
  // mouse message overwrites them.
  if (focus && focus->input) focus->input(focus, kInputMouse, &gMouseEvent);
  return 0;
}

int64_t OnAtomCommand(plat::Window*, uint32_t, uint64_t first, int64_t second) {
  const auto kind = static_cast<HandOffKind>(static_cast<int32_t>(static_cast<uint32_t>(first)));
  const char* name = reinterpret_cast<const char*>(static_cast<intptr_t>(second));
  if (kind == HandOffKind::kNone) return 0;
  // The answers are tested in order and the first reason counts: 2 when a replay is playing, 3
  // when the entry screen is not idle, 4 without a name, 1 when the file is taken.
  if (IsReplayHandOff(kind)) {
    if (ReplayPlaying()) return 2;
    if (!Screens().IsEntryScreenIdle()) return 3;
    if (!name || !name[0]) return 4;
    // Cleared first because strncpy writes no terminator when the name has 63 or more characters;
    // a longer name is cut to 63.
    std::memset(gHandOffName, 0, sizeof gHandOffName);
    std::strncpy(gHandOffName, name, 63);
    gHandOffKind = kind;
    // The second argument is 0 for a single-player replay and 1 for the other replay kinds.
    Screens().RequestMenuReplay(gHandOffName, kind != HandOffKind::kSinglePlayerReplay ? 1 : 0);
    return 1;
  }
  if (kind == HandOffKind::kSetup) Screens().GarageRescanFiles();
  return 0;
}
