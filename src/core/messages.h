// The main window and its message dispatch.
//
// The window procedure does no work of its own: it looks each message up in
// a small table of handlers (at most 64, searched in the order they were
// added) and calls the first one for that message, or leaves the message to
// the default processing. The handlers turn key, character and mouse
// messages into input events for the focus screen, keep the key-state table
// that the driving controls read, serve the program-wide hot keys, follow
// activation and size changes, and take files handed over by a second copy
// of the program.
//
// Calls into parts of the program that are not built yet go through
// gMessageServices; each entry has a neutral default.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "ui/screen.h"

// ---------------------------------------------------------------------------
// State kept here and read by others

inline constexpr int kKeyStateCount = 262;
// Key-state entries besides the virtual keys.
inline constexpr int kKeyMouseLeft = 1, kKeyMouseRight = 2, kKeyMouseMiddle = 3;
inline constexpr int kKeyWheelForward = 4, kKeyWheelBack = 5;
// Special key codes of key events (and key-state entries 256..261).
inline constexpr int32_t kKeyUp = 256, kKeyDown = 257, kKeyRight = 258, kKeyLeft = 259;
inline constexpr int32_t kKeyPageUp = 260, kKeyPageDown = 261, kKeyDelete = 262, kKeyCopy = 263;
inline constexpr int32_t kKeyHome = 264, kKeyEnd = 265, kKeyPaste = 266;
inline constexpr int32_t kKeyShiftF1 = 267, kKeyShiftF2 = 268, kKeyShiftF3 = 269, kKeyInsert = 270;

extern plat::Window* gMainWindow;       // null in run mode "invisible"
extern uint8_t gKeyState[kKeyStateCount];  // 1 while held (4 and 5 cleared every frame)
extern int32_t gShiftDown, gCtrlDown, gAltDown;
extern int32_t gArrowHeldLeft, gArrowHeldUp, gArrowHeldRight, gArrowHeldDown;
extern uint8_t gAltCode[4];             // up to 3 decimal digits typed with Alt held
extern int32_t gAltCodeCount;
extern MouseEvent gMouseEvent;
extern int32_t gMouseHoverX, gMouseHoverY;  // cursor position for hover drawing
extern int32_t gMouseInClient;
extern int32_t gWindowInactive;
extern int32_t gModalFKey;              // function-key message number + 1 pressed in a modal box
extern int32_t gInfoPanelMode;          // 0 off, 1..4 (F9..F12)
extern int32_t gInfoPanelPage;
extern int32_t gShowResults;            // 0 no, 1 auto, 2 yes
extern uint8_t gWindowChanging;         // 1 while the device or the window size changes

// ---------------------------------------------------------------------------
// The window

// Creates the window "Vantrel" at (64, 32), 200 wide and (for the status
// window of run mode "nogfx") 400 high; the graphics form can carry the
// graphics device and, with "Start Windowed " set, takes the window size at
// once. Shown with the show command (plat::kShow...). 1, or 0 when no window
// could be made. Needs plat::InitPlatform with video.
int CreateMainWindow(int showCommand, int statusWindowForm);
// Windowed ("Start Windowed " set): bordered, at its position, with the
// client size gDisplayWidth x gDisplayHeight. Full screen: borderless at
// (0, 0) with that size. Neither raises nor activates the window.
void ApplyWindowStyle();
// Closes gMainWindow (shut-down).
void DestroyMainWindow();

void ClipMouse();       // confines the cursor to the window
void UnclipMouse();
void ApplyMouseClip();  // ClipMouse when "Screen Flags " has the bit of the window mode (256 windowed, 512 full screen)
void ToggleMouseClip(); // Ctrl+C
void CentreMouseCursor();

// ---------------------------------------------------------------------------
// Dispatch

using MessageHandler = int64_t (*)(plat::Window* window, uint32_t message, uint64_t first, int64_t second);

// Fills the handler table (emptied first) and sets the mouse position to (0, 0).
void InstallMessageHandlers();
// Adds an entry; beyond the 64th the entry is dropped. Returns 1.
int AddMessageHandler(uint32_t message, MessageHandler handler);
int64_t MainWindowProc(plat::Window* window, uint32_t message, uint64_t first, int64_t second);

// Runs the key-down and the key-up handler for a key with the given modifier
// flags, then puts the flags back. Returns the key-up handler's result.
int64_t SimulateKeyPress(int ctrl, int shift, int alt, int virtualKey);

// Hands a file of another copy (kind 1..4, its name) to the window procedure
// as the private message; returns the answer for the other copy.
int32_t DeliverHandOff(int32_t kind, const char* name);

// One pass of the message pump (main loop): every waiting message is
// dispatched to MainWindowProc; key messages are translated into characters
// only while the focus screen takes characters (keysOnly 0). A quit message
// is not dispatched: the function then returns true once the rest is done.
bool PumpWindowMessages();

// The handlers (also called directly by tests and by SimulateKeyPress).
int64_t OnActivate(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnPaint(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnKeyDown(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnKeyUp(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnChar(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
int64_t OnMouse(plat::Window* window, uint32_t message, uint64_t first, int64_t second);
// first: file kind; second: the name as a const char* (null: none).
int64_t OnAtomCommand(plat::Window* window, uint32_t message, uint64_t first, int64_t second);

// ---------------------------------------------------------------------------
// Calls into the rest of the program

struct MessageServices {
  // Text commands: the function-key message m (0..31), the typed-line flood
  // check (non-zero: may be sent), running a typed line.
  const char* (*functionKeyMessage)(int32_t m);
  int32_t (*typedLineFloodCheck)(const char* text);
  void (*runTextCommand)(const char* text);
  // Interface: a slider drag cancelled by a key (1: the key is consumed).
  uint32_t (*cancelSliderDrag)();
  // The dedicated host's console (run modes without graphics).
  void (*dedicatedConsoleInput)(int32_t code);
  // Message lines: the in-race line, removing them all.
  void (*setMessageLine)(const char* text, uint32_t colour);
  void (*clearMessageLines)();
  void (*playUiSound)(int32_t sound);
  // Size and end-of-size messages.
  int64_t (*onSize)(plat::Window* window, uint32_t message);
  // Shift+F9..F12: the full-screen mode preset k (0..3).
  void (*requestPresetDisplayMode)(int32_t k);
  // Shift+F5: reload the language when one is loaded.
  void (*reloadLanguage)();
  // Shift+F8: switch network debug messages; returns the new state.
  int32_t (*toggleNetLog)();
  // Ctrl+T: as a guest, ask the host for position updates over TCP; true
  // when asked (this copy is a guest).
  bool (*requestTcpPositionUpdates)();
  // Session state.
  bool (*trackLoading)();
  int32_t (*gameMode)();
  bool (*multiplayerReplayPlaying)();
  // Entry screen and garage (hand-off).
  bool (*entryScreenIdle)();
  void (*requestMenuReplay)(const char* name, int32_t multiplayer);
  void (*garageRescanFiles)();
};
extern MessageServices gMessageServices;
// Every entry back to its default.
void ResetMessageServices();
