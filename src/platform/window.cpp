/*
 * Runs the SDL side of the program: start and end, windows, and a queue of window messages made
 * from SDL events. PeekWindowMessage polls SDL only while gPending is empty and lets the shared
 * EventTranslator turn an event into messages, tracking held keys, mouse buttons and the last
 * size. Characters come by two routes: TranslateKey makes those of control and Alt keys, Text
 * those SDL delivers as UTF-8, turned into code page 1252. The caller must pass a key-down to
 * TranslateWindowMessage before peeking again, as that arms Text. Windows need InitPlatform with
 * video first, and ShutdownPlatform closes those still open.
 */
#include "platform/window.h"

#include <dlfcn.h>
#include <link.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plat {

// ---------------------------------------------------------------------------
// Virtual keys

int VirtualKeyOf(const SDL_Keysym& key) {
  // Letters follow the layout, as their virtual keys do.
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return kVkA + static_cast<int>(key.sym - SDLK_a);

  const bool numLock = (key.mod & KMOD_NUM) != 0;
  const SDL_Scancode sc = key.scancode;
  // Reached when the layout gives no Latin letter, as on a Cyrillic one; the key's position then
  // decides.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return kVkA + (sc - SDL_SCANCODE_A);
  // SDL numbers the digit row 1 to 9 and then 0, so 0 is handled in the switch.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return kVk0 + 1 + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kVkF1 + (sc - SDL_SCANCODE_F1);
  // F13 does not follow F12 in SDL's scancodes, hence a second range; F24 ends at kVkF1 + 23.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return kVkF1 + 12 + (sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
    static const int kNavigation[9] = {kVkEnd,  kVkDown,  kVkNext, kVkLeft, kVkClear,
                                       kVkRight, kVkHome, kVkUp,   kVkPrior};
    const int digit = 1 + (sc - SDL_SCANCODE_KP_1);
    // Example: keypad 7 is kVkNumpad0 + 7 with Num Lock on, and kNavigation[6], kVkHome, with it
    // off.
    return numLock ? kVkNumpad0 + digit : kNavigation[digit - 1];
  }
  switch (sc) {
    case SDL_SCANCODE_0: return kVk0;
    case SDL_SCANCODE_RETURN: return kVkReturn;
    case SDL_SCANCODE_ESCAPE: return kVkEscape;
    case SDL_SCANCODE_BACKSPACE: return kVkBack;
    case SDL_SCANCODE_TAB: return kVkTab;
    case SDL_SCANCODE_SPACE: return kVkSpace;
    case SDL_SCANCODE_MINUS: return kVkOemMinus;
    case SDL_SCANCODE_EQUALS: return kVkOemPlus;
    case SDL_SCANCODE_LEFTBRACKET: return kVkOem4;
    case SDL_SCANCODE_RIGHTBRACKET: return kVkOem6;
    case SDL_SCANCODE_BACKSLASH: return kVkOem5;
    case SDL_SCANCODE_NONUSHASH: return kVkOem5;
    case SDL_SCANCODE_SEMICOLON: return kVkOem1;
    case SDL_SCANCODE_APOSTROPHE: return kVkOem7;
    case SDL_SCANCODE_GRAVE: return kVkOem3;
    case SDL_SCANCODE_COMMA: return kVkOemComma;
    case SDL_SCANCODE_PERIOD: return kVkOemPeriod;
    case SDL_SCANCODE_SLASH: return kVkOem2;
    case SDL_SCANCODE_NONUSBACKSLASH: return kVkOem102;
    case SDL_SCANCODE_CAPSLOCK: return kVkCapital;
    case SDL_SCANCODE_PRINTSCREEN: return kVkSnapshot;
    case SDL_SCANCODE_SCROLLLOCK: return kVkScroll;
    case SDL_SCANCODE_PAUSE: return kVkPause;
    case SDL_SCANCODE_INSERT: return kVkInsert;
    case SDL_SCANCODE_HOME: return kVkHome;
    case SDL_SCANCODE_PAGEUP: return kVkPrior;
    case SDL_SCANCODE_DELETE: return kVkDelete;
    case SDL_SCANCODE_END: return kVkEnd;
    case SDL_SCANCODE_PAGEDOWN: return kVkNext;
    case SDL_SCANCODE_RIGHT: return kVkRight;
    case SDL_SCANCODE_LEFT: return kVkLeft;
    case SDL_SCANCODE_DOWN: return kVkDown;
    case SDL_SCANCODE_UP: return kVkUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kVkNumLock;
    case SDL_SCANCODE_KP_DIVIDE: return kVkDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return kVkMultiply;
    case SDL_SCANCODE_KP_MINUS: return kVkSubtract;
    case SDL_SCANCODE_KP_PLUS: return kVkAdd;
    case SDL_SCANCODE_KP_ENTER: return kVkReturn;
    case SDL_SCANCODE_KP_0: return numLock ? kVkNumpad0 : kVkInsert;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? kVkDecimal : kVkDelete;
    case SDL_SCANCODE_APPLICATION: return kVkApps;
    case SDL_SCANCODE_MENU: return kVkApps;
    // Left and right share one virtual key; the translator still tells them apart by scancode in
    // held_.
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return kVkControl;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return kVkShift;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return kVkMenu;
    case SDL_SCANCODE_LGUI: return kVkLWin;
    case SDL_SCANCODE_RGUI: return kVkRWin;
    // Zero means no virtual key, and EventTranslator::Key then sends no message.
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Code page 1252

int32_t UnicodeToCp1252(uint32_t cp) {
  // Control characters give -1, which Utf8ToCp1252 drops; Backspace, Tab, Return and Escape get
  // their characters in TranslateKey instead.
  if (cp < 0x20 || cp == 0x7F) return -1;
  if (cp < 0x80) return static_cast<int32_t>(cp);
  // In this range code page 1252 and Unicode have the same values.
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int32_t>(cp);
  if (cp < 0xA0) return -1;  // C1 control characters
  // Bytes 0x80..0x9F hold these characters (0 where the byte is unused).
  static const uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Example: the euro sign U+20AC is entry 0 and gives 0x80; U+0178 is entry 31 and gives 0x9F.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
  // A character the code page lacks comes back as its own code point, so results can exceed 255:
  // U+0416 stays 0x416.
  return static_cast<int32_t>(cp);
}

// Decodes one sequence at a time and skips malformed ones, so bad input shortens the result and
// does not end it. Null gives an empty list.
std::vector<int32_t> Utf8ToCp1252(const char* utf8) {
  std::vector<int32_t> out;
  if (!utf8) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s) {
    const unsigned char b = *s;
    uint32_t cp = 0;
    int extra = 0;
    uint32_t least = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      // The lead byte sets how many bytes follow and the smallest code point that needs this
      // length. A longer form than necessary, such as C0 80 for zero, is refused below.
      cp = b & 0x1F, extra = 1, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, extra = 2, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, extra = 3, least = 0x10000;
    } else {
      ++s;  // a stray continuation byte or an invalid lead byte
      continue;
    }
    int taken = 1;
    bool valid = true;
    for (int i = 0; i < extra; ++i) {
      const unsigned char c = s[taken];
      // The offending byte is not consumed, so it is read next as a start of its own: E2 41 loses
      // the E2 and keeps the A.
      if ((c & 0xC0) != 0x80) {  // also stops at the terminating zero
        valid = false;
        break;
      }
      // Six bits a byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
      ++taken;
    }
    s += taken;
    // Also refuses values past Unicode's end and surrogate halves, which are not characters.
    if (!valid || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    const int32_t c = UnicodeToCp1252(cp);
    if (c >= 0) out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Event translation

namespace {

// Packs the key data of a message. A release has bits 0, 30 and 31 set, 0xC0000001; as the flags
// are unsigned, widening them to 64 bits keeps the value positive.
int64_t KeyFlags(bool down, bool repeat, bool alt) {
  uint32_t flags = 1;  // repeat count
  if (alt) flags |= 1u << 29;
  if (repeat || !down) flags |= 1u << 30;  // the key was down before
  if (!down) flags |= 1u << 31;
  return static_cast<int64_t>(flags);
}

int64_t PackSize(int w, int h) {
  // Width goes in the low half and height in the high: 800 by 600 is 0x02580320. The masks keep
  // one from spilling into the other.
  return static_cast<int64_t>((static_cast<uint32_t>(w) & 0xFFFFu) | ((static_cast<uint32_t>(h) & 0xFFFFu) << 16));
}

}  // namespace

bool EventTranslator::ShiftHeld() const {
  return held_[SDL_SCANCODE_LSHIFT] || held_[SDL_SCANCODE_RSHIFT];
}
bool EventTranslator::CtrlHeld() const { return held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL]; }
bool EventTranslator::AltHeld() const {
  // A right Alt acting as AltGr does not count as Alt, so the characters it types still pass Text
  // and its keys do not become system keys.
  return held_[SDL_SCANCODE_LALT] || (held_[SDL_SCANCODE_RALT] && !altGr_);
}

uint32_t EventTranslator::MouseBits() const {
  uint32_t bits = buttons_;
  if (ShiftHeld()) bits |= kMouseShift;
  if (CtrlHeld()) bits |= kMouseCtrl;
  return bits;
}

// Run when the focus goes. Releases that happen elsewhere are not reported here, and a key such as
// Shift would otherwise stay held. It sends no key-up messages.
void EventTranslator::ReleaseAll() {
  std::fill(held_.begin(), held_.end(), false);
  altGr_ = false;
  buttons_ = 0;
}

void EventTranslator::Key(const SDL_Event& event, bool down, std::deque<WindowMessage>* out) {
  const SDL_Keysym& key = event.key.keysym;
  const int sc = static_cast<int>(key.scancode);
  // Taken before held_ changes, because the release of Alt must itself still count as typed with
  // Alt.
  const bool wasAlt = AltHeld(), wasCtrl = CtrlHeld();
  // Recorded before the vk test below, so keys without a virtual key are tracked too.
  if (sc >= 0 && sc < static_cast<int>(held_.size())) held_[static_cast<size_t>(sc)] = down;
  // SDLK_MODE is the symbol SDL gives the right Alt key when the layout uses it as AltGr.
  if (key.scancode == SDL_SCANCODE_RALT) altGr_ = down && key.sym == SDLK_MODE;
  const int vk = VirtualKeyOf(key);
  if (vk == 0) return;
  // The Alt key itself and keys typed while Alt is held (not with Ctrl) are
  // system keys, and F10 always is.
  const bool alt = down ? AltHeld() : wasAlt;
  const bool ctrl = down ? CtrlHeld() : wasCtrl;
  // Ctrl with Alt makes ordinary messages; kVkF1 + 9 is F10.
  const bool sys = (alt && !ctrl) || vk == kVkF1 + 9;
  WindowMessage m;
  m.message = down ? (sys ? kMsgSysKeyDown : kMsgKeyDown) : (sys ? kMsgSysKeyUp : kMsgKeyUp);
  m.first = static_cast<uint64_t>(vk);
  m.second = KeyFlags(down, event.key.repeat != 0, alt);
  out->push_back(m);
}

// Makes the character of a key-down that SDL sends no text for, judged by the modifiers held now.
// With Ctrl and Alt both held it makes none.
void EventTranslator::TranslateKey(const WindowMessage& keyDown, std::deque<WindowMessage>* out) {
  if (keyDown.message != kMsgKeyDown && keyDown.message != kMsgSysKeyDown) return;
  // Set even when no character results below, because for ordinary keys the text arrives later as
  // its own SDL event.
  textArmed_ = true;
  const int vk = static_cast<int>(keyDown.first);
  const bool ctrl = CtrlHeld(), alt = AltHeld(), shift = ShiftHeld();
  int ch = -1;
  bool sys = false;
  if (alt && !ctrl) {
    sys = true;
    // Key codes of digits and letters serve directly as characters here; adding 32 to a letter
    // gives the small one.
    if (vk >= kVk0 && vk <= kVk0 + 9) ch = vk;
    else if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) ch = '0' + (vk - kVkNumpad0);
    else if (vk >= kVkA && vk <= kVkA + 25) ch = shift ? vk : vk + 32;
    else if (vk == kVkSpace || vk == kVkBack || vk == kVkReturn) ch = vk;
  } else if (ctrl && !alt) {
    // Ctrl with a letter gives its place in the alphabet, so Ctrl+C is 3. The values 27 to 29
    // continue that row for the bracket and backslash keys.
    if (vk >= kVkA && vk <= kVkA + 25) ch = vk - kVkA + 1;
    else if (vk == kVkOem4) ch = 27;
    else if (vk == kVkOem5) ch = 28;
    else if (vk == kVkOem6) ch = 29;
    else if (vk == kVkBack) ch = 127;
    else if (vk == kVkReturn) ch = 10;
    else if (vk == kVkSpace) ch = 32;
  } else if (!ctrl && !alt) {
    // Only these four are made here. Other plain keys wait for SDL_TEXTINPUT, and making them here
    // as well would type them twice.
    if (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape) ch = vk;
  }
  if (ch < 0) return;
  WindowMessage m;
  m.message = sys ? kMsgSysChar : kMsgChar;
  m.first = static_cast<uint64_t>(ch);
  m.second = keyDown.second;
  // Goes to the front so that the character directly follows its key-down, ahead of messages
  // already waiting.
  out->push_front(m);
}

