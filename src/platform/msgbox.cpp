/*
 * Routes each message box to the installed hook if there is one, else to an SDL box, else to
 * stderr. The hook and the headless flag are shared by the whole program, and the flag affects
 * only the default path.
 */
#include "platform/msgbox.h"

#include <SDL.h>

#include <cstdio>

#include "platform/window.h"

namespace plat {

namespace {

MessageBoxHook gHook;
bool gHeadless = false;

int HeadlessAnswer(uint32_t style) {
  return (style & kBoxButtonMask) == kBoxYesNo ? kBoxAnswerNo : kBoxAnswerOk;
}

int WriteToStderr(const char* caption, const char* text, uint32_t style) {
  const std::string line = MessageBoxText(caption, text);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return HeadlessAnswer(style);
}

int ShowWithSdl(const char* caption, const char* text, uint32_t style, bool* shown) {
  *shown = false;
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  if ((style & kBoxButtonMask) == kBoxYesNo) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kBoxAnswerYes, "Yes"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxAnswerNo, "No"};
    count = 2;
  } else {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                  kBoxAnswerOk, "OK"};
    count = 1;
  }
  // SDL has no question icon, so question boxes use the information one.
  uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
  switch (style & kBoxIconMask) {
    case kBoxIconError: flags = SDL_MESSAGEBOX_ERROR; break;
    case kBoxIconExclamation: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
  }
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = SdlWindow(CurrentWindow());
  data.title = caption;
  data.message = text;
  data.numbuttons = count;
  data.buttons = buttons;
  int answer = -1;
  // The 0 returned here is no answer; *shown stays false, and DefaultBox then falls back to
  // stderr.
  if (SDL_ShowMessageBox(&data, &answer) != 0) return 0;
  *shown = true;
  // Closing the box without a button counts as the escape button.
  if (answer < 0) answer = (count == 2) ? kBoxAnswerNo : kBoxAnswerOk;
  return answer;
}

// The driver setting is checked first, so "dummy" or "offscreen" means no display even when
// DISPLAY is set.
bool DisplayAvailable() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0))
    return false;
  return SDL_getenv("DISPLAY") != nullptr || SDL_getenv("WAYLAND_DISPLAY") != nullptr;
}

int DefaultBox(const char* caption, const char* text, uint32_t style) {
  if (!gHeadless && DisplayAvailable()) {
    bool shown = false;
    const int answer = ShowWithSdl(caption, text, style, &shown);
    if (shown) return answer;
  }
  return WriteToStderr(caption, text, style);
}

}  // namespace

std::string MessageBoxText(const char* caption, const char* text) {
  std::string out;
  if (caption && *caption) {
    out = caption;
    out += ": ";
  }
  if (text) out += text;
  return out;
}

int ShowMessageBox(const char* caption, const char* text, uint32_t style) {
  // Replaced before the hook is called, so hooks can build strings from both pointers without a
  // null check.
  if (!caption) caption = "";
  if (!text) text = "";
  if (gHook) return gHook(caption, text, style);
  return DefaultBox(caption, text, style);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // The old hook is handed back so that a caller can put it back later, as RecordingMessageBoxes
  // does.
  MessageBoxHook old = std::move(gHook);
  gHook = std::move(hook);
  return old;
}

void SetMessageBoxHeadless(bool headless) { gHeadless = headless; }
bool MessageBoxHeadless() { return gHeadless; }

RecordingMessageBoxes::RecordingMessageBoxes() {
  // The hook holds this object's address, so it must be removed before the object goes. Nested
  // recorders have to end in reverse order, since each restores the hook it found.
  previous_ = SetMessageBoxHook([this](const char* caption, const char* text, uint32_t style) {
    calls.push_back(Call{caption, text, style});
    // With answers {6}, the first box returns 6 and later ones get the headless answer: 7 for
    // yes/no, otherwise 1.
    if (!answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    return HeadlessAnswer(style);
  });
}

RecordingMessageBoxes::~RecordingMessageBoxes() { SetMessageBoxHook(std::move(previous_)); }

}  // namespace plat
