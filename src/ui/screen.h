// Screen records: the head every screen of the program begins with, the
// focus screen that receives key and mouse events, the mouse event record
// those events carry, and the default input handler of the menu screens.
#pragma once

#include <cstdint>

#include "base/mainwindow.h"  // MouseEvent

struct ScreenBase;
using ScreenFrameFn = ScreenBase* (*)(ScreenBase* screen);
// kind 1: data points to a 32-bit key code (the handler may change it);
// kind 2: data points to gMouseEvent.
using ScreenInputFn = void (*)(ScreenBase* screen, int32_t kind, void* data);

// The head of every screen record; each screen type adds its own fields
// behind it.
//
// A frame function follows one contract: when `active` is 0 it frees what it
// owns (and its record, for heap screens) and returns its parent (top-level)
// or null (a child); otherwise it runs its child (RunChild) and, while
// IsBusy, returns itself without drawing; otherwise it draws and runs.
struct ScreenBase {
  ScreenBase* parent;          // gets the focus back when this one closes
  ScreenBase* child;           // the open child screen or modal box
  uint8_t active;              // 0: closed, frees itself in its next frame
  uint8_t keysOnly;            // 1: virtual keys for every key, no characters
  const char* backgroundName;  // background picture, or null
  ScreenFrameFn frame;
  ScreenInputFn input;

  // parent, no child, active; keysOnly forced to 0 in the run modes without
  // graphics. The focus is not changed.
  void Init(ScreenBase* parentScreen, ScreenFrameFn frameFn, ScreenInputFn inputFn, const char* background,
            uint8_t keysOnlyFlag);
  // Stores a non-null child; returns the given child either way.
  ScreenBase* SetChild(ScreenBase* newChild);
  // Runs the child's frame function; its result becomes the child.
  ScreenBase* RunChild();
  // Focus to the parent, active = 0.
  void Close();
  // Forgets the child, clears gModalBoxOpen (with graphics), takes the focus.
  void TakeFocus();
  // 1 with a child or while the device is lost; otherwise 0, closing the
  // screen first when a program exit has been requested.
  uint32_t IsBusy();
  // The input function of most menu screens (keysOnly 1).
  static void DefaultInput(ScreenBase* screen, int32_t kind, void* data);
};

inline constexpr int32_t kInputKey = 1;
inline constexpr int32_t kInputMouse = 2;

extern ScreenBase* gFocusScreen;   // receives key and mouse events; null drops them
extern int32_t gModalBoxOpen;      // 1 while a message, question or text-entry box is open
extern int32_t gShowMessageHistory;  // 1: message lines drawn with the history above

// gFocusScreen = screen; a screen with a background name selects that
// background picture (the scene provider's).
void SetFocusScreen(ScreenBase* screen);