// One SDL text event can carry several characters, and each becomes a message of its own.
void EventTranslator::Text(const char* utf8, std::deque<WindowMessage>* out) {
  // Only the text of a translated key, and never while Ctrl or Alt is held:
  // those keys make their characters in TranslateKey.
  if (!textArmed_ || CtrlHeld() || AltHeld()) return;
  for (int32_t c : Utf8ToCp1252(utf8)) {
    WindowMessage m;
    m.message = kMsgChar;
    m.first = static_cast<uint64_t>(static_cast<uint32_t>(c));
    m.second = 1;
    out->push_back(m);
  }
}

void EventTranslator::Translate(const SDL_Event& e, std::deque<WindowMessage>* out) {
  WindowMessage m;
  switch (e.type) {
    case SDL_KEYDOWN: Key(e, true, out); return;
    case SDL_KEYUP: Key(e, false, out); return;
    case SDL_TEXTINPUT: {
      // The extra byte guarantees a terminating zero even if SDL's array were full.
      char text[sizeof e.text.text + 1];
      SDL_memcpy(text, e.text.text, sizeof e.text.text);
      text[sizeof e.text.text] = 0;
      Text(text, out);
      return;
    }
    case SDL_MOUSEMOTION:
      m.message = kMsgMouseMove;
      m.first = MouseBits();
      m.second = PackPosition(e.motion.x, e.motion.y);
      out->push_back(m);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t bit = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: bit = kMouseLeft, m.message = down ? kMsgLeftDown : kMsgLeftUp; break;
        case SDL_BUTTON_RIGHT: bit = kMouseRight, m.message = down ? kMsgRightDown : kMsgRightUp; break;
        case SDL_BUTTON_MIDDLE: bit = kMouseMiddle, m.message = down ? kMsgMiddleDown : kMsgMiddleUp; break;
        default: return;
      }
      // Updated before MouseBits is read, so a press carries its own button's bit and a release no
      // longer does.
      buttons_ = down ? (buttons_ | bit) : (buttons_ & ~bit);
      m.first = MouseBits();
      m.second = PackPosition(e.button.x, e.button.y);
      out->push_back(m);
      return;
    }
    case SDL_MOUSEWHEEL: {
      int turn = e.wheel.y;
      // A flipped wheel reports the opposite sign; turning it back makes one direction mean the
      // same on either setting.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) turn = -turn;
      if (turn == 0) return;  // sideways scrolling is no wheel turn
      // The turn travels as a signed 16-bit value in bits 16 to 31, hence the clamp. The uint16_t
      // cast below keeps a negative turn from setting bits above 31.
      const int delta = std::clamp(turn * kWheelNotch, -32768, 32767);
      m.message = kMsgMouseWheel;
      m.first = MouseBits() | ((static_cast<uint64_t>(static_cast<uint16_t>(delta))) << 16);
      m.second = 0;
      out->push_back(m);
      return;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED: m.message = kMsgPaint; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          // Remembered because the restore event below carries no size.
          lastWidth_ = e.window.data1;
          lastHeight_ = e.window.data2;
          uint64_t kind = 0;
          // The window may already be gone when its event is read; the kind then stays 0.
          if (SDL_Window* w = SDL_GetWindowFromID(e.window.windowID))
            if (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) kind = 2;
          m.message = kMsgSize;
          m.first = kind;
          m.second = PackSize(lastWidth_, lastHeight_);
          break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
          minimised_ = true;
          m.message = kMsgSize;
          m.first = 1;
          m.second = 0;
          break;
        case SDL_WINDOWEVENT_RESTORED:
          // Only a restore that ends a minimise is reported; another change of size arrives as
          // SIZE_CHANGED.
          if (!minimised_) return;
          minimised_ = false;
          m.message = kMsgSize;
          m.first = 0;
          m.second = PackSize(lastWidth_, lastHeight_);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          m.message = kMsgActivate;
          // The lowest bit says active, bit 16 says minimised.
          m.first = 1u | (minimised_ ? 1u << 16 : 0u);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ReleaseAll();
          m.message = kMsgActivate;
          m.first = minimised_ ? 1u << 16 : 0u;
          break;
        case SDL_WINDOWEVENT_LEAVE: m.message = kMsgNonClientMouseMove; break;
        case SDL_WINDOWEVENT_CLOSE: m.message = kMsgClose; break;
        default: return;
      }
      out->push_back(m);
      return;
    case SDL_QUIT:
      // A signal or the session asking the program to end: handled as the
      // close button, so the screens close and the settings are saved.
      m.message = kMsgClose;
      out->push_back(m);
      return;
    case SDL_KEYMAPCHANGED:
      m.message = kMsgInputLanguageChange;
      out->push_back(m);
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Start and end

