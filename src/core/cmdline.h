// The command line: run mode, start action and the data-folder tests.
// ParseCommandLine reads only the options start-up needs so far ("host" and
// "dedicated"); the full option table comes with the command-line work.
#pragma once

#include <cstdint>
#include <string>

// 0 "no" (interactive), 1 "yes" (dedicated host with graphics),
// 2 "nogfx" (plain status window), 3 "invisible" (no window).
enum RunMode : int32_t { RUN_NO = 0, RUN_YES = 1, RUN_NOGFX = 2, RUN_INVISIBLE = 3 };

extern int32_t gStartAction;        // 1 normal, 2 host, 3 join, 4 kill, 0 refused
extern std::string gCommandLineError;
extern int32_t gRunMode;
extern int32_t gHandOffKind;        // 0 none, 1 SPR, 2 MPR, 3 SET, 4 LYT
extern char gHandOffName[68];
extern char gMprPattern[32];
extern char gMprSearch[32];

inline bool RunModeHasGraphics() { return gRunMode == RUN_NO || gRunMode == RUN_YES; }

// Index of the first entry equal to text without regard to case; -1 when none.
int FindKeywordIndex(const char* text, const char* const* table, int count);

// Stand-in of the full parser: refuses a line that does not begin with '/',
// and applies "host" (start a host) and "dedicated" (run mode); other options
// are passed over for now.
void ParseCommandLine(const std::string& line);

// 0 when "data\<folder>\file.fl" can be created (and is deleted again) or,
// failing that, when "data\<folder>" can be created; otherwise non-zero.
int TestDataFolderWritable(const char* folder);

// 1: go on starting; 0: end the program. Stand-in: option lists and empty
// lines go on; a named file is not handed over yet and start-up goes on.
int HandOffFileToRunningInstance(bool otherInstance, const std::string& commandLine);
