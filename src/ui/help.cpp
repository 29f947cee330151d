/*
 * Finds a topic in the help files, reads its text into a heap screen and runs that screen until it
 * is closed. OpenHelpScreen loads the page once; HelpFrame then draws it on each call and deletes
 * the screen when it is no longer active. The buttons and the Enter key both end in HelpAction,
 * which records a positive answer in gHelpAccepted.
 */
#include "ui/help.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/texts.h"
#include "platform/files.h"
#include "ui/buttons.h"
#include "ui/look.h"

int32_t gHelpAccepted = 0;

namespace {

const UiColour kHelpText = {200, 200, 200, 0};

FILE* OpenLanguageHelp(const char* language) {
  if (!language || !*language) return nullptr;
  return plat::OpenFile(std::string("data\\language\\help_") + language + ".txt", "rb");
}

// Answer 1 sets the flag; another answer just closes, leaving the 0 stored by OpenHelpScreen.
void HelpAction(void* owner, intptr_t, intptr_t answer) {
  HelpScreen* h = static_cast<HelpScreen*>(owner);
  if (answer == 1) gHelpAccepted = 1;
  h->base.Close();
}

ScreenBase* HelpFrame(ScreenBase* screen) {
  // The cast relies on base being the first member of HelpScreen.
  HelpScreen* h = reinterpret_cast<HelpScreen*>(screen);
  if (!screen->active) {
    delete h;
    return nullptr;
  }
  screen->RunChild();
  if (screen->IsBusy()) return screen;
  DrawScreenTitle(h->title, 0, 1.0f, 0);
  const int lines = h->page.CountLines();
  // The box starts 0.02 above the text and ends 0.02 below it: 10 lines run from -0.73 to -0.13,
  // the box from -0.75 to -0.11.
  AddButton(nullptr, -0.87f, -0.75f, 0.87f, -0.75f + 0.04f + 0.06f * static_cast<float>(lines), 0, PtrWord(""), 0,
            0, kStyleButton, &gInterfaceColours.bigText, nullptr);
  h->page.Draw(-0.85f, 0.85f, -0.73f, 0.06f, &kHelpText);
  if (h->mode == 0) {
    DrawOkButton(h, 1, HelpAction);
  } else if (h->mode == 2) {
    DrawBackButton(h, 0, HelpAction, Tx(TX_3a_cancelbt));
    DrawBottomRightButton(h, 1, HelpAction, Tx(TX_3a_capitlok), 0.0f);
  }
  return screen;
}

void HelpInput(ScreenBase* screen, int32_t kind, void* data) {
  HelpScreen* h = reinterpret_cast<HelpScreen*>(screen);
  if (kind == kInputMouse) {
    const MouseEvent* e = static_cast<const MouseEvent*>(data);
    if (e && (e->press || e->release)) HandleInterfaceMouse(screen, e);
    return;
  }
  // Mode 1 ignores keys; in the other modes Enter (13) counts as OK.
  if (kind != kInputKey || h->mode == 1 || !data) return;
  if (*static_cast<int32_t*>(data) == 13) {
    HelpAction(h, 0, 1);
    return;
  }
  ScreenBase::DefaultInput(screen, kind, data);
}

}  // namespace

uint32_t FindHelpTopic(FILE* file, const char* topic) {
  if (!file || !topic) return 0;
  int c;
  for (;;) {
    do {
      c = std::fgetc(file);
      if (c == EOF) return 0;
    } while (c != '\\');
    const char* t = topic;
    for (; *t; ++t) {
      c = std::fgetc(file);
      if (c == EOF) return 0;
      if (c != static_cast<unsigned char>(*t)) break;
    }
    if (!*t) return 1;
    // A backslash that ends a failed match may begin the next key, so it is read again: with topic
    // "ab", "\a\ab" is still found.
    if (c == '\\') std::ungetc(c, file);
  }
}

ScreenBase* OpenHelpScreen(ScreenBase* parent, const char* title, const char* topic, int32_t mode) {
  HelpScreen* h = new HelpScreen{};
  h->base.Init(parent, HelpFrame, HelpInput, nullptr, 1);
  h->mode = mode;
  // Only the pointer is kept, so the title must outlive the screen.
  h->title = title ? title : "";
  h->page.Clear();
  SetFocusScreen(&h->base);
  FILE* f = nullptr;
  bool isFallback = false;
  if (gCurrentLanguage[0]) f = OpenLanguageHelp(gCurrentLanguage);
  // isFallback stops the second search below from trying the same file again when the topic is
  // missing.
  if (!f && gFallbackLanguage[0]) f = OpenLanguageHelp(gFallbackLanguage), isFallback = f != nullptr;
  bool isDefault = false;
  if (!f) f = plat::OpenFile("data\\language\\help.txt", "rb"), isDefault = true;
  bool found = f && FindHelpTopic(f, topic);
  if (f && !found && !isDefault) {
    std::fclose(f);
    f = nullptr;
    if (!isFallback && gFallbackLanguage[0]) {
      f = OpenLanguageHelp(gFallbackLanguage);
      found = f && FindHelpTopic(f, topic);
      if (f && !found) std::fclose(f), f = nullptr;
    }
    if (!found) {
      f = plat::OpenFile("data\\language\\help.txt", "rb");
      found = f && FindHelpTopic(f, topic);
    }
  }
  if (f && found) h->page.ReadFromFile(f, nullptr, 128);
  if (f) std::fclose(f);
  gHelpAccepted = 0;
  return &h->base;
}