namespace {
// Cleared at each attempt to start video, so it describes the latest one.
bool gNoDisplayFound = false;

// The user (or a test) named a video driver.
bool VideoDriverChosen() {
  const char* env = std::getenv("SDL_VIDEODRIVER");
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  // An empty value counts as no choice.
  return (env && *env) || (hint && *hint);
}
}  // namespace

bool InitPlatform(bool withVideo, std::string* error) {
  // By default SDL adds a quit event when the last window is closed. Translate turns both events
  // into kMsgClose, so the program would be asked to close twice.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  if (withVideo && !SDL_WasInit(SDL_INIT_VIDEO)) {
    gNoDisplayFound = false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (error) *error = SDL_GetError();
      // If the user named a driver, its failure is not taken as a missing display.
      gNoDisplayFound = !VideoDriverChosen();
      return false;
    }
    // Left to choose, SDL falls back to a driver without a screen; nobody
    // would see the window, so that counts as no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!VideoDriverChosen() && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      gNoDisplayFound = true;
      if (error) *error = "no display";
      return false;
    }
    // SDL sends SDL_TEXTINPUT only while text input is on, and EventTranslator::Text depends on
    // it.
    SDL_StartTextInput();
  }
  return true;
}

bool NoDisplayFound() { return gNoDisplayFound; }

