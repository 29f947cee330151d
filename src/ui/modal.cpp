/*
 * Runs the boxes that open over a menu screen: a message or yes/no question, a list of choices,
 * and a text field that can also load, save, rename and delete files. A Show function fills the
 * box's one global object and hangs it on the screen as its child with the input focus. From then
 * on the frame function rebuilds the buttons, while keys and clicks end up in one answer function
 * per box. That function closes the box before it calls the caller's callback, so the callback
 * finds the screen free for another box. The text-entry box is a small state machine, moved on
 * mainly by ConfirmTextEntry.
 */
#include "ui/modal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/datafile.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "net/floodlimits.h"
#include "platform/files.h"
#include "services/commands.h"
#include "ui/buttons.h"
#include "ui/elements_draw.h"
#include "ui/look.h"
#include "ui/msglines.h"

// There is one object of each kind, so opening a box overwrites what the last box of that kind
// held. The frame and input functions cast ScreenBase* straight to the box type, which needs base
// to stay the first member.
QuestionBox gQuestionBox;
ChoiceBox gChoiceBox;
TextEntryBox gTextEntryBox;

namespace {

// The colours of ^0 .. ^7 and the grey of "no colour code".
const UiColour kCodeColours[9] = {{0, 0, 0, 0},     {255, 0, 0, 0},   {0, 255, 0, 0},
                                  {255, 255, 0, 0}, {0, 0, 255, 0},   {255, 0, 255, 0},
                                  {0, 255, 255, 0}, {255, 255, 255, 0}, {148, 148, 148, 0}};

// Static because ChoiceBox keeps only the pointer to its choices: the table has to outlive the
// BoxAction call that opens the code-page list. The names are filled in just before each opening.
const char* gTableNames[7];
const char* const* gTableSlots[7] = {&gTableNames[0], &gTableNames[1], &gTableNames[2], &gTableNames[3],
                                     &gTableNames[4], &gTableNames[5], &gTableNames[6]};

// Cuts a text that is too long, where CopyLine drops it. size must be at least 1 and text not
// null, as size - 1 is the limit of the search for the end.
void CopyCut(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// A text of 127 characters is kept whole, one of 128 leaves the line empty. Null also gives an
// empty line, which QuestionFrame uses to leave out the second line.
void CopyLine(char (&out)[128], const char* text) {
  if (!text || std::strlen(text) > 127) out[0] = '\0';
  else std::snprintf(out, sizeof out, "%s", text);
}

void OpenOver(ScreenBase* screen, ScreenBase* box) {
  gModalBoxOpen = 1;
  screen->SetChild(box);
  SetFocusScreen(box);
}

// Undoes OpenOver. box->parent is left set, because the answer functions still pass it to the
// callback after the box is closed.
void CloseBox(ScreenBase* box) {
  // A box over the text-entry box (its code-page choice) leaves that one open.
  if (box->parent != &gTextEntryBox.base) gModalBoxOpen = 0;
  box->active = 0;
  if (box->parent) box->parent->child = nullptr;
  SetFocusScreen(box->parent);
}

// -------------------------------------------------------------------------
// Message and question box

void QuestionAnswer(void* owner, intptr_t, intptr_t answer) {
  QuestionBox* q = static_cast<QuestionBox*>(owner);
  if (!q->base.active) return;
  CloseBox(&q->base);
  if (answer == 0 && q->callback) q->callback(q->base.parent, q->a, q->b);
}

ScreenBase* QuestionFrame(ScreenBase* screen) {
  QuestionBox* q = reinterpret_cast<QuestionBox*>(screen);
  if (!screen->active) {
    gModalBoxOpen = 0;
    return nullptr;
  }
  if (screen->IsBusy()) return screen;
  if (!RunModeHasGraphics()) {  // nobody can answer: closes at once
    QuestionAnswer(q, 0, 1);
    return nullptr;
  }
  AddButton(nullptr, -0.42f, -0.48f, 0.42f, -0.18f, 0, PtrWord(""), 0, 0, kStylePage, &gLookGrey, nullptr);
  AddButton(q, -0.4f, -0.45f, 0.4f, -0.37f, 0, PtrWord(q->line1), IntWord(-1), 0, kStyleCentred, &gLookBlack,
            nullptr);
  if (q->line2[0]) {
    Button* b = AddButton(q, -0.4f, -0.37f, 0.4f, -0.29f, 0, PtrWord(q->line2), IntWord(-1), 0, kStyleCentred,
                          &gLookBlack, nullptr);
    // AddButton can return null, so the result is tested before the second line is switched to
    // code page 0.
    if (b && q->line2Table0) b->codePage = 0;
  }
  // Without a callback there is nothing to decide, so the box is a plain message with one OK
  // button. That button sends 1, which closes the box in the same way as a no.
  if (q->callback) {
    AddButton(q, -0.3f, -0.29f, -0.1f, -0.21f, 1, PtrWord(Tx(TX_3a_small_no)), 0, 0, kStylePage,
              &gInterfaceColours.buttonRed, QuestionAnswer);
    AddButton(q, 0.1f, -0.29f, 0.3f, -0.21f, 0, PtrWord(Tx(TX_3a_smallyes)), 0, 0, kStylePage,
              &gInterfaceColours.buttonGreen, QuestionAnswer);
  } else {
    AddButton(q, -0.1f, -0.29f, 0.1f, -0.21f, 1, PtrWord(Tx(TX_3a_capitlok)), 0, 0, kStylePage,
              &gInterfaceColours.buttonGreen, QuestionAnswer);
  }
  return screen;
}

void QuestionInput(ScreenBase* screen, int32_t kind, void* data) {
  QuestionBox* q = reinterpret_cast<QuestionBox*>(screen);
  if (kind == kInputMouse) {
    const MouseEvent* e = static_cast<const MouseEvent*>(data);
    // Mouse events that are neither a press nor a release are dropped here; the other two boxes
    // pass on every mouse event.
    if (e && (e->press || e->release)) HandleInterfaceMouse(screen, e);
    return;
  }
  if (kind != kInputKey || !data) return;
  const int32_t code = *static_cast<int32_t*>(data);
  // With a question open, Enter and Y mean yes and any other key means no. A plain message closes
  // only on Enter, Escape or space.
  if (q->callback) {
    QuestionAnswer(q, 0, (code == 13 || code == 'Y' || code == 'y') ? 0 : 1);
  } else if (code == 13 || code == 27 || code == 32) {
    QuestionAnswer(q, 0, 1);
  }
}

void OpenQuestion(ScreenBase* screen, QuestionCallback cb, const char* l1, const char* l2, uint32_t a, uint32_t b,
                  int table0) {
  QuestionBox& q = gQuestionBox;
  q.base.Init(screen, QuestionFrame, QuestionInput, nullptr, 0);
  q.callback = cb;
  CopyLine(q.line1, l1);
  CopyLine(q.line2, l2);
  q.a = a, q.b = b;
  q.line2Table0 = table0 ? 1 : 0;
  OpenOver(screen, &q.base);
}

// -------------------------------------------------------------------------
// Choice box

void ChoiceAction(void* owner, intptr_t, intptr_t index) {
  ChoiceBox* c = static_cast<ChoiceBox*>(owner);
  if (!c->base.active) return;
  CloseBox(&c->base);
  if (index >= 0 && c->callback) c->callback(c->base.parent, c->value, static_cast<int32_t>(index));
}

// The box is centred on y = 0 and grows by 0.04 up and down for each choice after the first. Seven
// choices give d = 0.24: the panel spans -0.42 .. 0.42, the first row starts at -0.27, the last
// ends at 0.27 and the cancel button starts at 0.30.
ScreenBase* ChoiceFrame(ScreenBase* screen) {
  ChoiceBox* c = reinterpret_cast<ChoiceBox*>(screen);
  if (!screen->active) {
    if (screen->parent != &gTextEntryBox.base) gModalBoxOpen = 0;
    return nullptr;
  }
  if (screen->IsBusy()) return screen;
  if (!RunModeHasGraphics()) {
    ChoiceAction(c, 0, -1);
    return nullptr;
  }
  // An empty list is laid out like a list of one, so that d does not go negative; the box then
  // offers only cancel.
  const int32_t n = std::max(c->count, 1);
  const float d = 0.04f * static_cast<float>(n - 1);
  AddButton(nullptr, -0.42f, -(0.18f + d), 0.42f, 0.18f + d, 0, PtrWord(""), 0, 0, kStylePage, &gLookGrey, nullptr);
  AddButton(nullptr, -0.4f, -0.14f - d, 0.4f, -0.06f - d, 0, PtrWord(c->title), IntWord(-1), 0, kStyleCentred,
            &gInterfaceColours.textUnselected, nullptr);
  for (int32_t i = 0; i < c->count && c->choices; ++i) {
    const float y = -0.04f - d + 0.01f + 0.08f * static_cast<float>(i);
    AddButton(c, -0.3f, y, 0.3f, y + 0.06f, IntWord(i), PtrWord(c->choices[i]), IntWord(i), 0, kStyleChoice,
              i == c->selected ? &gInterfaceColours.textSelected : &gInterfaceColours.textUnselected, ChoiceAction);
  }
  AddButton(c, -0.3f, 0.06f + d, 0.0f, 0.14f + d, IntWord(-1), PtrWord(Tx(TX_3a_cancelbt)), IntWord(-1), 0,
            kStylePage, &gInterfaceColours.buttonRed, ChoiceAction);
  return screen;
}

void ChoiceInput(ScreenBase* screen, int32_t kind, void* data) {
  if (kind == kInputMouse) {
    HandleInterfaceMouse(screen, static_cast<const MouseEvent*>(data));
    return;
  }
  // The keyboard cannot pick a choice: any key sends -1, which closes the box without calling the
  // callback.
  if (kind == kInputKey) ChoiceAction(screen, 0, -1);
}

// -------------------------------------------------------------------------
// Text-entry box

// The path of a name through a format with one "%s" (only the first is
// filled; other '%' are kept as they stand).
std::string FillPath(const char* format, const char* name) {
  std::string f = format ? format : "";
  const size_t at = f.find("%s");
  if (at == std::string::npos) return f;
  // Joined by hand and not by a printf call, so a '%' in the name is copied like any other
  // character: "dir/%s.dat" with "a%b" gives "dir/a%b.dat".
  return f.substr(0, at) + (name ? name : "") + f.substr(at + 2);
}

// Names typed into the box may only name a file of the box's folder.
bool UsableName(const char* name) { return IsPlainFileName(name, 127) != 0; }

// Folds only A to Z. Bytes above 127 are compared as they are, so accented letters of different
// case count as different. Returns 0 for equal names; neither pointer may be null.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y || !x) return x - y;
  }
}

