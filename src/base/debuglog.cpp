#include "base/debuglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/textutil.h"
#include "platform/files.h"
#include "platform/msgbox.h"

int32_t gLogEnabled = 0;
int32_t gFatalErrorShown = 0;
char gLogFileName[32] = "";
char gVersionText[8] = "";

namespace {
constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 5;
constexpr char kVersionLetter = 'X';
constexpr int kVersionBuild = 36;
}  // namespace

namespace {
// This copy's hold on the working folder's "deb.log" (see DeleteDebugLog).
int gLogFolderLock = -1;
bool gLogHeldElsewhere = false;
}  // namespace

void DeleteDebugLog() {
  gLogEnabled = 1;
  // One copy a folder owns "deb.log": it holds a lock on the folder for its
  // life. Another copy started there leaves that log alone and keeps none.
  if (gLogFolderLock < 0 && !gLogHeldElsewhere) {
    bool held = false;
    gLogFolderLock = plat::LockFolderForLife("", &held);
    if (held) {
      gLogHeldElsewhere = true;
      std::fprintf(stderr, "deb.log belongs to another copy of VTL running in this folder: this copy keeps no log\n");
      return;
    }
  }
  if (gLogHeldElsewhere) return;
  plat::RemoveFile("deb.log");
}

bool DebugLogHeldElsewhere() { return gLogHeldElsewhere; }

void DebugLog(const char* text) {
  if (!gLogFileName[0] && gLogHeldElsewhere) return;
  const char* name = gLogFileName[0] ? gLogFileName : "deb.log";
  FILE* f = plat::OpenFile(name, "a");
  if (!f) return;
  char line[128];
  CopyWithoutColourCodes(line, text ? text : "", sizeof line, 0);
  line[sizeof line - 1] = 0;
  std::fputs(line, f);
  std::fputc('\n', f);
  std::fclose(f);
}

void DebugLogf(const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  DebugLog(buf);
}

void ShowFatalError(const char* text) {
  gFatalErrorShown = 1;
  if (gLogEnabled == 1) DebugLog(text);
  plat::ShowMessageBox(nullptr, text, plat::kBoxOk | plat::kBoxIconError);
}

void LogVersionBanner() { DebugLogf("VTL : %s", gVersionText); }

void BuildVersionString() {
  std::snprintf(gVersionText, sizeof gVersionText, "%d.%d%c%d", kVersionMajor, kVersionMinor, kVersionLetter,
                kVersionBuild);
}
