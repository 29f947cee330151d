// The main window and the input state that the window's messages keep:
// the key-state table the driving controls read, the modifier keys, the
// mouse event and hover position, activation, and the picture size. The
// message dispatch of the program's top layer writes them; every layer may
// read them.
#pragma once

#include <cstdint>

#include "platform/window.h"

// One mouse message as the focus screen sees it (nine 32-bit words).
struct MouseEvent {
  int32_t x;          // cursor x in client pixels (kept while outside the width)
  int32_t y;          // cursor y in client pixels (kept while outside the height)
  int32_t dx;         // movement since the previous message, 0 when x was kept
  int32_t dy;
  uint32_t leftHeld;  // 1 while the left button is down
  uint32_t rightHeld;
  uint32_t press;     // 0, 1 left, 2 right; + 4 with Ctrl, + 8 with Shift
  uint32_t wheel;     // 0, 1 forward (away from the user), 2 back
  uint32_t release;   // 0, 1 left, 2 right
};

extern int32_t gDisplayWidth, gDisplayHeight;  // the picture in pixels; 0 without graphics

// ---------------------------------------------------------------------------
// Key, mouse and window state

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
// The in-race information panel: off, or the page of F9, F10, F11 or F12.
enum class InfoPanel : int32_t { kOff = 0, kF9 = 1, kF10 = 2, kF11 = 3, kF12 = 4 };
extern InfoPanel gInfoPanelMode;
extern int32_t gInfoPanelPage;
enum class ResultsDisplay : int32_t { kNo = 0, kAuto = 1, kYes = 2 };
extern ResultsDisplay gShowResults;    // the results table: never, by itself, always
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
void CentreMouseCursor();
// The pointer over the main window shown or hidden; gMouseCursorShown keeps
// the last choice (1 shown).
void ShowMouseCursor(bool shown);
extern int32_t gMouseCursorShown;
// The main window brought in front of the others unless it is there already
// (nothing without a window).
void RaiseMainWindow();