// Brings the first name that matches the typed text to the eighth visible row. With 40 files, a
// match at 20 scrolls to 13, one at 3 to 0 and one at 38 to 24. The count test also keeps the
// upper limit of the clamp from going below 0.
void ScrollToTypedName(TextEntryBox& t) {
  if (t.files.count <= 16 || t.sortByDate) return;
  const int32_t i = t.files.FindByPrefix(t.field.text);
  if (i >= 0) t.listScroll = std::clamp(i - 7, 0, t.files.count - 16);
}

// Needs mode, sortByDate, fixedPrefix and the field to be set already. It can change the state to
// 6 when a load box has no files left, so callers that reset the state must do so before this
// call.
void RefreshFiles(TextEntryBox& t) {
  if (!t.pathFormat) return;
  const std::string pattern = FillPath(t.pathFormat, (std::string(t.fixedPrefix) + "*").c_str());
  t.files.Scan(pattern.c_str(), t.sortByDate ? 1 : 0, t.field.capacity, nullptr, 0, nullptr, 0);
  // The pattern prefix + "*" also matches a name that is the prefix alone, and that one is not
  // offered.
  if (t.fixedPrefix[0]) t.files.RemoveByName(t.fixedPrefix);
  if (t.mode == TextEntryMode::kLoadFile && t.files.count == 0) t.state = 6;
  ScrollToTypedName(t);
}

