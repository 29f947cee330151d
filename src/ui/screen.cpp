/*
 * Links screens into a chain of parents and children and tracks which one has the focus. A parent
 * runs its child through RunChild, and Close gives the focus back to the parent without unlinking
 * the closed screen.
 */
#include "ui/screen.h"

#include "base/mainwindow.h"
#include "base/runstate.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/scene.h"
#include "services/sound.h"
#include "ui/buttons.h"
#include "ui/modal.h"

ScreenBase* gFocusScreen = nullptr;
int32_t gModalBoxOpen = 0;
int32_t gShowMessageHistory = 0;

void SetFocusScreen(ScreenBase* screen) {
  gFocusScreen = screen;
  if (screen && screen->backgroundName) SetBackgroundPicture(screen->backgroundName);
}

void ScreenBase::Init(ScreenBase* parentScreen, ScreenFrameFn frameFn, ScreenInputFn inputFn,
                      const char* background, uint8_t keysOnlyFlag) {
  parent = parentScreen;
  child = nullptr;
  active = 1;
  frame = frameFn;
  input = inputFn;
  backgroundName = background;
  keysOnly = RunModeHasGraphics() ? keysOnlyFlag : 0;
}

// A null leaves the present child in place; TakeFocus is what clears it.
ScreenBase* ScreenBase::SetChild(ScreenBase* newChild) {
  if (newChild) child = newChild;
  return newChild;
}

ScreenBase* ScreenBase::RunChild() {
  if (!child) return nullptr;
  ScreenBase* c = child;
  // The child's frame function decides what runs next: null ends the child, another screen
  // replaces it. The result overwrites a child set on this screen during the call.
  child = c->frame ? c->frame(c) : nullptr;
  return child;
}

void ScreenBase::Close() {
  SetFocusScreen(parent);
  active = 0;
}

void ScreenBase::TakeFocus() {
  child = nullptr;
  if (RunModeHasGraphics()) gModalBoxOpen = 0;
  SetFocusScreen(this);
}

uint32_t ScreenBase::IsBusy() {
  if (child || gDeviceLost) return 1;
  // Closes the screen when the program is leaving, though only once its own child is gone.
  if (gExitState != ExitState::kRunning) Close();
  return 0;
}

void ScreenBase::DefaultInput(ScreenBase* screen, int32_t kind, void* data) {
  if (kind == kInputMouse) {
    HandleInterfaceMouse(screen, static_cast<MouseEvent*>(data));
    return;
  }
  if (kind != kInputKey || !data) return;
  const int32_t code = *static_cast<int32_t*>(data);
  if (code < 13 || code > 191) return;
  switch (code) {
    case 13: case 27: case 81: case 88: screen->Close(); break;
    case 72: gShowMessageHistory ^= 1; break;
    case 78:
      if (gShiftDown) Sound().ToggleSound();
      break;
    case 84: OpenCommandLine(screen, nullptr); break;
    case 111: case 191: OpenCommandLine(screen, "/"); break;
    default: break;
  }
}
