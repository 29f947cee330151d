// The interface look: the 20 colours and two opacities of
// "interface_cfg.txt", the table of option-row layouts, and the helpers that
// give every menu screen the same frame (title strip, back and go buttons,
// option rows, scroll bars).
#pragma once

#include <cstdint>

#include "ui/buttons.h"

// An opacity is a fraction that ends up as the top byte of a packed word: 1.0 becomes 255 << 24 =
// 0xFF000000. Code that changes one here must call ApplyInterfaceColours before gBigAlpha or
// gButtonAlpha follows.
struct InterfaceColours {
  float bigOpacity;
  UiColour bigCol;
  float buttonOpacity;
  UiColour buttonCol;
  UiColour titleGrey, bigText, textUnselected, textSelected, textUnavailable, textString;
  UiColour buttonGreen, buttonRed, buttonAlt;
  UiColour smallMapLight, smallMapDark;
  UiColour carLapAhead, carAhead, aiAhead, ownCar, aiBehind, carBehind, carLapBehind;
};
extern InterfaceColours gInterfaceColours;
// round(opacity x 255) << 24, recomputed by ApplyInterfaceColours.
extern uint32_t gButtonAlpha, gBigAlpha;
extern UiColour gLookGrey;        // (148, 148, 148): panels of the modal boxes
extern UiColour gLookBlack;       // (0, 0, 0)
extern UiColour gLookLightGrey;   // (200, 200, 200)
extern UiColour gLookGreen;       // (0, 255, 0)

void SetInterfaceDefaults();
void ApplyInterfaceColours();
// Defaults, then "interface_cfg.txt"; then ApplyInterfaceColours.
void ReadInterfaceConfig();
// The 22 lines in table order; true also when the file cannot be made
// (silently skipped).
bool WriteInterfaceConfig();

// Left and right x of the label, value and help columns, then the height of one row. The
// option-row functions below take only a y from their caller, so horizontal places are not the
// caller's to give.
struct RowLayout {
  float labelX0, labelX1, valueX0, valueX1, helpX0, helpX1, rowHeight;
};
inline constexpr int kRowLayoutCount = 14;
extern const RowLayout kRowLayouts[kRowLayoutCount];
// One pointer for the whole program: a layout chosen for one screen stays in force until the
// pointer is changed again.
extern const RowLayout* gRowLayout;
void SelectRowLayout(int n);

// Screen frame helpers.
void DrawScreenTitle(const char* title, int layout, float rightX, int table0);
void DrawBackButton(void* owner, intptr_t target, ButtonAction action, const char* text);
void DrawOkButton(void* owner, intptr_t target, ButtonAction action);
void DrawBackButtonWithLook(void* owner, intptr_t target, ButtonAction action, const char* text,
                            const UiColour* look);
void DrawBottomRightButton(void* owner, intptr_t target, ButtonAction action, const char* text,
                           float extraWidth);
void DrawCornerButton(void* owner, intptr_t target, ButtonAction action, const char* text, const UiColour* look);
void DrawPageArrows(void* owner, ButtonAction action);

// Option rows (y = the row's top).
void DrawRowLabelButton(void* owner, const char* text, float y, intptr_t target, ButtonAction action);
void DrawRowButtonWithValue(void* owner, const char* text, const char* value, float y, intptr_t target,
                            ButtonAction action);
// slots is a table of pointers to string pointers, so an entry follows its string variable when
// that is set to another text. gTableSlots in modal.cpp has this shape.
void DrawCycleRow(void* owner, const char* label, float y, int32_t* value, int32_t count,
                  const char* const* const* slots, ButtonAction second, const char* helpTopic);
void DrawTextRow(void* owner, const char* label, float y, const char* text);
void DrawChoiceRow(void* owner, const char* label, float y, int32_t* value, int32_t count,
                   const char* const* const* slots, ButtonAction second, const char* helpTopic, int orderMode);
// value points to the whole flag word and mask tells which part of it the row stands for, so rows
// with different masks can share one word.
void DrawFlagRow(void* owner, const char* label, float y, uint32_t* value, uint32_t mask,
                 const char* const* const* slots, ButtonAction second);
void DrawTextFieldRow(void* owner, const char* label, float y, char* buffer, int32_t maxLength,
                      const char* helpTopic);
void DrawPasswordRow(void* owner, const char* label, float y, char* buffer, int32_t maxLength,
                     const char* helpTopic);
// The number comes by value, unlike in the slider rows, so the row cannot change the caller's
// variable; that is left to action.
void DrawArrowRow(void* owner, const char* label, const char* format, float y, intptr_t target, int32_t value,
                  ButtonAction action, const char* helpTopic);
void DrawActionRow(void* owner, const char* label, float y, const char* text, intptr_t target,
                   ButtonAction action, const char* helpTopic);
void DrawSliderRow(void* owner, const char* format, float y, float* value, float minimum, float maximum,
                   ButtonAction action);
void DrawAngleSliderRow(void* owner, const char* format, float y, float* value, float minimum, float maximum,
                        ButtonAction action);
void DrawColourRow(void* owner, const char* label, float y, UiColour* colour, int32_t minimum, int32_t maximum,
                   ButtonAction action);
void DrawScrollBar(void* owner, float listX0, float x0, float y0, float x1, float y1, int32_t* position,
                   int32_t visible, int32_t total);