// False means either that no such file exists or that the name is not usable. Callers that go on
// to touch the disk after a false must test UsableName themselves.
bool FileOfNameExists(const TextEntryBox& t, const char* name) {
  return UsableName(name) && plat::FileExists(FillPath(t.pathFormat, name));
}

// gModalFKey is cleared with the box; left set, it would make TextEntryFrame confirm the next box
// by itself.
void CloseTextEntry(TextEntryBox& t) {
  gModalFKey = 0;
  CloseBox(&t.base);
}

void CodePageChosen(ScreenBase*, uint32_t, int32_t index) { UiSetKeyboardCodePage(index); }

// One action serves all the small buttons, told apart by target: -2 toggles the character table,
// -1 opens the code-page list, 0 to 8 set the text colour, 9 and 10 sort by name or date, 11
// starts a rename and 12 asks before a delete. Nothing on disk changes until ConfirmTextEntry gets
// the answer.
void BoxAction(void* owner, intptr_t, intptr_t target) {
  TextEntryBox& t = *static_cast<TextEntryBox*>(owner);
  if (target == -2) {
    t.showCharTable ^= 1;
  } else if (target == -1) {
    for (int i = 0; i < 7; ++i) gTableNames[i] = UiCodePageName(i);
    ShowChoiceBox(&t.base, CodePageChosen, Tx(TX_3g_seldefcp), gTableSlots, 7, 0, UiKeyboardCodePageIndex());
  } else if (target >= 0 && target <= 8) {
    t.field.colour = static_cast<uint8_t>(target);
  } else if (target == 9 || target == 10) {
    t.sortByDate = target == 10 ? 1 : 0;
    RefreshFiles(t);
  } else if (target == 11) {
    t.field.Trim();
    // The old name is kept because the field is now edited into the new one: the rename needs
    // both, and cancelling puts the old one back.
    CopyCut(t.oldName, sizeof t.oldName, t.field.text);
    t.state = 1;
  } else if (target == 12) {
    t.field.Trim();
    t.state = 2;
  }
}

