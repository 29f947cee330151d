/*
 * Holds the shared window and input globals and makes, styles and closes the single main window.
 * CreateMainWindow stores the handle in gMainWindow, on which the other functions then act.
 * Windowed or full screen is looked up in gConfig at each call, so after a change of that setting
 * ApplyWindowStyle and ApplyMouseClip must run again to follow it.
 */
#include "base/mainwindow.h"

#include "base/config.h"

int32_t gDisplayWidth = 0, gDisplayHeight = 0;
plat::Window* gMainWindow = nullptr;
uint8_t gKeyState[kKeyStateCount] = {};
int32_t gShiftDown = 0, gCtrlDown = 0, gAltDown = 0;
int32_t gArrowHeldLeft = 0, gArrowHeldUp = 0, gArrowHeldRight = 0, gArrowHeldDown = 0;
uint8_t gAltCode[4] = {};
int32_t gAltCodeCount = 0;
MouseEvent gMouseEvent = {};
int32_t gMouseHoverX = 0, gMouseHoverY = 0;
int32_t gMouseInClient = 0;
int32_t gWindowInactive = 0;
int32_t gModalFKey = 0;
InfoPanel gInfoPanelMode = InfoPanel::kOff;
int32_t gInfoPanelPage = 0;
ResultsDisplay gShowResults = ResultsDisplay::kAuto;
uint8_t gWindowChanging = 0;
int32_t gMouseCursorShown = 1;

namespace {

bool WindowedMode() { return gConfig.startWindowed != 0; }

}  // namespace

int CreateMainWindow(int showCommand, int statusWindowForm) {
  const uint32_t flags = plat::kWindowHidden | (statusWindowForm ? 0u : plat::kWindowOpenGl);
  plat::Window* w = plat::OpenWindow("Vantrel", 64, 32, 200, statusWindowForm ? 400 : 0, flags, nullptr);
  if (!w) return 0;
  // Stored before the styling, since ApplyWindowStyle works on gMainWindow and returns at once
  // while it is null.
  gMainWindow = w;
  if (!statusWindowForm && gConfig.startWindowed) ApplyWindowStyle();
  plat::ShowWindow(w, showCommand);
  return 1;
}

void DestroyMainWindow() {
  if (!gMainWindow) return;
  plat::CloseWindow(gMainWindow);
  gMainWindow = nullptr;
}

void ApplyWindowStyle() {
  plat::Window* w = gMainWindow;
  if (!w) return;
  const bool windowed = WindowedMode();
  plat::SetWindowBordered(w, windowed);
  plat::SetWindowAlwaysOnTop(w, false);
  plat::ShowWindow(w, plat::kShowNormal);
  // With no picture size yet (0), the window keeps the size it has.
  if (gDisplayWidth > 0 && gDisplayHeight > 0) plat::SetClientSize(w, gDisplayWidth, gDisplayHeight);
  if (!windowed) plat::SetWindowPosition(w, 0, 0);
}

void ClipMouse() { plat::SetMouseConfined(gMainWindow, true); }
void UnclipMouse() { plat::SetMouseConfined(gMainWindow, false); }

void ApplyMouseClip() {
  const int32_t bit = WindowedMode() ? 256 : 512;
  if (gConfig.screenFlags & bit) ClipMouse();
  else UnclipMouse();
}

void CentreMouseCursor() {
  int w = 0, h = 0;
  plat::GetClientSize(gMainWindow, &w, &h);
  plat::WarpMouse(gMainWindow, w / 2, h / 2);
  // The warp goes to the middle of the client area, the kept positions to the middle of the
  // picture. Setting them here spares readers the wait for a mouse message.
  gMouseEvent.x = gMouseHoverX = gDisplayWidth / 2;
  gMouseEvent.y = gMouseHoverY = gDisplayHeight / 2;
}

void ShowMouseCursor(bool shown) {
  gMouseCursorShown = shown ? 1 : 0;
  plat::SetCursorVisible(shown);
}

void RaiseMainWindow() {
  if (gMainWindow && !plat::IsWindowInFront(gMainWindow)) plat::RaiseWindow(gMainWindow);
}
