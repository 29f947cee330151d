// The program's window and its message queue, on SDL.
//
// The window procedure of the program works on window messages: a message
// number with two parameters, numbered and packed as on the system the
// program was first written for (key messages carry the virtual-key code,
// character messages an 8-bit character of code page 1252, mouse messages the
// button and modifier bits and the client position x | y << 16). This layer
// turns SDL's events into those messages and keeps its own record of the
// keys and buttons held, since events that did not come from the device (SDL
// events pushed by tests or tools) never reach SDL's keyboard state.
//
// The queue works without a window too: the headless run modes pump it with
// only SDL's timer and event parts started.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;
struct SDL_Keysym;

namespace plat {

// ---------------------------------------------------------------------------
// Messages

struct WindowMessage {
  uint32_t message = 0;
  uint64_t first = 0;   // key code, character, button bits, state ...
  int64_t second = 0;   // position, size, key flags ...
};

inline constexpr uint32_t kMsgDestroy = 2;
inline constexpr uint32_t kMsgSize = 5;        // first: 0 restored, 1 minimised, 2 maximised; second: w | h << 16
inline constexpr uint32_t kMsgActivate = 6;    // first: state (0 off, 1 on) | minimised << 16
inline constexpr uint32_t kMsgPaint = 15;
inline constexpr uint32_t kMsgClose = 16;
inline constexpr uint32_t kMsgQuit = 18;       // never dispatched: it ends the message loop
inline constexpr uint32_t kMsgInputLanguageChange = 81;
inline constexpr uint32_t kMsgNonClientMouseMove = 160;  // the pointer left the client area
inline constexpr uint32_t kMsgKeyDown = 256;   // first: virtual key; second: key flags
inline constexpr uint32_t kMsgKeyUp = 257;
inline constexpr uint32_t kMsgChar = 258;      // first: character (code page 1252; above 255 when it has none)
inline constexpr uint32_t kMsgSysKeyDown = 260;  // the same with Alt held
inline constexpr uint32_t kMsgSysKeyUp = 261;
inline constexpr uint32_t kMsgSysChar = 262;
inline constexpr uint32_t kMsgMouseMove = 512;   // first: button bits; second: x | y << 16 (16 bits each)
inline constexpr uint32_t kMsgLeftDown = 513;
inline constexpr uint32_t kMsgLeftUp = 514;
inline constexpr uint32_t kMsgRightDown = 516;
inline constexpr uint32_t kMsgRightUp = 517;
inline constexpr uint32_t kMsgMiddleDown = 519;
inline constexpr uint32_t kMsgMiddleUp = 520;
inline constexpr uint32_t kMsgMouseWheel = 522;  // first: button bits | turn << 16 (signed, 120 a notch)
inline constexpr uint32_t kMsgExitSizeMove = 562;
inline constexpr uint32_t kMsgApp = 32768;       // the program's private message

// Button and modifier bits of mouse messages.
inline constexpr uint32_t kMouseLeft = 0x01;
inline constexpr uint32_t kMouseRight = 0x02;
inline constexpr uint32_t kMouseShift = 0x04;
inline constexpr uint32_t kMouseCtrl = 0x08;
inline constexpr uint32_t kMouseMiddle = 0x10;

inline constexpr int kWheelNotch = 120;

// Packs a client position as mouse messages carry it (each 16 bits, so a
// negative value reads as 65536 + value).
inline int64_t PackPosition(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
inline uint32_t PositionX(int64_t second) { return static_cast<uint32_t>(second) & 0xFFFFu; }
inline uint32_t PositionY(int64_t second) { return (static_cast<uint32_t>(second) >> 16) & 0xFFFFu; }
inline int32_t WheelTurn(uint64_t first) { return static_cast<int16_t>((first >> 16) & 0xFFFFu); }

// ---------------------------------------------------------------------------
// Virtual-key codes (the standard values; settings files store them)

inline constexpr int kVkBack = 8, kVkTab = 9, kVkClear = 12, kVkReturn = 13;
inline constexpr int kVkShift = 16, kVkControl = 17, kVkMenu = 18, kVkPause = 19, kVkCapital = 20;
inline constexpr int kVkEscape = 27, kVkSpace = 32, kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36;
inline constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;
inline constexpr int kVkSnapshot = 44, kVkInsert = 45, kVkDelete = 46;
inline constexpr int kVk0 = 48, kVkA = 65;  // '0'..'9' and 'A'..'Z'
inline constexpr int kVkLWin = 91, kVkRWin = 92, kVkApps = 93;
inline constexpr int kVkNumpad0 = 96;  // .. 105
inline constexpr int kVkMultiply = 106, kVkAdd = 107, kVkSubtract = 109, kVkDecimal = 110, kVkDivide = 111;
inline constexpr int kVkF1 = 112;  // .. F24 = 135
inline constexpr int kVkNumLock = 144, kVkScroll = 145;
inline constexpr int kVkOem1 = 186, kVkOemPlus = 187, kVkOemComma = 188, kVkOemMinus = 189;
inline constexpr int kVkOemPeriod = 190, kVkOem2 = 191, kVkOem3 = 192;
inline constexpr int kVkOem4 = 219, kVkOem5 = 220, kVkOem6 = 221, kVkOem7 = 222, kVkOem102 = 226;

// The virtual key of an SDL key: letters follow the keyboard layout (the
// key's symbol), every other key its position; keypad digits and the keypad
// point give the navigation keys while Num Lock is off. 0 for keys without a
// virtual key.
int VirtualKeyOf(const SDL_Keysym& key);

// ---------------------------------------------------------------------------
// Code page 1252

// The code-page 1252 byte of a Unicode character; the character itself when
// the code page has none (so values above 255 mean "no such character");
// -1 for control characters, which are never typed as text.
int32_t UnicodeToCp1252(uint32_t codePoint);
// Every character of a UTF-8 text through UnicodeToCp1252, control
// characters and invalid sequences left out.
std::vector<int32_t> Utf8ToCp1252(const char* utf8);

// ---------------------------------------------------------------------------
// Event translation (one per queue; public for tests)

class EventTranslator {
 public:
  // The window messages of one SDL event, appended to out.
  void Translate(const SDL_Event& event, std::deque<WindowMessage>* out);
  // A key-down message was taken from the queue: the text that SDL sends
  // after it becomes characters only if the key is translated.
  void KeyTaken() { textArmed_ = false; }
  // The characters of a key-down message (what the system the program was
  // written for makes of it): control keys (Backspace 8, Tab 9, Enter 13,
  // Ctrl+Enter 10, Escape 27, Ctrl+Backspace 127), Ctrl+letter 1..26 and
  // Alt+key characters (system characters) are made here; typed text that
  // SDL sends after the key follows as character messages. Appends to out.
  void TranslateKey(const WindowMessage& keyDown, std::deque<WindowMessage>* out);

  bool ShiftHeld() const;
  bool CtrlHeld() const;
  bool AltHeld() const;  // a plain Alt key, not AltGr
  uint32_t ButtonsHeld() const { return buttons_; }  // kMouseLeft | kMouseRight | kMouseMiddle
  uint32_t MouseBits() const;                       // ButtonsHeld plus kMouseShift / kMouseCtrl
  void ReleaseAll();                                // every key and button up (focus lost)

 private:
  void Key(const SDL_Event& event, bool down, std::deque<WindowMessage>* out);
  void Text(const char* utf8, std::deque<WindowMessage>* out);

  std::vector<bool> held_ = std::vector<bool>(512, false);  // by SDL scancode
  bool altGr_ = false;
  uint32_t buttons_ = 0;
  bool minimised_ = false;
  bool textArmed_ = false;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
};

// ---------------------------------------------------------------------------
// Start and end

// Starts SDL's timer and event parts, and video when asked. Repeated calls
// only add what is missing. False with the reason in *error.
bool InitPlatform(bool withVideo, std::string* error);
void ShutdownPlatform();
bool PlatformHasVideo();
// After InitPlatform with video failed: true when no video driver was named
// (SDL_VIDEODRIVER) and none with a display opened.
bool NoDisplayFound();

// Size of the desktop's usable area; 0 x 0 without video.
void GetDesktopSize(int* width, int* height);

// ---------------------------------------------------------------------------
// Windows

struct Window;

inline constexpr uint32_t kWindowOpenGl = 1;     // for the graphics device
inline constexpr uint32_t kWindowResizable = 2;
inline constexpr uint32_t kWindowHidden = 4;     // created hidden; ShowWindow shows it

// Show commands (the usual numbers).
inline constexpr int kShowHide = 0;
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimised = 2;
inline constexpr int kShowMaximised = 3;
inline constexpr int kShowDefault = 10;

// Creates a window with the given client size (at least 1 x 1). Null with the
// reason in *error when there is no video or SDL refuses.
Window* OpenWindow(const char* title, int x, int y, int width, int height, uint32_t flags,
                   std::string* error);
void CloseWindow(Window* window);
// Keeps every library loaded so far in memory until the process ends. The GL
// driver that a GL window or context loads holds memory for the life of the
// process; unloaded at exit, that memory would look lost to leak checkers
// and any late callback into the driver would land in unmapped code.
void PinLoadedLibraries();
// The window most recently opened and not closed, or null.
Window* CurrentWindow();
SDL_Window* SdlWindow(Window* window);  // null for null

void ShowWindow(Window* window, int showCommand);
void SetWindowTitle(Window* window, const char* title);
// 0 windowed, 1 full screen in the window's display mode, 2 full screen at
// the desktop's size. False when SDL refuses.
bool SetWindowFullScreen(Window* window, int mode);
bool IsWindowFullScreen(Window* window);
void SetWindowBordered(Window* window, bool bordered);
void SetWindowAlwaysOnTop(Window* window, bool onTop);
void SetClientSize(Window* window, int width, int height);
void GetClientSize(Window* window, int* width, int* height);
void SetWindowPosition(Window* window, int x, int y);
void GetWindowPosition(Window* window, int* x, int* y);
bool IsWindowMinimised(Window* window);
void RaiseWindow(Window* window);
// True when the window has the keyboard focus (it is the one in front).
bool IsWindowInFront(Window* window);

// The pointer: kept inside the window or free; moved to a client position;
// captured while a button is held.
void SetMouseConfined(Window* window, bool confined);
void WarpMouse(Window* window, int x, int y);
void CaptureMouse(bool capture);
// The system's pointer drawn over the program's windows or hidden (nothing
// without video).
void SetCursorVisible(bool visible);

// ---------------------------------------------------------------------------
// The message queue

// Takes the next message: the ones already waiting first, then SDL's events
// (lazily, one event at a time, so TranslateMessage sees the key state of the
// key it translates). False when nothing is waiting.
bool PeekWindowMessage(WindowMessage* out);
// For a key-down message: queues its characters in front of everything else
// and lets the typed text that follows the key become character messages.
// Other messages: nothing.
void TranslateWindowMessage(const WindowMessage& message);
// Queues a message behind the waiting ones.
void PostWindowMessage(const WindowMessage& message);
void PostQuitMessage();
// The translator of the queue (its key and button record).
EventTranslator& QueueTranslator();
// Drops every waiting message and SDL event, and resets the key record.
void ClearMessageQueue();

}  // namespace plat
