// The per-frame list of interface elements and the one mouse handler.
//
// The interface is immediate-mode: the main loop empties the list before the
// current screen's frame function, which adds the elements it shows this
// frame; the list is then drawn (elements_draw.h) and, until the next frame,
// is what mouse events are tested against. Value-bearing elements hold
// pointers into their owner's own fields, so using an element edits the
// owner's data directly.
//
// The four parameter words of an element are pointer-sized: by style they
// hold an identifier, a pointer, a 32-bit float's bits or a signed number.
#pragma once

#include <cstdint>
#include <cstring>

#include "ui/screen.h"
#include "ui/textentry.h"

inline constexpr int kMaxButtons = 768;

// A colour record: red, green, blue and a fourth byte (memory order).
struct UiColour {
  uint8_t r, g, b, x;
};

using ButtonAction = void (*)(void* owner, intptr_t a, intptr_t b);

// Element styles.
enum : uint8_t {
  kStyleButton = 0, kStyleSwatch = 1, kStyleStrong = 2, kStylePage = 3, kStyleLeftButton = 4,
  kStyleTitle = 5, kStyleTextField = 6, kStylePasswordField = 7, kStyleLiveText = 8,
  kStyleCentred = 9, kStylePlainLabel = 10, kStyleLabel = 11, kStyleRightLabel = 12,
  kStyleLabelLeft = 13, kStyleLabelCentre = 14, kStyleLabelRight = 15, kStyleNumberRight = 16,
  kStyleNumberLeft = 17, kStyleNumberMilli = 18, kStyleNumberAngle = 19, kStyleMasked = 20,
  kStyleCycle = 21, kStyleFlag = 22, kStyleChoice = 23, kStyleHelp = 24, kStyleFloatSlider = 25,
  kStyleMilliSlider = 26, kStyleAngleSlider = 27, kStyleChannelSlider = 28, kStyleByteSlider = 29,
  kStyleWordSlider = 30, kStyleScrollTrack = 31, kStyleByteUp = 32, kStyleByteDown = 33,
  kStyleWordUp = 34, kStyleWordDown = 35, kStyleFloatUp = 36, kStyleFloatDown = 37,
  kStyleScrollUp = 38, kStyleScrollDown = 39, kStyleWheelArea = 40, kStyleIntButton = 41,
  kStyleFloatButton = 42, kStyleSolid = 43, kStyleColourSwatch = 44, kStyleIntLabel = 45,
  kStyleTimeLabel = 46, kStyleTimeButton = 47, kStyleVertical = 48, kStyleBitStrip = 49,
  kStyleArea = 50, kStyleGlyph = 51,
};

struct Button {
  float x0, y0, x1, y1;
  uintptr_t target;
  uintptr_t text;
  uintptr_t param1;
  uintptr_t param2;
  uint8_t style;
  uint8_t extra;    // style 30: 1 = the value is a fraction 0..65534 of the range
  uint8_t minByte;  // style 29: stored byte range
  uint8_t maxByte;
  uint8_t codePage;
  const UiColour* look;  // null: white
  void* owner;           // null: transparent to the mouse
  ButtonAction action;
};

// Word helpers for the parameter words.
inline uintptr_t FloatWord(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float WordFloat(uintptr_t w) {
  const uint32_t u = static_cast<uint32_t>(w);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline uintptr_t IntWord(intptr_t i) { return static_cast<uintptr_t>(i); }
inline intptr_t WordInt(uintptr_t w) { return static_cast<intptr_t>(w); }
inline int32_t WordI32(uintptr_t w) { return static_cast<int32_t>(static_cast<intptr_t>(w)); }
template <class T>
inline uintptr_t PtrWord(T* p) { return reinterpret_cast<uintptr_t>(p); }
template <class T>
inline T* WordPtr(uintptr_t w) { return reinterpret_cast<T*>(w); }

extern Button gButtons[kMaxButtons];
extern int32_t gButtonCount;
extern int32_t gBackButtonShown;
// The pending press: its code (0 none) and position in units.
extern uint32_t gPressCode;
extern float gPressX, gPressY;
// 0 none, 1 float slider, 2 byte slider, 3 16-bit slider, 4 scroll bar.
extern int32_t gDragState;
extern float gSnapStep;
// The value clipboard of Ctrl+right and Shift+right clicks.
extern float gClipFloat;
extern int32_t gClipInt;
extern UiColour gClipColour;

Button* AddButton(void* owner, float x0, float y0, float x1, float y1, uintptr_t target, uintptr_t text,
                  uintptr_t param1, uintptr_t param2, uint8_t style, const UiColour* look, ButtonAction action);
Button* AddButtonDefaultCodePage(void* owner, float x0, float y0, float x1, float y1, uintptr_t target,
                                 uintptr_t text, uintptr_t param1, uintptr_t param2, uint8_t style,
                                 const UiColour* look, ButtonAction action);
void AddWordSliderButton(void* owner, float x0, float y0, float x1, float y1, uint16_t* target, float minimum,
                         float maximum, const char* format, uint8_t scaled, const UiColour* look,
                         ButtonAction action);
void AddSliderButton(void* owner, float x0, float y0, float x1, float y1, uint8_t* target, float shownMin,
                     float shownMax, const char* format, uint8_t minByte, uint8_t maxByte, const UiColour* look,
                     ButtonAction action);
// Empties the list and clears gBackButtonShown.
void ClearButtons();

// The mouse handler: 0 when nothing used the event, else non-zero.
int32_t HandleInterfaceMouse(ScreenBase* screen, const MouseEvent* event);
// A running slider drag gets its start value back; 1 when one was running.
uint32_t CancelSliderDrag();
// 1 while a press is pending on this owned element and both the press and
// the cursor lie inside it.
uint32_t IsButtonPressed(const Button* b);

// The snap step of a slider format ("%.2f" gives 0.01 for style 25).
float StepFromFormat(const char* format, uint8_t style);
float ClampSnapValue(float minimum, float value, float maximum);

// Standard actions.
void ButtonCycleValue(void* owner, intptr_t count, intptr_t value);
void ButtonToggleBits(void* owner, intptr_t mask, intptr_t value);
void ButtonSetValue(void* owner, intptr_t newValue, intptr_t value);
void ButtonClearValue(void* owner, intptr_t a, intptr_t value);
void OpenHelpChild(void* owner, intptr_t topic, intptr_t title);

// Opens the text-entry box to edit a text buffer (plain or a password);
// confirming copies the entered text into it.
void StartTextFieldEdit(void* owner, int32_t maxLength, char* buffer, const char* prompt, TextEntryMode mode);

// The cursor position of a mouse event in units.
void PixelsToUnits(int32_t px, int32_t py, float* ux, float* uy);