void ConfirmAction(void* owner, intptr_t, intptr_t answer) {
  ConfirmTextEntry(static_cast<TextEntryBox*>(owner), static_cast<uint32_t>(answer));
}

void CharAction(void* owner, intptr_t, intptr_t ch) {
  TextEntryBox& t = *static_cast<TextEntryBox*>(owner);
  t.field.InsertCharDefault(static_cast<uint8_t>(ch));
}

// The first click on a row copies its name into the field. A second click finds the name already
// there and confirms the box, so clicking twice loads or saves.
void RowAction(void* owner, intptr_t, intptr_t index) {
  TextEntryBox& t = *static_cast<TextEntryBox*>(owner);
  if (index < 0 || index >= t.files.count) return;
  const char* name = t.files.entries[index].name;
  if (CompareNoCase(name, t.field.text) == 0) {
    ConfirmTextEntry(&t, t.userValue + 1);
    return;
  }
  CopyCut(t.field.text, sizeof t.field.text, name);
  t.field.SetFromText(0);
}

ScreenBase* TextEntryFrame(ScreenBase* screen) {
  TextEntryBox& t = *reinterpret_cast<TextEntryBox*>(screen);
  if (!screen->active) {
    gModalBoxOpen = 0;
    gModalFKey = 0;
    return nullptr;
  }
  // While gModalFKey is set and no box lies on top, the field takes the key's text and is
  // confirmed at once, without drawing the box in this frame.
  if (!screen->child && gModalFKey) {
    t.field.InsertKeyText();
    ConfirmTextEntry(&t, t.userValue + 1);
    return screen;
  }
  screen->RunChild();
  if (screen->IsBusy()) return screen;
  if (!RunModeHasGraphics()) {
    // Nobody can answer without graphics, and 0 closes a freshly opened box, which is in state 0
    // or 6.
    ConfirmTextEntry(&t, 0);
    return screen;
  }
  const bool typing = t.state <= 1;
  const int32_t shownFiles = t.showCharTable ? 0 : t.files.count;
  // The panel ends 0.03 below its contents. The character table has 14 rows of 0.045 from -0.18,
  // so it ends at 0.45 and the panel at 0.48. Three files end at -0.09 + 0.18 = 0.09 and the panel
  // at 0.12; more than 16 files add no height.
  float bottom = -0.18f;
  if (typing && t.showCharTable) bottom = -0.18f + 0.66f;
  else if (shownFiles > 0) bottom = -0.18f + 0.12f + 0.06f * static_cast<float>(std::min(shownFiles, 16));
  AddButton(nullptr, -0.42f, -0.48f, 0.42f, bottom, 0, PtrWord(""), 0, 0, kStylePage, &gLookGrey, nullptr);

  const char* prompt = t.prompt;
  // States 0 and 1 are typing, 1 being the new name of a rename. 2 and 3 ask yes or no about
  // deleting and overwriting. 4 to 7 are notices with one OK button: name taken, file not found,
  // no files, no name given. State 6 keeps the caller's prompt and puts its notice in the field's
  // place.
  switch (t.state) {
    case 1: prompt = Tx(TX_3g_newnamef); break;
    case 2: prompt = Tx(TX_3g_deleteex); break;
    case 3: prompt = Tx(TX_3a_overwrex); break;
    case 4: prompt = Tx(TX_3g_filealre); break;
    case 5: prompt = Tx(TX_3g_cnotfind); break;
    case 7: prompt = Tx(TX_3a_nosvnonm); break;
    default: break;
  }
  AddButton(nullptr, -0.4f, -0.45f, 0.4f, -0.37f, 0, PtrWord(prompt), IntWord(-1), 0, kStyleCentred, &gLookBlack,
            nullptr);
  if (t.state == 6) {
    AddButtonDefaultCodePage(nullptr, -0.4f, -0.37f, 0.4f, -0.29f, 0, PtrWord(Tx(TX_3g_nofilesl)), IntWord(-1), 0,
                             kStyleCentred, &gLookBlack, nullptr);
  } else {
    AddButtonDefaultCodePage(nullptr, -0.4f, -0.37f, 0.4f, -0.29f, 0, PtrWord(t.field.text),
                             IntWord(typing ? t.field.caretIndex : -1), 0,
                             t.mode == TextEntryMode::kPassword ? kStyleMasked : kStyleCentred, &gLookGreen, nullptr);
  }
  // Returning early here and for the notices below leaves out the list and the other buttons, so
  // the question has to be answered first.
  if (t.state == 2 || t.state == 3) {
    AddButton(&t, -0.3f, -0.29f, -0.1f, -0.21f, 0, PtrWord(Tx(TX_3a_small_no)), 0, 0, kStylePage,
              &gInterfaceColours.buttonRed, ConfirmAction);
    // OK and yes send userValue + 1, so that a userValue of 0 is not taken for cancel;
    // ConfirmTextEntry subtracts the 1 again. userValue must therefore not be 0xFFFFFFFF, which
    // would wrap to 0.
    AddButton(&t, 0.1f, -0.29f, 0.3f, -0.21f, t.userValue + 1, PtrWord(Tx(TX_3a_smallyes)), 0, 0, kStylePage,
              &gInterfaceColours.buttonGreen, ConfirmAction);
    return screen;
  }
  if (t.state >= 4) {
    AddButton(&t, -0.1f, -0.29f, 0.1f, -0.21f, 1, PtrWord(Tx(TX_3a_capitlok)), 0, 0, kStylePage,
              &gInterfaceColours.buttonGreen, ConfirmAction);
    return screen;
  }
  AddButton(&t, -0.3f, -0.29f, -0.1f, -0.21f, 0, PtrWord(Tx(TX_3a_cancelbt)), 0, 0, kStylePage,
            &gInterfaceColours.buttonRed, ConfirmAction);
  AddButton(&t, 0.1f, -0.29f, 0.3f, -0.21f, t.userValue + 1, PtrWord(Tx(TX_3a_capitlok)), 0, 0, kStylePage,
            &gInterfaceColours.buttonGreen, ConfirmAction);

  // These tools show while Ctrl is held, and stay after it is released as long as the character
  // table is open.
  if (gCtrlDown || t.showCharTable) {
    const int kb = UiKeyboardCodePageIndex();
    AddButton(&t, -0.08f, -0.29f, 0.05f, -0.25f, IntWord(-1), PtrWord(UiCodePageName(kb)), 0, 0, kStylePage,
              &gInterfaceColours.textUnselected, BoxAction);
    AddButtonDefaultCodePage(&t, 0.05f, -0.29f, 0.08f, -0.25f, IntWord(-2),
                             PtrWord(t.showCharTable ? "\x8F" : "\x90"), 0, 0, kStylePage,
                             &gInterfaceColours.textUnselected, BoxAction);
    for (int i = 0; i < 9; ++i) {
      const float x = -0.08f + 0.017777778f * static_cast<float>(i);
      AddButton(&t, x, -0.24f, x + 0.017777778f, -0.21f, IntWord(i), t.field.colour == i ? 1 : 0, 0, 0,
                kStyleSwatch, &kCodeColours[i], BoxAction);
    }
    if (t.showCharTable) {
      for (int c = 32; c < 256; ++c) {
        // Sixteen codes to a row, starting at 32: code 65 gives 33, so row 2, column 1, at x =
        // -0.2625 and y = -0.09.
        const int row = (c - 32) / 16, col = (c - 32) % 16;
        const float x = -0.3f + 0.0375f * static_cast<float>(col);
        const float y = -0.18f + 0.045f * static_cast<float>(row);
        const int glyph = UiGlyphOf(static_cast<uint8_t>(c), kb);
        // Codes without a glyph to offer still get a cell, but with no owner or action, so a click
        // there inserts nothing and the others keep their places.
        if (glyph < 0 || glyph == 95) {
          AddButton(nullptr, x, y, x + 0.0375f, y + 0.045f, 0, 0, 0, 0, kStyleArea, nullptr, nullptr);
          continue;
        }
        int atTop = 0;
        const int accent = UiAccentOf(static_cast<uint8_t>(c), kb, &atTop);
        AddButton(&t, x, y, x + 0.0375f, y + 0.045f, IntWord(c), IntWord(glyph), IntWord(accent), IntWord(atTop),
                  kStyleGlyph, &gInterfaceColours.textUnselected, CharAction);
      }
    }
  }
  if (!t.showCharTable && t.files.count > 0) {
    const bool fileModes = ListsFiles(t.mode);
    if (fileModes) {
      AddButton(&t, -0.4f, -0.18f, 0.1f, -0.12f, 9, PtrWord(Tx(TX_3a_namesort)), 0, 0, kStyleButton,
                t.sortByDate ? &gInterfaceColours.textUnselected : &gInterfaceColours.textSelected, BoxAction);
      AddButton(&t, 0.1f, -0.18f, 0.4f, -0.12f, 10, PtrWord(Tx(TX_3a_datesort)), 0, 0, kStyleButton,
                t.sortByDate ? &gInterfaceColours.textSelected : &gInterfaceColours.textUnselected, BoxAction);
    } else {
      AddButton(&t, -0.3f, -0.18f, 0.3f, -0.12f, 9, PtrWord(Tx(TX_3a_namesort)), 0, 0, kStyleButton,
                &gInterfaceColours.textSelected, BoxAction);
    }
    float right = 0.4f;
    const int32_t rows = std::min(t.files.count, 16);
    if (t.files.count > 16) {
      // The list may have become shorter since the last frame, after a delete for instance, so the
      // offset is clamped before it is used as an index.
      t.listScroll = std::clamp(t.listScroll, 0, t.files.count - 16);
      DrawScrollBar(&t, -0.4f, 0.37f, -0.09f, 0.4f, -0.09f + 0.06f * 16, &t.listScroll, 16, t.files.count);
      right = 0.37f;
    } else {
      t.listScroll = 0;
    }
    bool typedListed = false;
    for (int32_t i = 0; i < rows; ++i) {
      const int32_t k = t.listScroll + i;
      if (k >= t.files.count) break;
      const FileListEntry& e = t.files.entries[k];
      const bool same = CompareNoCase(e.name, t.field.text) == 0;
      const float y = -0.09f + 0.06f * static_cast<float>(i);
      const UiColour* look = same ? &gInterfaceColours.textSelected : &gInterfaceColours.textUnselected;
      if (fileModes) {
        AddButtonDefaultCodePage(&t, -0.4f, y, 0.0f, y + 0.06f, IntWord(k), PtrWord(e.name), 0, 0, kStyleButton,
                                 look, RowAction);
        AddButtonDefaultCodePage(nullptr, 0.0f, y, right, y + 0.06f, 0, PtrWord(e.dateText), 0, 0, kStyleButton,
                                 look, nullptr);
      } else {
        AddButtonDefaultCodePage(&t, -0.4f, y, right, y + 0.06f, IntWord(k), PtrWord(e.name), 0, 0, kStyleButton,
                                 look, RowAction);
      }
    }
    // Searches the whole list and not just the visible rows, so rename and delete stay available
    // when the typed name is scrolled out of view.
    for (int32_t k = 0; k < t.files.count && !typedListed; ++k)
      typedListed = CompareNoCase(t.files.entries[k].name, t.field.text) == 0;
    // These two buttons take the same place as the code-page button and the swatches, hence the
    // test for Ctrl. State 0 keeps a second rename from starting inside the first.
    if (fileModes && typedListed && !gCtrlDown && t.state == 0) {
      AddButton(&t, -0.08f, -0.29f, 0.08f, -0.25f, 11, PtrWord(Tx(TX_3g_rename_b)), 0, 0, kStylePage,
                &gInterfaceColours.textUnselected, BoxAction);
      AddButton(&t, -0.08f, -0.25f, 0.08f, -0.21f, 12, PtrWord(Tx(TX_3a_del_butt)), 0, 0, kStylePage,
                &gInterfaceColours.textUnselected, BoxAction);
    }
  }
  return screen;
}