void ShutdownPlatform() {
  while (Window* w = CurrentWindow()) CloseWindow(w);
  // Comes while events are still initialised, since SDL's own queue is flushed only then; the
  // subsystems end after it.
  ClearMessageQueue();
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS);
}

bool PlatformHasVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void GetDesktopSize(int* width, int* height) {
  int w = 0, h = 0;
  SDL_DisplayMode mode;
  // Without video, or if the query fails, both sizes stay 0. Display 0 is the one asked.
  if (PlatformHasVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) w = mode.w, h = mode.h;
  if (width) *width = w;
  if (height) *height = h;
}

// ---------------------------------------------------------------------------
// Windows

struct Window {
  SDL_Window* sdl = nullptr;
};

namespace {
// Owns the windows: OpenWindow adds them and CloseWindow deletes them. The last entry is the
// current window.
std::vector<Window*> gWindows;  // in the order they were opened
}

namespace {

int PinLibrary(dl_phdr_info* info, size_t, void*) {
  // RTLD_NOLOAD loads nothing new, it only finds the library already in memory, and RTLD_NODELETE
  // keeps it mapped after later dlclose calls. The main program has an empty name and is passed
  // over.
  if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  // Zero tells dl_iterate_phdr to go on to the next library.
  return 0;
}

}  // namespace

