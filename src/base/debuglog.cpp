#include "base/debuglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/textutil.h"
#include "platform/files.h"
#include "platform/msgbox.h"

int32_t gLogEnabled = 0;
char gLogFileName[32] = "";
char gVersionText[8] = "";

namespace {
constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 5;
constexpr char kVersionLetter = 'X';
constexpr int kVersionBuild = 36;
}  // namespace

void DeleteDebugLog() {
  gLogEnabled = 1;
  plat::RemoveFile("deb.log");
}

void DebugLog(const char* text) {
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
  if (gLogEnabled == 1) DebugLog(text);
  plat::ShowMessageBox(nullptr, text, plat::kBoxOk | plat::kBoxIconError);
}

void LogVersionBanner() { DebugLogf("VTL : %s", gVersionText); }

void BuildVersionString() {
  std::snprintf(gVersionText, sizeof gVersionText, "%d.%d%c%d", kVersionMajor, kVersionMinor, kVersionLetter,
                kVersionBuild);
}