void TextEntryInput(ScreenBase* screen, int32_t kind, void* data) {
  TextEntryBox& t = *reinterpret_cast<TextEntryBox*>(screen);
  if (kind == kInputMouse) {
    HandleInterfaceMouse(screen, static_cast<const MouseEvent*>(data));
    return;
  }
  if (kind != kInputKey || !data) return;
  const int32_t code = *static_cast<int32_t*>(data);
  if (t.state <= 1) {
    if (code == 13) {
      ConfirmTextEntry(&t, t.userValue + 1);
    } else if (code == 27) {
      ConfirmTextEntry(&t, 0);
    } else if (code == 260 || code == 261) {
      if (t.files.count > 16)
        t.listScroll = std::clamp(t.listScroll + (code == 260 ? -15 : 15), 0, t.files.count - 16);
    } else if (code == 263) {
      if (t.mode != TextEntryMode::kPassword) t.field.HandleKey(code);
    } else {
      t.field.HandleKey(code);
      ScrollToTypedName(t);
    }
  } else if (t.state <= 3) {
    // As in the question box, any key other than Enter or Y is a no; here that goes back to typing
    // and does not close the box.
    ConfirmTextEntry(&t, (code == 13 || code == 'Y' || code == 'y') ? t.userValue + 1 : 0);
  } else if (code == 13 || code == 27 || code == 32) {
    ConfirmTextEntry(&t, 1);
  }
}

