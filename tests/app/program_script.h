// What the tests that run the whole program share: the program run in this
// process on the kit's sample data in a scratch folder (an "autoexec" and a
// cfg.txt of the test's own, a clock that moves only when the script moves
// it, a hook after each frame's drawing), and the input a player gives it as
// the platform layer's events: keys with their text, typed lines, clicks on
// the buttons of the last drawn frame.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/mainloop.h"
#include "app/spine.h"
#include "base/mainwindow.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "platform/clock.h"
#include "support/test_support.h"
#include "ui/buttons.h"

namespace programscript {

// One frame's worth of events.
using Events = std::vector<SDL_Event>;

inline SDL_Event KeyEvent(bool down, SDL_Scancode sc) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  return e;
}

inline SDL_Event TextEvent(char c) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.text[0] = c;
  return e;
}

inline SDL_Scancode ScancodeOf(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
  if (c >= '1' && c <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
  if (c == '0') return SDL_SCANCODE_0;
  if (c == '/') return SDL_SCANCODE_SLASH;
  return SDL_SCANCODE_SPACE;
}

// A key as a keyboard sends it: the key, the text it types, the release.
inline void Stroke(Events& out, char c) {
  out.push_back(KeyEvent(true, ScancodeOf(c)));
  out.push_back(TextEvent(c));
  out.push_back(KeyEvent(false, ScancodeOf(c)));
}

inline void PushKey(bool down, SDL_Scancode sc) {
  SDL_Event e = KeyEvent(down, sc);
  SDL_PushEvent(&e);
}

inline void PushEvents(Events& events) {
  for (SDL_Event& e : events) SDL_PushEvent(&e);
}

// The window's close button.
inline void PushClose() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
}

// T, then the line, then Enter, each a frame apart as a player would.
inline void TypeLine(std::deque<Events>& pending, const char* line) {
  Events open;
  Stroke(open, 't');
  pending.push_back(open);
  Events text;
  for (const char* p = line; *p; ++p) Stroke(text, *p);
  pending.push_back(text);
  Events enter;
  enter.push_back(KeyEvent(true, SDL_SCANCODE_RETURN));
  enter.push_back(KeyEvent(false, SDL_SCANCODE_RETURN));
  pending.push_back(enter);
}

// The button of the last drawn frame with this action and value.
inline const Button* FindButton(ButtonAction action, intptr_t value, intptr_t mask = -1) {
  for (int i = 0; i < gButtonCount; ++i) {
    const Button& b = gButtons[i];
    if (b.action == action && (WordInt(b.target) & mask) == value) return &b;
  }
  return nullptr;
}

// How many buttons of the last drawn frame show this text; with an action
// only.
inline int CountButtonText(const char* text, bool withAction = false) {
  int n = 0;
  for (int i = 0; i < gButtonCount; ++i) {
    const char* t = WordPtr<const char>(gButtons[i].text);
    n += t && std::strcmp(t, text) == 0 && (!withAction || gButtons[i].action);
  }
  return n;
}

inline bool HasClickable(const char* text) { return CountButtonText(text, true) > 0; }

// A left click as the interface's mouse handler makes it.
inline void Click(const Button* b) {
  if (b) b->action(b->owner, 1, WordInt(b->target));
}

// The clickable element of the frame just drawn that shows this text; with
// `plainOnly` only a plain button (the text word of other styles, such as
// the sliders', holds no text).
inline const Button* FindElement(const char* text, bool plainOnly = false) {
  for (int i = gButtonCount - 1; i >= 0; --i) {
    const Button& b = gButtons[i];
    if (plainOnly && b.style != kStyleButton) continue;
    const char* t = WordPtr<const char>(b.text);
    if (t && b.owner && b.action && std::strcmp(t, text) == 0) return &b;
  }
  return nullptr;
}

// The pointer to the element's centre, the left button down and up there,
// as the window's events (through the interface's mouse handler, not the
// element's action called directly).
inline bool ClickCentreOf(const char* text, bool plainOnly = false) {
  const Button* b = FindElement(text, plainOnly);
  if (!b) return false;
  const Transform2D& t = g2DTransform;
  const int x = static_cast<int>((0.5f * (b->x0 + b->x1) + t.offsetX) * t.scaleX);
  const int y = static_cast<int>((0.5f * (b->y0 + b->y1) + t.offsetY) * t.scaleY);
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = x, move.motion.y = y;
  SDL_PushEvent(&move);
  for (const bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x, e.button.y = y;
    SDL_PushEvent(&e);
  }
  return true;
}

// The frame just drawn, before it is shown, as RGB: every `step`th pixel of
// every `step`th row from row `top` down. False without a whole frame of the
// display's size.
inline bool ThinnedFrame(int step, int top, std::vector<uint8_t>* rgb, int* width, int* height) {
  const std::vector<uint8_t> rgba = testsupport::BackBufferRgba(*gD3DDevice);
  const int w = gDisplayWidth / step, h = (gDisplayHeight - top) / step;
  if (h <= 0 || rgba.size() != static_cast<size_t>(gDisplayWidth) * static_cast<size_t>(gDisplayHeight) * 4u)
    return false;
  rgb->clear();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at =
          (static_cast<size_t>(top + y * step) * static_cast<size_t>(gDisplayWidth) + static_cast<size_t>(x * step)) *
          4u;
      rgb->insert(rgb->end(), {rgba[at], rgba[at + 1], rgba[at + 2]});
    }
  *width = w, *height = h;
  return true;
}

// Runs the program in this process on the sample data of `dir`, "autoexec"
// holding `autoexec` and cfg.txt holding `cfg`; `hook` runs after each
// frame's drawing. Returns the program's exit code (-1 when the sample data
// could not be written).
inline int RunKitProgram(const testsupport::SampleData& dir, const char* autoexec, const char* cfg,
                         void (*hook)(void*), void* hookArg = nullptr) {
  if (!dir.ok()) return -1;
  testsupport::ScopedCwd cwd(dir.path());
  std::filesystem::create_directories(dir / "data/script");
  testsupport::WriteFileText(dir / "data/script/autoexec.vtl", autoexec);
  testsupport::WriteFileText(dir / "cfg.txt", cfg);
  gPostDrawHook = hook;
  gPostDrawHookArg = hookArg;
  char name[] = "vtl";
  char* argv[] = {name, nullptr};
  const int rc = RunProgram(1, argv);
  gPostDrawHook = nullptr;
  gPostDrawHookArg = nullptr;
  return rc;
}

}  // namespace programscript
