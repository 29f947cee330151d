// The modal boxes: message and question box, choice box and the text-entry
// box (with its file list, colour row and character table). Each kind is one
// static screen record; a box opens only over a screen without a child.
#pragma once

#include <cstdint>

#include "ui/filelist.h"
#include "ui/screen.h"
#include "ui/textentry.h"

using QuestionCallback = void (*)(ScreenBase* screen, uint32_t a, uint32_t b);
using ChoiceCallback = void (*)(ScreenBase* screen, uint32_t value, int32_t index);
using TextEntryCallback = void (*)(ScreenBase* screen, const char* text, uint32_t userValue);

struct QuestionBox {
  ScreenBase base;
  QuestionCallback callback;  // null: a message box
  char line1[128];
  char line2[128];
  uint32_t a, b;
  uint8_t line2Table0;
};

struct ChoiceBox {
  ScreenBase base;
  ChoiceCallback callback;
  const char* title;
  const char* const* const* choices;
  int32_t count;
  uint32_t value;
  int32_t selected;
};

struct TextEntryBox {
  ScreenBase base;
  uint32_t userValue;
  int32_t listScroll;
  uint8_t showCharTable;
  TextEntryMode mode;
  uint8_t sortByDate;
  uint8_t state;  // 0 typing .. 7 "Can't save with no name"
  char prompt[128];
  char fixedPrefix[8];
  char oldName[128];
  const char* pathFormat;
  FileList files;
  TextEntryField field;
  TextEntryCallback callback;
};

extern QuestionBox gQuestionBox;
extern ChoiceBox gChoiceBox;
extern TextEntryBox gTextEntryBox;

void ShowMessageBox(ScreenBase* screen, const char* text);
void ShowMessageBoxJoined(ScreenBase* screen, const char* a, const char* b);
void ShowMessageBoxTwoLines(ScreenBase* screen, const char* line1, const char* line2);
void ShowQuestionBox(ScreenBase* screen, QuestionCallback callback, const char* line1, const char* line2,
                     uint32_t a, uint32_t b, int line2Table0);
void ShowChoiceBox(ScreenBase* screen, ChoiceCallback callback, const char* title,
                   const char* const* const* choices, int32_t count, uint32_t value, int32_t selected);
void ShowTextEntry(ScreenBase* screen, TextEntryCallback callback, const char* prompt, int32_t maxLength,
                   uint32_t userValue, const char* startText, int32_t prefixLength, TextEntryMode mode,
                   const char* pathFormat);
void OpenCommandLine(ScreenBase* screen, const char* preset);
void ConfirmTextEntry(TextEntryBox* box, uint32_t answer);