void PinLoadedLibraries() { dl_iterate_phdr(PinLibrary, nullptr); }

Window* OpenWindow(const char* title, int x, int y, int width, int height, uint32_t flags,
                   std::string* error) {
  if (!PlatformHasVideo()) {
    if (error) *error = "no video";
    return nullptr;
  }
  uint32_t sdlFlags = 0;
  if (flags & kWindowOpenGl) sdlFlags |= SDL_WINDOW_OPENGL;
  if (flags & kWindowResizable) sdlFlags |= SDL_WINDOW_RESIZABLE;
  sdlFlags |= (flags & kWindowHidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  // Null titles become empty, and sizes below 1 are raised to 1.
  SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, std::max(1, width), std::max(1, height), sdlFlags);
  if (!sdl) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // Must follow the creation of the window, which is what brings in the OpenGL libraries; an
  // earlier pass would miss them.
  if (flags & kWindowOpenGl) PinLoadedLibraries();
  auto* w = new Window;
  w->sdl = sdl;
  gWindows.push_back(w);
  return w;
}

void CloseWindow(Window* window) {
  if (!window) return;
  auto it = std::find(gWindows.begin(), gWindows.end(), window);
  // The list is searched by address, so a pointer no longer in it is ignored without being read,
  // and closing twice in a row does nothing.
  if (it == gWindows.end()) return;
  gWindows.erase(it);
  SDL_DestroyWindow(window->sdl);
  delete window;
}