void RunTypedLine(ScreenBase*, const char* text, uint32_t) {
  if (text && *text) Commands().RunLine(text, LineOrigin::kOwn);
}

}  // namespace

// A screen can hold one child, so if it already has one, or there is no screen, the text goes out
// through ShowMessage and is not lost.
void ShowMessageBox(ScreenBase* screen, const char* text) {
  if (screen && !screen->child) OpenQuestion(screen, nullptr, text, nullptr, 0, 0, 0);
  else ShowMessage(text ? text : "", kColourFailure);
}

void ShowMessageBoxJoined(ScreenBase* screen, const char* a, const char* b) {
  char line[256];
  std::snprintf(line, sizeof line, "%s %s", a ? a : "", b ? b : "");
  ShowMessageBox(screen, line);
}

void ShowMessageBoxTwoLines(ScreenBase* screen, const char* line1, const char* line2) {
  if (screen && !screen->child) {
    OpenQuestion(screen, nullptr, line1, line2, 0, 0, 1);
    return;
  }
  char line[256];
  std::snprintf(line, sizeof line, "%s ^L%s", line1 ? line1 : "", line2 ? line2 : "");
  ShowMessage(line, kColourFailure);
}

// Unlike a message, a question that cannot open is dropped without notice: the callback is not
// called and the caller is not told.
void ShowQuestionBox(ScreenBase* screen, QuestionCallback callback, const char* line1, const char* line2,
                     uint32_t a, uint32_t b, int line2Table0) {
  if (screen && !screen->child) OpenQuestion(screen, callback, line1, line2, a, b, line2Table0);
}

