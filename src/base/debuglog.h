// The debug log, the fatal error box and the version text: used from the
// program's first step on.
#pragma once

#include <cstdint>

extern int32_t gLogEnabled;       // 1 from DeleteDebugLog on
extern int32_t gFatalErrorShown;  // 1 once ShowFatalError ran: the start failed
extern char gLogFileName[32];     // the "log" option; empty: "deb.log"
extern char gVersionText[8];      // "0.5X36", built at start-up

// Turns the log on and deletes "deb.log" (never the file of gLogFileName).
// The first copy that does so in a folder owns that folder's "deb.log" for its
// life; a later copy in the same folder leaves the file as it is, says so on
// the error stream and writes no lines to it.
void DeleteDebugLog();
bool DebugLogHeldElsewhere();
// Appends one line (colour codes removed, at most 127 characters) to the log
// file; opens and closes the file for every line; a file that cannot be
// opened silently loses the line.
void DebugLog(const char* text);
// Formats into 256 bytes (at most 255 characters) and logs the result.
void DebugLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the text when the log is on, then shows a stop box with it (no caption
// of its own) and returns when it is closed. The caller ends the program.
void ShowFatalError(const char* text);
void LogVersionBanner();    // "VTL : 0.5X36"
void BuildVersionString();  // fills gVersionText
