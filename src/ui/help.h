// Help pages: topics of the help files ("data\language\help_%s.txt", then
// the related language's, then "data\language\help.txt") shown on a titled
// page with OK, or cancel and OK.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/textutil.h"
#include "ui/screen.h"

struct HelpScreen {
  ScreenBase base;
  int32_t mode;  // 0 OK, 1 no buttons, 2 cancel and OK
  const char* title;
  TextBlock page;
};

extern int32_t gHelpAccepted;

// A new heap screen with the focus; the caller makes it its child.
ScreenBase* OpenHelpScreen(ScreenBase* parent, const char* title, const char* topic, int32_t mode);
// 1 when found (the file is then right after the key), 0 at the end.
uint32_t FindHelpTopic(FILE* file, const char* topic);