// title and choices are kept as pointers and read again in every frame, so they must stay valid
// until the box closes. Question lines and the text-entry prompt are copied.
void ShowChoiceBox(ScreenBase* screen, ChoiceCallback callback, const char* title,
                   const char* const* const* choices, int32_t count, uint32_t value, int32_t selected) {
  if (!screen || screen->child) return;
  ChoiceBox& c = gChoiceBox;
  c.base.Init(screen, ChoiceFrame, ChoiceInput, nullptr, 0);
  c.callback = callback;
  c.title = title;
  c.choices = choices;
  c.count = std::max(count, 0);
  c.value = value;
  c.selected = selected;
  OpenOver(screen, &c.base);
}

// prefixLength 1 to 7 fixes that many leading characters of startText, so "abc_x" with 3 fixes
// "abc"; -1 fixes all of it and other values nothing. pathFormat is kept as a pointer and must
// outlive the box; null means no file list.
void ShowTextEntry(ScreenBase* screen, TextEntryCallback callback, const char* prompt, int32_t maxLength,
                   uint32_t userValue, const char* startText, int32_t prefixLength, TextEntryMode mode,
                   const char* pathFormat) {
  if (!screen || screen->child) return;
  TextEntryBox& t = gTextEntryBox;
  t.base.Init(screen, TextEntryFrame, TextEntryInput, nullptr, 0);
  gModalBoxOpen = 1;
  t.callback = callback;
  CopyLine(t.prompt, prompt);
  t.userValue = userValue;
  t.mode = mode;
  t.pathFormat = pathFormat;
  std::memset(t.fixedPrefix, 0, sizeof t.fixedPrefix);
  int32_t fixed = 0;
  if (startText && prefixLength >= 1 && prefixLength <= 7) {
    std::snprintf(t.fixedPrefix, static_cast<size_t>(prefixLength) + 1, "%s", startText);
    fixed = prefixLength;
  } else if (startText && prefixLength == -1) {
    std::snprintf(t.fixedPrefix, sizeof t.fixedPrefix, "%s", startText);
    fixed = -1;
  }
  const uint8_t fileName = mode == TextEntryMode::kFileName || ListsFiles(mode);
  // Has to come before RefreshFiles, which reads the field's capacity for the scan and its text
  // for the scroll position.
  t.field.Init(maxLength, startText, fixed, fileName);
  t.state = 0;
  t.sortByDate = 1;
  t.listScroll = 0;
  t.showCharTable = 0;
  t.oldName[0] = '\0';
  t.files.Clear();
  if (pathFormat) {
    // A save box that starts without a name lists by name; the others start with the date order.
    if (mode == TextEntryMode::kSaveFile && (!startText || !*startText)) t.sortByDate = 0;
    RefreshFiles(t);
    t.showCharTable = 0;
  }
  OpenOver(screen, &t.base);
}