// After the newest window closes, the one opened before it becomes current.
Window* CurrentWindow() { return gWindows.empty() ? nullptr : gWindows.back(); }
SDL_Window* SdlWindow(Window* window) { return window ? window->sdl : nullptr; }

void ShowWindow(Window* window, int showCommand) {
  if (!window) return;
  switch (showCommand) {
    case kShowHide: SDL_HideWindow(window->sdl); break;
    case kShowMinimised:
      // Shown first, as a window may have been opened hidden.
      SDL_ShowWindow(window->sdl);
      SDL_MinimizeWindow(window->sdl);
      break;
    case kShowMaximised:
      SDL_ShowWindow(window->sdl);
      SDL_MaximizeWindow(window->sdl);
      break;
    default:
      SDL_ShowWindow(window->sdl);
      // Restoring is asked for only when the window is minimised or maximised; a normal one is
      // just shown.
      if (SDL_GetWindowFlags(window->sdl) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
        SDL_RestoreWindow(window->sdl);
      break;
  }
}

void SetWindowTitle(Window* window, const char* title) {
  if (window) SDL_SetWindowTitle(window->sdl, title ? title : "");
}

bool SetWindowFullScreen(Window* window, int mode) {
  if (!window) return false;
  // Mode 1 is real full screen, which may change the display mode; 2 covers the desktop at its own
  // resolution; other values return to a window.
  const uint32_t flags = mode == 1 ? SDL_WINDOW_FULLSCREEN : mode == 2 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  return SDL_SetWindowFullscreen(window->sdl, flags) == 0;
}

bool IsWindowFullScreen(Window* window) {
  // The desktop kind includes this bit as well, so one test covers both full-screen modes.
  return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SetWindowBordered(Window* window, bool bordered) {
  if (window) SDL_SetWindowBordered(window->sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

void SetWindowAlwaysOnTop(Window* window, bool onTop) {
  if (window) SDL_SetWindowAlwaysOnTop(window->sdl, onTop ? SDL_TRUE : SDL_FALSE);
}

void SetClientSize(Window* window, int width, int height) {
  if (window) SDL_SetWindowSize(window->sdl, std::max(1, width), std::max(1, height));
}

void GetClientSize(Window* window, int* width, int* height) {
  int w = 0, h = 0;
  if (window) {
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) w = h = 0;  // as a minimised window reports
    else SDL_GetWindowSize(window->sdl, &w, &h);
  }
  if (width) *width = w;
  if (height) *height = h;
}

void SetWindowPosition(Window* window, int x, int y) {
  if (window) SDL_SetWindowPosition(window->sdl, x, y);
}

void GetWindowPosition(Window* window, int* x, int* y) {
  int px = 0, py = 0;
  if (window) SDL_GetWindowPosition(window->sdl, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
}

bool IsWindowMinimised(Window* window) {
  return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void RaiseWindow(Window* window) {
  if (window) SDL_RaiseWindow(window->sdl);
}

bool IsWindowInFront(Window* window) {
  // In front means having the keyboard focus, not merely being visible.
  return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SetMouseConfined(Window* window, bool confined) {
  // Holds the pointer inside the window without grabbing the keyboard.
  if (window) SDL_SetWindowMouseGrab(window->sdl, confined ? SDL_TRUE : SDL_FALSE);
}

void WarpMouse(Window* window, int x, int y) {
  if (window) SDL_WarpMouseInWindow(window->sdl, x, y);
}

void CaptureMouse(bool capture) {
  // While captured, the mouse is reported outside the window too, so a drag can go on past its
  // edge.
  if (PlatformHasVideo()) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void SetCursorVisible(bool visible) {
  if (PlatformHasVideo()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// ---------------------------------------------------------------------------
// The message queue

namespace {
// No lock guards the queue or the translator, so the functions below must be called from one
// thread.
std::deque<WindowMessage> gPending;
EventTranslator gTranslator;
}  // namespace

bool PeekWindowMessage(WindowMessage* out) {
  // Loops because many SDL events translate to no message. False means SDL has nothing more or its
  // events are not running. As SDL is polled only when the queue is empty, the text event after a
  // key-down is read once the caller has had its chance to translate that key.
  while (gPending.empty()) {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    gTranslator.Translate(e, &gPending);
  }
  *out = gPending.front();
  gPending.pop_front();
  // Tells the translator before the caller sees the key, so a following TranslateWindowMessage
  // comes after KeyTaken.
  if (out->message == kMsgKeyDown || out->message == kMsgSysKeyDown) gTranslator.KeyTaken();
  return true;
}

void TranslateWindowMessage(const WindowMessage& message) { gTranslator.TranslateKey(message, &gPending); }

void PostWindowMessage(const WindowMessage& message) { gPending.push_back(message); }

void PostQuitMessage() {
  WindowMessage m;
  m.message = kMsgQuit;
  // Joins the end, so messages already queued are delivered before the quit.
  gPending.push_back(m);
}

EventTranslator& QueueTranslator() { return gTranslator; }

void ClearMessageQueue() {
  gPending.clear();
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    // Pumping first brings in events the system still holds; otherwise they would turn up after
    // the flush.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // Forgets held keys, buttons and the last size. It is assigned in place, so a reference from
  // QueueTranslator stays valid.
  gTranslator = EventTranslator{};
}

}  // namespace plat