// Handles every answer, from keys, buttons and rows. 0 steps back: a rename gets its old name
// again, a question returns to typing, otherwise the box closes. Any other answer moves on from
// the current state, and only when no check stops it does the box close and call back.
void ConfirmTextEntry(TextEntryBox* box, uint32_t answer) {
  if (!box || !box->base.active) return;
  TextEntryBox& t = *box;
  if (answer == 0) {
    if (t.state == 1) {
      CopyCut(t.field.text, sizeof t.field.text, t.oldName);
      t.field.SetFromText(0);
      t.state = 0;
    } else if (t.state == 2 || t.state == 3) {
      t.state = 0;
    } else {
      CloseTextEntry(t);
    }
    return;
  }
  if (t.state == 6) {
    CloseTextEntry(t);
    return;
  }
  // Back to typing the new name, with oldName still held, so the rename can go on.
  if (t.state == 4) {
    t.state = 1;
    return;
  }
  if (t.state == 5 || t.state == 7) {
    t.state = 0;
    return;
  }
  t.field.Trim();
  if (t.state == 1) {
    if (!FileOfNameExists(t, t.field.text)) {
      // The test above is also false for an unusable name, so both names are checked before the
      // rename. If either fails, nothing is renamed and the box returns to state 0.
      if (UsableName(t.field.text) && UsableName(t.oldName))
        plat::RenameFile(FillPath(t.pathFormat, t.oldName),
                         FillPath(t.pathFormat, t.field.text));
      t.state = 0;
      RefreshFiles(t);
    } else {
      t.state = 4;
    }
    return;
  }
  if (t.state == 2) {
    if (UsableName(t.field.text)) plat::RemoveFile(FillPath(t.pathFormat, t.field.text));
    t.state = 0;
    RefreshFiles(t);
    return;
  }
  // State 3 means the user has just agreed to overwrite; without this test the same question would
  // come up again for ever.
  if (t.mode == TextEntryMode::kSaveFile && t.state != 3) {
    // Something must be typed beyond the fixed prefix: with prefix "abc", the text "abc" is
    // refused. Without a prefix this refuses an empty name.
    if (std::strlen(t.field.text) <= std::strlen(t.fixedPrefix)) {
      t.state = 7;
      return;
    }
    if (t.pathFormat && FileOfNameExists(t, t.field.text)) {
      t.state = 3;
      return;
    }
  }
  if (t.mode == TextEntryMode::kLoadFile && t.pathFormat && !FileOfNameExists(t, t.field.text)) {
    t.state = 5;
    return;
  }
  // A local copy, since the callback may open this same box again and overwrite the field while it
  // still reads its text. field.text must be at least kFieldCells bytes long.
  char text[kFieldCells];
  std::memcpy(text, t.field.text, sizeof text);
  text[kFieldCells - 1] = '\0';
  CloseTextEntry(t);
  if (t.callback) t.callback(t.base.parent, text, answer - 1);
}

void OpenCommandLine(ScreenBase* screen, const char* preset) {
  if (!screen || screen->child) return;
  // Asked only after the screen test, so a call that could not open the box does not reach the
  // flood check.
  if (!CommandFloodCheck()) return;
  // A preset becomes a fixed prefix as a whole (-1), and the user types after it. The line runs
  // from RunTypedLine once the box has closed; an empty one is ignored.
  ShowTextEntry(screen, RunTypedLine, Tx(TX_3a_entermsg), 96, 0, preset, preset ? -1 : 0, TextEntryMode::kPlain,
                nullptr);
}
